#pragma once

#include <juce_core/juce_core.h>

namespace hlc::test
{

// Runs a helper program to its end through the process layer (arguments[0] is its full path; no shell) and gives
// its standard output and standard error, merged, in `output`. Returns the exit code (128 + the signal after a
// signal), or -1 when it could not be started (the reason is then in `output`) or did not end within timeoutMs
// (it is then killed with its process group). A negative time-out waits for as long as it takes.
int runToEnd (const juce::StringArray& arguments, juce::String& output, int timeoutMs = -1);

} // namespace hlc::test
