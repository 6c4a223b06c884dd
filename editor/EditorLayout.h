#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>

namespace hlc
{

// The named areas of the window. resized() places the controls in them and paint() draws the panels behind
// them; both recompute it from the bounds, so panels and controls always agree.
struct EditorLayout
{
    juce::Rectangle<int> header;
    juce::Rectangle<int> sidebar;
    juce::Rectangle<int> content;
    juce::Rectangle<int> banner;
    juce::Rectangle<int> leftColumn;
    juce::Rectangle<int> dropZone;
    juce::Rectangle<int> resultPanel;
    juce::Rectangle<int> rightColumn;
    juce::Rectangle<int> enginePanel;
    juce::Rectangle<int> midiPanel;
    juce::Rectangle<int> processingPanel;
};

EditorLayout createLayout (juce::Rectangle<int> bounds);

// Splits a row into two buttons with a gap of 6 between them. A row narrower than the gap gives both
// buttons no width: a negative width would make removeFromLeft grow the rest instead.
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> splitButtonRow (juce::Rectangle<int> row);

} // namespace hlc
