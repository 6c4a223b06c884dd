#pragma once

#include "bridges/EngineOutputText.h"

#include <juce_core/juce_core.h>

namespace hlc
{

// The vocal runner's command line, its progress lines and the checks of the stems it leaves behind.
struct VocalEngineProtocol
{
    // interpreter -X utf8 -u <bootstrap> <runner> --source .. --project .. --engine-root .. --device ..
    // [--onnx-accelerator off --passes 2]. `scnetDeviceSetting` is the value of HLC_SCNET_DEVICE.
    static juce::StringArray buildArguments (const juce::File& interpreter, const juce::File& bootstrap,
                                             const juce::File& runner, const juce::File& source,
                                             const juce::File& jobFolder, const juce::File& engineRoot,
                                             const juce::String& scnetDeviceSetting);

    struct Progress
    {
        float progress = 0.0f; // 0 .. 0.99
        juce::String status;
    };

    // A "PROGRESS|pct|message" line (prefix in any case); false for any other line.
    static bool parseProgressLine (const juce::String& line, Progress& result);

    // Checks the two stems against each other and against the song. On pass, `passLine` gets the
    // "STEM_TIMELINE|PASS|..." line; on failure, `reason` gets the sentence.
    static bool validateStemTimelineContract (const juce::File& song, const juce::File& vocals,
                                              const juce::File& instrumental, juce::String& reason,
                                              juce::String& passLine);

    static EngineFailureTextRules failureRules();
};

} // namespace hlc
