/*
 * Implements the dark theme. The constructor registers colours for standard JUCE colour IDs, the
 * static accessors return fixed palette colours, and the draw overrides paint buttons, button
 * text, progress bars and linear and rotary sliders. Gradient fills come from accentGradient and
 * are guarded by hasWidthAndHeight, because a zero-width or zero-height area would give the
 * gradient coinciding end points. Buttons switch to the gradient look when toggled on or when
 * their background colour equals the purple or pink palette value, so callers choose the accent
 * style by colour alone.
 */
#include "editor/PluginLookAndFeel.h"
#include "editor/EditorFonts.h"

namespace
{

// Builds an opaque colour from 8-bit channels; values outside 0 to 255 wrap modulo 256 through the
// uint8 casts.
juce::Colour rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }

// A gradient built from two coinciding points has no direction; an area that thin shows nothing anyway, so it
// is left unpainted rather than filled from a degenerate gradient.
bool hasWidthAndHeight (juce::Rectangle<float> area) { return area.getWidth() > 0.0f && area.getHeight() > 0.0f; }

} // namespace

// Colours set here act as defaults for every component drawn with this theme that sets no colour
// of its own. The button on-colour and slider thumb share the value of purpleColour(), which
// drawButtonBackground treats as an accent colour.
PluginLookAndFeel::PluginLookAndFeel()
{
    setColour (juce::Label::textColourId, rgb (247, 250, 255));
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, rgb (16, 33, 59));
    setColour (juce::TextButton::buttonOnColourId, rgb (157, 77, 255));
    setColour (juce::Slider::textBoxTextColourId, rgb (247, 250, 255));
    setColour (juce::Slider::textBoxBackgroundColourId, rgb (11, 23, 43));
    setColour (juce::Slider::textBoxOutlineColourId, rgb (52, 84, 127));
    setColour (juce::Slider::trackColourId, rgb (25, 200, 255));
    setColour (juce::Slider::thumbColourId, rgb (157, 77, 255));
    setColour (juce::ComboBox::backgroundColourId, rgb (16, 33, 59));
    setColour (juce::ComboBox::textColourId, rgb (247, 250, 255));
    setColour (juce::ComboBox::outlineColourId, rgb (54, 90, 136));
    setColour (juce::TextEditor::backgroundColourId, rgb (11, 23, 43));
    setColour (juce::TextEditor::textColourId, rgb (247, 250, 255));
    setColour (juce::TextEditor::outlineColourId, rgb (52, 84, 127));
    setColour (juce::TextEditor::focusedOutlineColourId, rgb (157, 77, 255));
    setColour (juce::ProgressBar::backgroundColourId, rgb (15, 35, 57));
    setColour (juce::ProgressBar::foregroundColourId, rgb (157, 77, 255));
}

PluginLookAndFeel::~PluginLookAndFeel() = default;

// These are opaque ARGB values, and several match the rgb triples used elsewhere in this file;
// textColour, for example, equals rgb (247, 250, 255).
juce::Colour PluginLookAndFeel::textColour() { return juce::Colour (0xFFF7FAFF); }
juce::Colour PluginLookAndFeel::purpleColour() { return juce::Colour (0xFF9D4DFF); }
juce::Colour PluginLookAndFeel::cyanColour() { return juce::Colour (0xFF19C8FF); }
juce::Colour PluginLookAndFeel::windowColour() { return juce::Colour (0xFF050A19); }
juce::Colour PluginLookAndFeel::sidebarColour() { return juce::Colour (0xFF071020); }
juce::Colour PluginLookAndFeel::panelColour() { return juce::Colour (0xFF0D1930); }
juce::Colour PluginLookAndFeel::elevatedColour() { return juce::Colour (0xFF12233F); }
juce::Colour PluginLookAndFeel::borderColour() { return juce::Colour (0xFF24385C); }
juce::Colour PluginLookAndFeel::strongBorderColour() { return juce::Colour (0xFF41618D); }
juce::Colour PluginLookAndFeel::mutedColour() { return juce::Colour (0xFFA7B3C8); }
juce::Colour PluginLookAndFeel::pinkColour() { return juce::Colour (0xFFFF3DAE); }
juce::Colour PluginLookAndFeel::orangeColour() { return juce::Colour (0xFFFF8A1F); }
juce::Colour PluginLookAndFeel::greenColour() { return juce::Colour (0xFF39E67A); }

juce::ColourGradient PluginLookAndFeel::accentGradient (juce::Rectangle<float> area, bool vertical)
{
    const auto start = vertical ? juce::Point<float> (area.getCentreX(), area.getY())
                                : juce::Point<float> (area.getX(), area.getCentreY());
    const auto end = vertical ? juce::Point<float> (area.getCentreX(), area.getBottom())
                              : juce::Point<float> (area.getRight(), area.getCentreY());

    juce::ColourGradient gradient (rgb (13, 124, 255), start, rgb (255, 138, 31), end, false);
    gradient.addColour (0.38, rgb (125, 44, 255));
    gradient.addColour (0.68, rgb (240, 42, 166));
    return gradient;
}

void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // Insets by 0.75 px on each side so the 1 px outline stays inside the component: a 100×30
    // button draws into a 98.5×28.5 rectangle at (0.75, 0.75). jmax keeps tiny buttons from
    // getting negative sizes.
    const juce::Rectangle<float> r (bounds.getX() + 0.75f, bounds.getY() + 0.75f,
                                    juce::jmax (bounds.getWidth() - 1.5f, 0.0f), juce::jmax (bounds.getHeight() - 1.5f, 0.0f));
    constexpr float corner = 11.0f;
    const bool enabled = button.isEnabled();

    // A disabled button is never drawn as an accent, whatever its toggle state or colour.
    const bool accent = enabled && (button.getToggleState()
                                    || backgroundColour == rgb (157, 77, 255)
                                    || backgroundColour == rgb (255, 61, 174));

    if (accent)
    {
        // For a degenerate area only the fill is skipped; the outline below is still drawn.
        if (hasWidthAndHeight (r))
        {
            // A pressed accent button swaps the four-colour gradient for a darker two-colour one
            // across the same centre line.
            if (down)
                g.setGradientFill (juce::ColourGradient (rgb (63, 35, 130), r.getX(), r.getCentreY(),
                                                         rgb (178, 72, 44), r.getRight(), r.getCentreY(), false));
            else
                g.setGradientFill (accentGradient (r, false));

            g.fillRoundedRectangle (r, corner);
        }

        g.setColour (highlighted ? rgb (216, 180, 254) : rgb (231, 68, 230));
        g.drawRoundedRectangle (r, corner, 1.0f);
        return;
    }

    // A transparent background falls back to the default button colour, so plain buttons remain
    // visible.
    auto fill = backgroundColour.isTransparent() ? rgb (16, 33, 59) : backgroundColour;

    // Hover replaces the fill outright, custom colours included, and pressing then darkens
    // whichever fill was chosen.
    if (enabled && highlighted)
        fill = rgb (23, 43, 75);

    if (enabled && down)
        fill = fill.darker (0.22f);

    // The disabled colour overrides every earlier choice of fill.
    if (! enabled)
        fill = rgb (24, 33, 48);

    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);

    g.setColour (! enabled ? rgb (58, 72, 92) : (highlighted ? rgb (64, 94, 138) : rgb (44, 71, 112)));
    g.drawRoundedRectangle (r, corner, 1.0f);

    // A dark overlay with alpha 122 of 255 is painted last, over the outline too, which dims the
    // whole disabled button.
    if (! enabled)
    {
        g.setColour (juce::Colour ((juce::uint8) 5, (juce::uint8) 10, (juce::uint8) 25, (juce::uint8) 122));
        g.fillRoundedRectangle (r, corner);
    }
}

void PluginLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The base font from getTextButtonFont is capped for short buttons: a 28 px button uses at
    // most 12 and a 34 px button at most 13, while taller ones keep the base size.
    auto font = getTextButtonFont (button, button.getHeight());

    if (button.getHeight() <= 30)
        font.setHeight (juce::jmin (font.getHeight(), 12.0f));
    else if (button.getHeight() <= 36)
        font.setHeight (juce::jmin (font.getHeight(), 13.0f));

    g.setFont (font);

    // Disabled text uses a muted colour at 62% opacity; enabled text takes the colour ID for its
    // toggle state, both set to white in the constructor.
    if (! button.isEnabled())
        g.setColour (rgb (167, 179, 200).withAlpha (0.62f));
    else
        g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                : juce::TextButton::textColourOffId));

    const auto bounds = button.getLocalBounds();
    // Leaves 8 px at each side and 2 px top and bottom and allows up to two lines; drawFittedText
    // may squash the text to fit.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (bounds.getX() + 8, bounds.getY() + 2,
                                            juce::jmax (bounds.getWidth() - 16, 0), juce::jmax (bounds.getHeight() - 4, 0)),
                      juce::Justification::centred, 2);
}

void PluginLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                         const juce::String& textToShow)
{
    constexpr float corner = 8.0f;
    g.setColour (rgb (15, 35, 57));
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), corner);

    // A negative progress, which JUCE uses for an indeterminate bar, draws only the background and
    // the text.
    if (progress >= 0.0)
    {
        // Progress above 1 is clamped: a 200 px bar at 0.25 fills 50 px, and at 0 the fill has no
        // width and is skipped.
        const auto filled = juce::Rectangle<float> (0.0f, 0.0f, (float) (width * juce::jmin (progress, 1.0)), (float) height);

        if (hasWidthAndHeight (filled))
        {
            g.setGradientFill (accentGradient (filled, false));
            g.fillRoundedRectangle (filled, corner);
        }
    }

    g.setColour (rgb (247, 250, 255));
    g.setFont (hlc::editorFont (11.0f));
    g.drawText (textToShow, juce::Rectangle<int> (0, 0, width, height), juce::Justification::centred, true);
}

void PluginLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Only horizontal and bar styles get the custom track; all other styles go to LookAndFeel_V4.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The 6 px track is centred vertically, and the fill runs from the left edge to sliderPos, so
    // x 10 with sliderPos 70 fills 60 px.
    const int cy = y + height / 2;
    const juce::Rectangle<float> track ((float) x, (float) (cy - 3), (float) width, 6.0f);
    g.setColour (rgb (15, 35, 57));
    g.fillRoundedRectangle (track, 3.0f);

    const float filledWidth = juce::jmax (sliderPos - (float) x, 0.0f);
    const juce::Rectangle<float> filled ((float) x, (float) (cy - 3), filledWidth, 6.0f);

    if (hasWidthAndHeight (filled))
    {
        g.setGradientFill (accentGradient (filled, false));
        g.fillRoundedRectangle (filled, 3.0f);
    }

    // The 12 px thumb is centred on sliderPos and can reach 6 px past either end of the track.
    g.setColour (rgb (25, 200, 255));
    g.fillEllipse (sliderPos - 6.0f, (float) cy - 6.0f, 12.0f, 12.0f);
}

void PluginLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // Insets by 8 px, and the dial's radius is half the shorter side, so a 100×80 slider gets
    // radius 32.
    const juce::Rectangle<float> area ((float) x + 8.0f, (float) y + 8.0f,
                                       (float) juce::jmax (width - 16, 0), (float) juce::jmax (height - 16, 0));
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto centre = area.getCentre();
    // Interpolates between the start and end angles: with start -2.5, end 2.5 and position 0.5 the
    // angle is 0, which JUCE's arc and rotation treat as straight up.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (rgb (8, 18, 36));
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    g.setColour (rgb (52, 84, 127));
    g.drawEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f, 1.0f);

    // The background disc is drawn even for an empty area, at zero radius; only the arc and
    // pointer are skipped.
    if (! hasWidthAndHeight (area))
        return;

    const auto accent = accentGradient (area, false);

    juce::Path arc;
    // The value arc sits 3 px inside the rim and runs from the start angle to the current one.
    arc.addCentredArc (centre.x, centre.y, radius - 3.0f, radius - 3.0f, 0.0f, rotaryStartAngle, angle, true);
    g.setGradientFill (accent);
    g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // The pointer is built pointing up from the centre, starting 9 px inside the rim and spanning
    // 46% of the radius, then rotated by the angle and moved to the centre; with radius 40 it
    // spans y -31 to -12.6 before rotation.
    pointer.addRoundedRectangle (-1.8f, 9.0f - radius, 3.6f, 0.46f * radius, 1.8f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centre.x, centre.y));
    g.fillPath (pointer);
}
