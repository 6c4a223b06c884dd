/*
 * Dims the whole parent and centres a fixed-width panel on it, holding the title, a read-only
 * message editor and one button per choice. The panel's height comes from the title font, the
 * laid-out message and the button row. panelBounds recomputes it from the same measures in both
 * paint and resized, so the drawn panel and the placed children line up. A button click, or the
 * Escape and Return rule in keyPressed, passes that choice's index to the handler.
 */
#include "manager/ManagerAlert.h"

#include "manager/ManagerLookAndFeel.h"
#include "manager/ManagerStyle.h"

#include <cmath>

namespace hlc::manager
{
namespace
{
constexpr int panelWidth = 320;
constexpr int panelPadding = 20;
constexpr int titleGap = 8;
constexpr int buttonGap = 18;
// Beyond this height the message editor scrolls rather than making the panel taller.
constexpr int maxMessageHeight = 260;
} // namespace

ManagerAlert::ManagerAlert (const juce::String& alertTitle, const juce::String& text, std::vector<Choice> alertChoices,
                            std::function<void (int)> choiceHandler)
    : title (alertTitle), choices (std::move (alertChoices)), onChoice (std::move (choiceHandler))
{
    setWantsKeyboardFocus (true);
    setComponentID ("alert");

    message.setMultiLine (true, true);
    message.setReadOnly (true);
    message.setCaretVisible (false);
    message.setScrollbarsShown (true);
    message.setPopupMenuEnabled (true);
    message.setJustification (juce::Justification::centredTop);
    message.setFont (style::alertMessage());
    message.setColour (juce::TextEditor::textColourId, style::primaryText);
    message.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    message.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    message.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    message.setIndents (0, 0);
    message.setBorder ({});
    message.setText (text, false);
    message.setComponentID ("alertMessage");
    addAndMakeVisible (message);

    for (int i = 0; i < (int) choices.size(); ++i)
    {
        // getButton finds a button by its text, which is also its component ID. If two buttons
        // share a text, getButton returns the first.
        auto* button = buttons.add (new juce::TextButton (choices[(size_t) i].text));
        button->setComponentID (choices[(size_t) i].text);

        if (choices[(size_t) i].role == Role::destructive)
            ManagerLookAndFeel::setDestructive (*button);

        // The index is captured by value, so each button reports its own position in choices.
        button->onClick = [this, i] { choose (i); };
        addAndMakeVisible (button);
    }
}

juce::TextButton* ManagerAlert::getButton (const juce::String& text)
{
    for (auto* button : buttons)
        if (button->getButtonText() == text)
            return button;

    return nullptr;
}

// The handler is copied before it is called, so it stays alive even if calling it destroys this
// alert and its onChoice member.
void ManagerAlert::choose (int index)
{
    // The handler usually removes this alert; nothing of it is touched afterwards.
    if (auto handler = onChoice)
        handler (index);
}

// An empty message takes no room. Otherwise the text is laid out at 320 − 40 − 12 = 268 pixels
// wide and given 4 extra pixels, capped at 260.
int ManagerAlert::messageHeight() const
{
    if (message.getText().isEmpty())
        return 0;

    juce::AttributedString attributed;
    attributed.append (message.getText(), style::alertMessage());
    attributed.setJustification (juce::Justification::centredTop);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) (panelWidth - 2 * panelPadding - 12));
    return juce::jmin (maxMessageHeight, (int) std::ceil (layout.getHeight()) + 4);
}

juce::Rectangle<int> ManagerAlert::panelBounds() const
{
    const int titleHeight = (int) std::ceil (style::alertTitle().getHeight());
    const int text = messageHeight();
    // Example: a title font 16 pixels high and a 30-pixel message give 20 + 16 + 8 + 30 + 18 + 22
    // + 20 = 134. Without a message, both the gap and the text drop out.
    const int height = panelPadding + titleHeight + (text > 0 ? titleGap + text : 0) + buttonGap + style::buttonHeight + panelPadding;
    return getLocalBounds().withSizeKeepingCentre (panelWidth, height);
}

void ManagerAlert::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x26000000));
    const auto panel = panelBounds().toFloat();

    // The shadow is drawn before the opaque panel fill, so only its outer edge stays visible.
    juce::DropShadow (juce::Colour (0x40000000), 16, { 0, 4 }).drawForRectangle (g, panelBounds());
    g.setColour (juce::Colour (0xfff5f5f5));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (juce::Colour (0x26000000));
    g.drawRoundedRectangle (panel.reduced (0.5f), 10.0f, 1.0f);

    g.setColour (style::primaryText);
    g.setFont (style::alertTitle());
    // The title fills the top strip of the padded panel and may wrap to two lines squeezed into
    // that strip.
    const auto titleArea = panelBounds().reduced (panelPadding).removeFromTop ((int) std::ceil (style::alertTitle().getHeight()));
    g.drawFittedText (title, titleArea, juce::Justification::centred, 2, 1.0f);
}

void ManagerAlert::resized()
{
    // Follows the same order as panelBounds: title strip, then gap and message, then gap and
    // button row.
    auto area = panelBounds().reduced (panelPadding);
    area.removeFromTop ((int) std::ceil (style::alertTitle().getHeight()));
    const int text = messageHeight();

    // With no message the editor gets empty bounds, so it takes neither room nor clicks.
    if (text > 0)
    {
        area.removeFromTop (titleGap);
        message.setBounds (area.removeFromTop (text));
    }
    else
        message.setBounds ({});

    area.removeFromTop (buttonGap);
    auto row = area.removeFromTop (style::buttonHeight);
    const int gap = 8;
    const int count = buttons.size();
    // The buttons share the row equally: a 280-pixel row and two buttons give (280 − 8) / 2 = 136
    // each. jmax avoids dividing by zero when there are no buttons.
    const int width = (row.getWidth() - gap * (count - 1)) / juce::jmax (1, count);

    for (auto* button : buttons)
    {
        button->setBounds (row.removeFromLeft (width));
        row.removeFromLeft (gap);
    }
}

bool ManagerAlert::keyPressed (const juce::KeyPress& key)
{
    // Escape always, and Return only when there is a single choice, picks the first choice with
    // the cancel role. If no choice has that role, the key does nothing.
    if (key == juce::KeyPress::escapeKey || (key == juce::KeyPress::returnKey && choices.size() == 1))
    {
        for (int i = 0; i < (int) choices.size(); ++i)
        {
            if (choices[(size_t) i].role == Role::cancel)
            {
                choose (i);
                return true;
            }
        }
    }

    return true; // the content below gets no keys while the alert shows
}

void ManagerAlert::parentSizeChanged()
{
    // Keeps covering the whole parent whenever the parent is resized.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ManagerAlert::visibilityChanged()
{
    // Taking focus once shown lets Escape and Return reach keyPressed.
    if (isShowing())
        grabKeyboardFocus();
}

} // namespace hlc::manager
