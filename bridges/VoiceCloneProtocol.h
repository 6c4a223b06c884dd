#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

// The files one voice-clone job works with, inside the vocal job folder.
struct VoiceCloneJobFiles
{
    juce::File newVocals;          // the runner's output, the file a job is judged by
    juce::File performanceSource;  // the performance as the runner used it
    juce::File manifest;
    juce::File rawOutput;          // system test only; empty for the full song
    juce::File resumeState;        // belongs to the runner
    juce::File log;
};

// Everything the runner's command line is built from.
struct VoiceCloneJobRequest
{
    juce::File interpreter;
    juce::File runner;
    juce::File engineRoot;
    juce::File performanceSource;
    juce::File reference;
    VoiceCloneJobFiles files;
    bool systemTest = true;
    bool automaticRegister = false;
    int semitoneShift = 0;
    bool english = false;
};

// What one output line of the runner does to the bridge.
struct VoiceCloneLineEffect
{
    enum class Kind
    {
        Ignored,   // nothing changes
        Status,    // running state, `status` as the new text, heartbeat flag cleared
        Heartbeat  // running state, heartbeat text of `heartbeatDevice` / `heartbeatSeconds`
    };

    Kind kind = Kind::Ignored;
    float progress = -1.0f;           // new progress; negative when it stays
    juce::String status;
    juce::String heartbeatDevice;
    int heartbeatSeconds = 0;
    juce::String gpuName;             // replaces the detected GPU name when not empty
    bool cudaHeartbeat = false;       // sets "NVIDIA GPU" when no GPU name is known yet
    bool hasRegister = false;         // the runner reported the register it applied
    int appliedSemitoneShift = 0;     // already limited to -36..36
    double registerDeltaSemitones = 0.0;
};

// Line protocol, texts and command line of the singer-replacement runner. Pure functions, so the parser
// can be checked without starting a process.
class VoiceCloneProtocol
{
public:
    static constexpr int maxSemitoneShift = 36;

    static VoiceCloneJobFiles filesFor (const juce::File& projectFolder, bool systemTest);
    static juce::StringArray buildArguments (const VoiceCloneJobRequest& request);

    // `currentProgress` is the bridge's progress before the line; `displayEnglish` the language the texts
    // are shown in now, `jobEnglish` the language the runner writes its messages in.
    static VoiceCloneLineEffect interpretLine (const juce::String& line, float currentProgress, bool displayEnglish,
                                               bool jobEnglish);

    static juce::String makeHeartbeatText (const juce::String& device, int seconds, bool english);
    static juce::String processingText (bool english); // shown while the runner speaks the other language
    static juce::String buildFailureMessage (int exitCode, const juce::String& output);

    // Leading integer of a text like String::getIntValue, but saturating instead of wrapping; 0 when none.
    static int parseInteger (const juce::String& text);
    static int clampShift (int semitones) { return juce::jlimit (-maxSemitoneShift, maxSemitoneShift, semitones); }
};

} // namespace hlc
