/*
 * Draws the window's three symbols as JUCE paths in one colour. The component only stores a symbol
 * and a colour and hands its bounds to the static draw, which other code may call with any area.
 * The waveform spreads over the whole area, while the two circle symbols use the largest centred
 * square.
 */
#include "manager/SymbolIcon.h"

namespace hlc::manager
{

SymbolIcon::SymbolIcon (Symbol s, juce::Colour c) : symbol (s), colour (c)
{
    // The icon takes no clicks; they go to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

void SymbolIcon::setSymbol (Symbol newSymbol, juce::Colour newColour)
{
    symbol = newSymbol;
    colour = newColour;
    // A repaint is needed because paint reads symbol and colour only when it draws.
    repaint();
}

void SymbolIcon::paint (juce::Graphics& g)
{
    draw (g, symbol, colour, getLocalBounds().toFloat());
}

void SymbolIcon::draw (juce::Graphics& g, Symbol symbol, juce::Colour colour, juce::Rectangle<float> area)
{
    g.setColour (colour);

    if (symbol == Symbol::waveform)
    {
        // Vertical bars with round ends, tall in the middle and short at the sides.
        static constexpr float heights[] = { 0.22f, 0.5f, 0.34f, 0.78f, 1.0f, 0.62f, 0.86f, 0.42f, 0.58f, 0.28f };
        constexpr int bars = (int) std::size (heights);
        // Each bar is centred in an equal slot. In a 20-wide area the slot is 2 and the bar 1.04
        // wide.
        const float pitch = area.getWidth() / (float) bars;
        const float barWidth = pitch * 0.52f;

        for (int i = 0; i < bars; ++i)
        {
            // A bar is never shorter than its width, so its round ends still make a dot. The
            // tallest bar reaches 92% of the height.
            const float h = juce::jmax (barWidth, area.getHeight() * 0.92f * heights[i]);
            const juce::Rectangle<float> bar (area.getX() + pitch * (float) i + (pitch - barWidth) / 2.0f,
                                              area.getCentreY() - h / 2.0f, barWidth, h);
            g.fillRoundedRectangle (bar, barWidth / 2.0f);
        }

        return;
    }

    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto circle = area.withSizeKeepingCentre (side, side).reduced (side * 0.06f);
    // The stroke is 8.5% of the side with a floor of 1.2, which is 1.36 for a 16-pixel icon.
    const float stroke = juce::jmax (1.2f, side * 0.085f);

    if (symbol == Symbol::checkmarkCircleFill)
    {
        g.fillEllipse (circle);
        juce::Path tick;
        tick.startNewSubPath (circle.getRelativePoint (0.28f, 0.52f));
        tick.lineTo (circle.getRelativePoint (0.44f, 0.68f));
        tick.lineTo (circle.getRelativePoint (0.72f, 0.34f));
        // The tick is white on the filled disc, whatever colour was passed.
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (stroke * 1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Any other symbol, here minusCircle, gets an outlined circle with a horizontal bar. The
    // ellipse is reduced by half the stroke so the line stays inside circle.
    g.drawEllipse (circle.reduced (stroke / 2.0f), stroke);
    const auto bar = juce::Rectangle<float> (circle.getWidth() * 0.48f, stroke).withCentre (circle.getCentre());
    g.fillRoundedRectangle (bar, stroke / 2.0f);
}

} // namespace hlc::manager
