/*
 * Sets a light colour scheme with transparent, outline-free text editors, and draws every text
 * button the same way. Each button gets a faint offset shadow, a white face that darkens when
 * pressed or lightens on hover, and a thin border. setDestructive stores a flag in the button's
 * properties, and drawButtonText reads it back to choose red text.
 */
#include "manager/ManagerLookAndFeel.h"

#include "manager/ManagerStyle.h"

namespace hlc::manager
{

ManagerLookAndFeel::ManagerLookAndFeel()
{
    setColourScheme (getLightColourScheme());
    setColour (juce::ResizableWindow::backgroundColourId, style::windowBackground);
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, style::primaryText);
}

void ManagerLookAndFeel::setDestructive (juce::Button& button)
{
    button.getProperties().set ("destructive", true);
}

void ManagerLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // The inset keeps the 0.75-pixel border and the offset shadow inside the button's bounds.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f, 1.0f);
    auto face = juce::Colours::white;

    // The pressed face wins over the hover face, and a disabled button never gets the hover face.
    if (down)
        face = juce::Colour (0xffdcdcdc);
    else if (highlighted && button.isEnabled())
        face = juce::Colour (0xfff6f6f6);

    g.setColour (juce::Colour (0x14000000));
    g.fillRoundedRectangle (area.translated (0.0f, 0.5f), 5.0f);
    // A disabled button draws its face at 60 % opacity, and its text at 35 % below.
    g.setColour (face.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.6f));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colour (0x33000000));
    g.drawRoundedRectangle (area, 5.0f, 0.75f);
}

void ManagerLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A button that was never marked reads as not destructive.
    const bool destructive = (bool) button.getProperties().getWithDefault ("destructive", false);
    auto colour = destructive ? style::red : style::primaryText;

    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.35f);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

// Every button uses the body font whatever its height. ManagerView measures its button widths in
// the same font, so the measured widths match the drawn text.
juce::Font ManagerLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return style::body();
}

} // namespace hlc::manager
