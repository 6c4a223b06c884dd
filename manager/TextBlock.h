#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc::manager
{

// A text in one style and colour. A wrapping text breaks within its width and always takes its full
// height; a single line takes the width it needs.
class TextBlock : public juce::Component
{
public:
    TextBlock (juce::Font font, juce::Colour colour, bool wraps);

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void setColour (juce::Colour newColour);

    int getSingleLineWidth() const;
    int getHeightForWidth (int width) const;

    void paint (juce::Graphics& g) override;

private:
    juce::TextLayout layoutFor (float width) const;

    juce::String text;
    juce::Font font;
    juce::Colour colour;
    bool wraps;
};

} // namespace hlc::manager
