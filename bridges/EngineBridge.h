#pragma once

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

// Vocal extraction bridge. Unfinished: reports an unavailable engine and refuses every job.
class EngineBridge
{
public:
    EngineBridge() = default;

    bool startExtraction (const juce::File& input, juce::String& error);
    void cancelExtraction() {}
    void clearArtifacts() {}
    void refreshAvailability() {}

    ExtractionArtifacts getArtifacts() const { return {}; }
    juce::String getEngineRootPath() const { return {}; }
    juce::String getEngineVersion() const { return {}; }
    juce::String getVocalRuntimeVersion() const { return {}; }

    EngineState getState() const noexcept { return state.load(); }
    float getProgress() const noexcept { return progress.load(); }
    bool isBusy() const noexcept;

private:
    std::atomic<EngineState> state { EngineState::Unavailable };
    std::atomic<float> progress { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (EngineBridge)
};

} // namespace hlc
