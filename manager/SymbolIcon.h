#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc::manager
{

// The three system symbols the window shows, drawn as paths so they look alike on every system.
class SymbolIcon : public juce::Component
{
public:
    enum class Symbol
    {
        waveform,            // "waveform"
        checkmarkCircleFill, // "checkmark.circle.fill"
        minusCircle          // "minus.circle"
    };

    SymbolIcon (Symbol symbol, juce::Colour colour);

    void setSymbol (Symbol newSymbol, juce::Colour newColour);
    Symbol getSymbol() const noexcept { return symbol; }
    juce::Colour getSymbolColour() const noexcept { return colour; }

    void paint (juce::Graphics& g) override;

    static void draw (juce::Graphics& g, Symbol symbol, juce::Colour colour, juce::Rectangle<float> area);

private:
    Symbol symbol;
    juce::Colour colour;
};

} // namespace hlc::manager
