#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace hlc::manager
{

/*  The end of a program's output as the failure alert shows it and the marker search reads it.

    The bytes must be valid UTF-8 as a whole, otherwise the text is empty. What is kept are the last
    `characters` user-perceived characters (extended grapheme clusters, segmented by ICU), so an emoji
    sequence or a letter with its combining marks is never split where the text is cut.
*/
juce::String keepOutputTail (const std::string& bytes, int characters);

} // namespace hlc::manager
