#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

namespace hlc
{

enum class VoiceCloneState : int
{
    Unavailable = 0,
    Ready = 1,
    TestQueued = 2,
    TestRunning = 3,
    TestReady = 4,
    FullQueued = 5,
    FullRunning = 6,
    FullCompleted = 7,
    Cancelling = 8,
    Failed = 9
};

struct VoiceCloneArtifacts
{
    juce::File targetReference;
    juce::File systemTestVocals;
    juce::File systemTestRawSeedVc;
    juce::File systemTestSource;
    juce::File systemTestManifest;
    juce::File fullVocals;
    juce::File fullAlignedPerformance;
    juce::File fullManifest;
    juce::File logFile;
};

// Voice-clone bridge. Unfinished: reports an unavailable engine and refuses every job.
class VoiceCloneBridge
{
public:
    enum class JobMode
    {
        None,
        SystemTest,
        FullSong
    };

    VoiceCloneBridge() = default;

    bool startSystemTest (const juce::File& projectDirectory, const juce::File& performanceSource,
                          const juce::File& reference, bool english, bool autoOctave, int semitoneShift,
                          juce::String& error);
    bool startFullSong (const juce::File& projectDirectory, const juce::File& performanceSource,
                        const juce::File& reference, bool english, bool autoOctave, int semitoneShift,
                        juce::String& error);
    void cancel() {}
    void clearArtifacts() {}
    void setDisplayLanguage (bool) {}

    VoiceCloneArtifacts getArtifacts() const { return {}; }
    VoiceCloneState getState() const noexcept { return state.load(); }
    float getProgress() const noexcept { return progress.load(); }
    bool isAvailable() const noexcept { return false; }
    int getAppliedSemitoneShift() const noexcept { return 999; }
    int getRegisterDeltaSemitones() const noexcept { return 0; }
    bool isBusy() const noexcept;

private:
    std::atomic<VoiceCloneState> state { VoiceCloneState::Unavailable };
    std::atomic<float> progress { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (VoiceCloneBridge)
};

} // namespace hlc
