#pragma once

#include "bridges/EngineRunLoop.h"
#include "bridges/VocalEngineDiscovery.h"

#include <juce_core/juce_core.h>
#include <atomic>

namespace hlc
{

enum class EngineState : int
{
    Unavailable = 0,
    Ready = 1,
    Queued = 2,
    Running = 3,
    Cancelling = 4,
    Completed = 5,
    Failed = 6
};

struct ExtractionArtifacts
{
    juce::File vocalsFile;
    juce::File instrumentalFile;
    juce::File jobDirectory;
    juce::File engineLogFile;
};

/*  Vocal extraction: finds the external engine, runs its vocal runner on a song in a fresh job folder,
    follows its progress, and validates and publishes the two stems.

    Every public call but the getters of atomics is made on the message thread; the job runs on the
    bridge's own thread. Texts and the result record are guarded by the status lock; the running engine
    process by the run loop's process lock; the two are never held together.
*/
class EngineBridge : private juce::Thread
{
public:
    EngineBridge();
    ~EngineBridge() override;

    bool startExtraction (const juce::File& sourceFile, juce::String& error);
    void cancelExtraction();
    void clearArtifacts();
    void refreshAvailability();

    ExtractionArtifacts getArtifacts() const;
    juce::String getStatusText() const;
    juce::String getBackendDescription() const;
    juce::String getEngineRootPath() const;
    juce::String getEngineVersion() const;
    juce::String getVocalRuntimeVersion() const;
    double getSecondsSinceLastEngineOutput() const;

    EngineState getState() const noexcept { return state.load(); }
    float getProgress() const noexcept { return progress.load(); }
    bool isBusy() const noexcept;
    bool canExtract() const noexcept { return engineAvailable.load() && ! isBusy(); }

private:
    void run() override;
    void parseEngineLine (const juce::String& line);
    juce::File makeJobDirectory() const;
    bool discoverBackend (juce::String& error);
    void setStatus (EngineState newState, float newProgress, const juce::String& text);
    void finishFailed (const juce::String& text);

    juce::CriticalSection statusLock;
    EngineRunLoop processRunner; // holds the process lock and the running child

    std::atomic<EngineState> state { EngineState::Unavailable };
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> engineAvailable { false };
    std::atomic<juce::int64> lastOutputTime { 0 };

    juce::String statusText { "AI engine backend is not connected" };
    juce::String backendDescription;
    VocalEngineDiscovery discovered;
    juce::File sourceFile;
    ExtractionArtifacts artifacts;

    JUCE_DECLARE_NON_COPYABLE (EngineBridge)
};

} // namespace hlc
