#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace hlc
{

enum class BpmState : int
{
    Idle = 0,
    Analysing = 1,
    Ready = 2,
    Failed = 3
};

// The analyser's published result, copied whole under its lock.
struct BpmAnalysisSnapshot
{
    BpmState state = BpmState::Idle;
    double bpm = 0.0;
    double confidence = 0.0;
    double deviation = 0.0;   // weighted spread of the window tempi around bpm, in BPM
    bool variableTempo = false;
    int windowCount = 0;      // usable window estimates that went into the result
    juce::String message;     // failure reason; empty unless Failed
};

// Estimates the source song's tempo on its own thread from up to four windows of the file and publishes one
// octave-corrected result. analyseFile and clear run on the message thread; getSnapshot on any thread.
class BpmAnalyzer : private juce::Thread
{
public:
    struct WindowEstimate
    {
        double bpm = 0.0;
        double confidence = 0.0;   // (0, 0) means no estimate
    };

    // One stretch of the file to estimate, in samples.
    struct WindowRange
    {
        juce::int64 startSample = 0;
        juce::int64 sampleCount = 0;
    };

    BpmAnalyzer();
    ~BpmAnalyzer() override;

    // Stops any running analysis and starts a new one on the file; a file that does not exist leaves Idle.
    void analyseFile (const juce::File& file);
    // Stops any running analysis and returns to Idle with no file.
    void clear();
    BpmAnalysisSnapshot getSnapshot() const;

    using juce::Thread::getThreadName;

    // Estimates the tempo of one stretch of the reader; (0, 0) when it finds none. It looks at the worker's exit
    // flag before every analysis frame and gives up, returning (0, 0), once the worker has been asked to exit.
    WindowEstimate analyseWindow (juce::AudioFormatReader& reader, juce::int64 startSample, juce::int64 sampleCount);

    // The tempo estimate of one window's onset envelope (one spectral-flux value per frame).
    static WindowEstimate estimateFromEnvelope (const std::vector<double>& onsetEnvelope, double frameRate);

    // Which stretches of a file of the given length are analysed, in analysis order.
    static std::vector<WindowRange> planWindows (juce::int64 lengthInSamples, double sampleRate);

    // Whether a window's estimate goes into the consensus.
    static bool isUsableEstimate (const WindowEstimate& estimate);

    // Octave-aware consensus of the usable window estimates, in window order.
    static BpmAnalysisSnapshot combineEstimates (const std::vector<WindowEstimate>& estimates);

private:
    void run() override;
    void stopWorker();
    void resetToIdle();
    void publish (const BpmAnalysisSnapshot& result);

    mutable juce::CriticalSection lock;
    juce::String filePath;
    BpmAnalysisSnapshot snapshot;

    JUCE_DECLARE_NON_COPYABLE (BpmAnalyzer)
};

} // namespace hlc
