#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

/*  What a bridge needs to turn an engine's failure into one telling sentence. Fill one of these per bridge
    (or per MIDI stage) and pass it to EngineOutputText::buildFailureMessage together with the output text.

        vocal:       skipped { "PROGRESS|" }, cut 360,
                     "Extraction failed (exit " / "Extraction failed with exit code " / ". See engine.log for details."
        MIDI stage:  skipped { "PROGRESS|", "PROGRESS:", "HEARTBEAT|", "MIDI_STAGE_SUCCESS|", "MIDI_STAGE_VALIDATION|" },
                     cut 280, name + " failed (exit " / name + " failed with exit code " / "."
        voice clone: markers { "DIRECT_SVC_ERROR:", "NEURAL_CLONE_ERROR:" } cut 620, then skipped { "PROGRESS|",
                     "CHUNK|", "HEARTBEAT|", "DEVICE|", "VOICE_REFERENCE_COMPATIBILITY|", "VOICE_OCTAVE_SELECTION|",
                     "CROSS_REGISTER_MODE|" } cut 420, "Voice Clone failed (exit " /
                     "Voice Clone failed with exit code " / ". See the Voice Clone log for details."
*/
struct EngineFailureTextRules
{
    // First pass (optional): the last line that, trimmed, begins (any case) with one of these is taken at once.
    juce::StringArray markerPrefixes;
    int markerCutLength = 0;

    // Second pass: from the last line upward, the first trimmed line that is not empty and does not begin
    // (any case) with one of these is taken.
    juce::StringArray skippedPrefixes;
    int cutLength = 0;

    // Message: failedPrefix + exit code + "): " + line.
    juce::String failedPrefix;

    // When no line qualifies: fallbackPrefix + exit code + fallbackSuffix.
    juce::String fallbackPrefix;
    juce::String fallbackSuffix;
};

// Text helpers around engine output and job logs, shared by the three bridges.
struct EngineOutputText
{
    // Splits at "\n", "\r\n" and a lone "\r"; a text ending in a line break yields a last empty line.
    static juce::StringArray splitLines (const juce::String& text);

    // The failure sentence for a process that ended with a non-zero exit code.
    static juce::String buildFailureMessage (int exitCode, const juce::String& output,
                                             const EngineFailureTextRules& rules);

    // Replaces `file` with the text as UTF-8 without a byte-order mark, every carriage return dropped so
    // only "\n" line ends remain. Returns false when the file could not be written.
    static bool writeLog (const juce::File& file, const juce::String& text);

    // Appends "\n" + line + "\n" (UTF-8, carriage returns dropped). Returns false on a write failure.
    static bool appendVerdictLine (const juce::File& file, const juce::String& line);
};

} // namespace hlc
