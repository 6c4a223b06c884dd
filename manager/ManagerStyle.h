#pragma once

#include <juce_graphics/juce_graphics.h>

namespace hlc::manager::style
{

// The window's measures, in points (one point is one logical pixel).
constexpr int contentWidth = 595;
constexpr int outerInset = 26;
constexpr int stackWidth = contentWidth - 2 * outerInset;
constexpr int stackSpacing = 16;
constexpr int boxInset = 14;
constexpr int boxSpacing = 10;
constexpr float boxCornerRadius = 10.0f;
constexpr int rowSpacing = 8;      // a row's default spacing between its parts
constexpr int headerLineSpacing = 2;
constexpr int buttonHeight = 22;
constexpr int buttonPadding = 12;

// The light appearance's system colours.
const juce::Colour windowBackground { 0xffececec };
const juce::Colour controlBackground { 0xffffffff };
const juce::Colour primaryText { 0xd9000000 };
const juce::Colour secondaryText { 0x80000000 };
const juce::Colour separator { 0x1a000000 };
const juce::Colour accent { 0xff007aff };
const juce::Colour green { 0xff28cd41 };
const juce::Colour red { 0xffff3b30 };

// The text styles, by their point sizes.
inline juce::Font font (float points, bool bold = false)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, bold ? juce::Font::bold : juce::Font::plain)
        .withPointHeight (points);
}

inline juce::Font title2() { return font (22.0f, true); }
inline juce::Font headline() { return font (13.0f, true); }
inline juce::Font body() { return font (13.0f); }
inline juce::Font callout() { return font (12.0f); }
inline juce::Font caption() { return font (10.0f); }
inline juce::Font alertTitle() { return font (13.0f, true); }
inline juce::Font alertMessage() { return font (11.0f); }

} // namespace hlc::manager::style
