#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc
{

// The window's one way to make a font: the default typeface at a height, plain or bold. JUCE 7 has no
// FontOptions; keeping this in one place lets a later JUCE swap it without touching every caller.
inline juce::Font editorFont (float height) { return juce::Font (height); }
inline juce::Font editorBoldFont (float height) { return editorFont (height).boldened(); }

} // namespace hlc
