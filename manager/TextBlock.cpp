/*
 * A text component drawn either as a word-wrapped TextLayout or as one unwrapped line. Measuring
 * and painting a wrapping block both go through layoutFor, so the measured height matches what is
 * drawn.
 */
#include "manager/TextBlock.h"

#include <cmath>

namespace hlc::manager
{

TextBlock::TextBlock (juce::Font f, juce::Colour c, bool wrapping) : font (f), colour (c), wraps (wrapping)
{
    setInterceptsMouseClicks (false, false);
}

void TextBlock::setText (const juce::String& newText)
{
    if (text != newText)
    {
        text = newText;
        repaint();
    }
}

void TextBlock::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

juce::TextLayout TextBlock::layoutFor (float width) const
{
    juce::AttributedString attributed;
    attributed.append (text, font, colour);
    attributed.setWordWrap (wraps ? juce::AttributedString::byWord : juce::AttributedString::none);
    juce::TextLayout layout;
    layout.createLayout (attributed, width);
    return layout;
}

int TextBlock::getSingleLineWidth() const
{
    // The width is rounded up and one pixel is added, so an integer width never falls below the
    // measured one.
    return (int) std::ceil (font.getStringWidthFloat (text)) + 1;
}

int TextBlock::getHeightForWidth (int width) const
{
    // An empty text still reports one line's height, so layouts keep its place.
    if (text.isEmpty())
        return (int) std::ceil (font.getHeight());

    return (int) std::ceil (juce::jmax (font.getHeight(), layoutFor ((float) width).getHeight()));
}

void TextBlock::paint (juce::Graphics& g)
{
    if (wraps)
        layoutFor ((float) getWidth()).draw (g, getLocalBounds().toFloat());
    else
    {
        g.setFont (font);
        g.setColour (colour);
        // The baseline centres the ascent-to-descent span vertically. With a height of 20, an
        // ascent of 12 and a descent of 4, the baseline lands at 14.
        g.drawSingleLineText (text, 0, (int) std::lround ((getHeight() + font.getAscent() - font.getDescent()) / 2.0f));
    }
}

} // namespace hlc::manager
