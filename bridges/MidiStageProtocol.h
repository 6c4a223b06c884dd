#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace hlc
{

// One of the four engine stages of a MIDI extraction job.
struct MidiStage
{
    juce::String label;        // status text while the stage runs
    juce::String failureName;  // first words of the stage's failure text
    float windowStart = 0.0f;  // the stage's share of the job's progress bar
    float windowWidth = 0.0f;
    juce::StringArray arguments; // the stage script's full path, then its options
};

/*  The pure rules of the MIDI stage protocol: how an output line moves the job's progress and status, when
    a stage counts as successful, how its failure is worded, which files the stages must leave behind, and
    where the engine's private interpreter is. No state of its own; MidiExtractionBridge applies the results.
*/
struct MidiStageProtocol
{
    // What one output line of a stage does.
    struct LineEffect
    {
        enum class Kind
        {
            none,      // the line changes nothing
            progress,  // state Running, progress and status text as below
            heartbeat  // state Running, status text as below, progress unchanged
        };

        Kind kind = Kind::none;
        float progress = 0.0f;
        juce::String statusText;
    };

    static LineEffect interpretLine (const juce::String& line, float windowStart, float windowWidth,
                                     const juce::String& stageLabel);

    // "MIDI_STAGE_SUCCESS|" + the stage script's file name.
    static juce::String successMarker (const juce::String& stageScriptPath);

    // True when a line of the stage's own output, trimmed, equals the marker exactly.
    static bool outputHasMarker (const juce::String& stageOutput, const juce::String& marker);

    // The failure text of a stage from the whole log text so far.
    static juce::String failureText (const juce::String& failureName, int exitCode, const juce::String& logText);

    // Exists, is at least 24 bytes long, can be read and begins with "MThd".
    static bool isValidMidiFile (const juce::File& file);

    // The first of stems/drums.wav, bass.wav, vocals.wav, other.wav that is missing or under 4096 bytes;
    // an empty File when all four are there.
    static juce::File firstMissingStem (const juce::File& midiJobFolder);

    // The five MIDI files of a finished job, in the order they are checked and published.
    static std::array<juce::File, 5> midiFiles (const juce::File& midiFolder);

    // The engine's private interpreter for a runtime version: runtimes/<version>/venv-arm64 when that
    // folder exists, else venv; bin/python3 when that file exists, else bin/python. True when the last
    // candidate tried exists; lastCandidate names it as written, for the refusal text. The version may name
    // a nested folder ("2.6 beta:1/arm"); one that would leave the runtimes folder (absolute, or with a ".."
    // component) is refused as a missing runtime without looking at disk.
    static bool findInterpreter (const juce::File& engineRoot, const juce::String& runtimeVersion,
                                 juce::File& interpreter, juce::String& lastCandidate);

    static bool isSafeRuntimeVersion (const juce::String& runtimeVersion);

    // The four stages of a job with their command-line arguments after the stage runner.
    static std::array<MidiStage, 4> stages (const juce::File& engineRoot, const juce::File& midiJobFolder,
                                            const juce::File& source);

    static constexpr int minimumStemBytes = 4096;
    static constexpr int minimumMidiBytes = 24;
    static constexpr int failureCutLength = 280;
};

} // namespace hlc
