/*
 * Declares a LookAndFeel_V4 subclass that overrides the drawing of buttons, button text, progress
 * bars and linear and rotary sliders. The palette accessors and accentGradient need no instance,
 * so painting code elsewhere can share them without holding the theme object.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's dark theme with its blue-purple-pink-orange accent. The palette and the accent gradient are
// static so that the editor's own painting and state colours use the same values.
class PluginLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    static juce::Colour textColour();
    static juce::Colour purpleColour();
    static juce::Colour cyanColour();
    static juce::Colour windowColour();
    static juce::Colour sidebarColour();
    static juce::Colour panelColour();
    static juce::Colour elevatedColour();
    static juce::Colour borderColour();
    static juce::Colour strongBorderColour();
    static juce::Colour mutedColour();
    static juce::Colour pinkColour();
    static juce::Colour orangeColour();
    static juce::Colour greenColour();

    // Spans the whole area left to right, or top to bottom when vertical is true; callers must
    // skip filling an area without width or height, since the end points would then coincide.
    static juce::ColourGradient accentGradient (juce::Rectangle<float> area, bool vertical);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    // Copying is disabled, and in debug builds JUCE's leak detector reports instances still alive
    // at shutdown.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLookAndFeel)
};
