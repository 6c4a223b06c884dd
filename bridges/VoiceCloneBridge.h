#pragma once

#include "bridges/EngineRunLoop.h"
#include "bridges/VoiceCloneEngineDiscovery.h"
#include "bridges/VoiceCloneProtocol.h"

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

/*  Replaces the singer of a song's extracted vocals with the voice of a reference recording: first a
    12-second system test, then the whole song, each one run of the engine's singer-replacement runner on
    the bridge's own thread. Texts of a running job follow the editor's language; the others are English.

    Locks: the status lock guards texts, job inputs, discovered engine values and the result record; the
    process lock (inside the run loop) guards the running child. The only place that holds both is the
    report of a runner that could not be started, which takes the status lock inside the process lock.
*/
class VoiceCloneBridge : private juce::Thread
{
public:
    enum class JobMode
    {
        None = 0,
        SystemTest = 1,
        FullSong = 2
    };

    VoiceCloneBridge();
    ~VoiceCloneBridge() override;

    void refreshAvailability();

    bool startSystemTest (const juce::File& projectDirectory, const juce::File& performanceSource,
                          const juce::File& reference, bool english, bool autoOctave, int semitoneShift,
                          juce::String& error);
    bool startFullSong (const juce::File& projectDirectory, const juce::File& performanceSource,
                        const juce::File& reference, bool english, bool autoOctave, int semitoneShift,
                        juce::String& error);
    bool startJob (JobMode mode, const juce::File& projectDirectory, const juce::File& performanceSource,
                   const juce::File& reference, bool english, bool autoOctave, int semitoneShift, juce::String& error);

    void cancel();
    void setDisplayLanguage (bool english);
    void clearArtifacts();

    bool isBusy() const noexcept;
    VoiceCloneState getState() const noexcept { return static_cast<VoiceCloneState> (state.load()); }
    float getProgress() const noexcept { return progress.load(); }
    bool isAvailable() const noexcept { return available.load(); }
    int getAppliedSemitoneShift() const noexcept { return appliedSemitoneShift.load(); }
    double getRegisterDeltaSemitones() const noexcept { return registerDeltaSemitones.load(); }

    juce::String getStatusText() const;
    juce::String getBackendDescription() const;
    juce::String getDetectedGpuName() const;
    VoiceCloneArtifacts getArtifacts() const;
    double getSecondsSinceLastOutput() const;

    static juce::String sanitizeVersion (const juce::String& version);
    juce::String makeHeartbeatText (const juce::String& device, int seconds, bool english) const;
    juce::String buildFailureMessage (int exitCode, const juce::String& output) const;

private:
    // What the worker took over from the start; touched by the worker thread only.
    struct RunningJob
    {
        JobMode mode = JobMode::None;
        bool english = false;
        VoiceCloneState runningState = VoiceCloneState::TestRunning;
    };

    void run() override;
    bool discoverBackend (juce::String& error);
    void setStatus (VoiceCloneState newState, float newProgress, const juce::String& text);
    void setHeartbeatStatus (VoiceCloneState runningState, const juce::String& device, int seconds);
    void parseEngineLine (const juce::String& line);
    bool removeEarlierResults (const VoiceCloneJobFiles& files, const juce::File& performance,
                               const juce::File& referenceFile);
    void publishResults (const VoiceCloneJobFiles& files, const juce::File& referenceFile);

    juce::CriticalSection statusLock;
    EngineRunLoop runLoop; // holds the process lock and the running-child pointer

    std::atomic<int> state { static_cast<int> (VoiceCloneState::Unavailable) };
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> available { false };
    std::atomic<bool> displayEnglish { false };
    std::atomic<int> appliedSemitoneShift { 999 };
    std::atomic<double> registerDeltaSemitones { 0.0 };
    std::atomic<juce::int64> lastOutputTime { 0 };

    juce::String statusText { "Voice Clone engine is not connected" };
    juce::String backendDescription;
    juce::String detectedGpuName;
    bool heartbeatStatus = false;
    juce::String heartbeatDevice;
    int heartbeatSeconds = 0;
    VoiceCloneEngine engine;
    JobMode jobMode = JobMode::None;
    juce::File projectFolder;
    juce::File performanceSource;
    juce::File reference;
    bool jobEnglish = false;
    bool automaticRegister = false;
    int requestedSemitoneShift = 0;
    VoiceCloneArtifacts artifacts;

    RunningJob runningJob;

    JUCE_DECLARE_NON_COPYABLE (VoiceCloneBridge)
};

} // namespace hlc
