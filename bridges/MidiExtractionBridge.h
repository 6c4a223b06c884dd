#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

namespace hlc
{

enum class MidiExtractionState : int
{
    Idle = 0,
    Queued = 1,
    Running = 2,
    Cancelling = 3,
    Completed = 4,
    Failed = 5
};

struct MidiExtractionArtifacts
{
    juce::File jobDirectory;
    juce::File midiDirectory;
    juce::File drumsMidiFile;
    juce::File bassMidiFile;
    juce::File vocalMelodyMidiFile;
    juce::File chordsMidiFile;
    juce::File completeMidiFile;
    juce::File logFile;
};

// MIDI extraction bridge. Unfinished: refuses every job.
class MidiExtractionBridge
{
public:
    MidiExtractionBridge() = default;

    bool startExtraction (const juce::File& input, const juce::File& vocalJobDirectory,
                          const juce::String& engineRootPath, const juce::String& runtimeVersion,
                          juce::String& error);
    void cancel() {}
    void clearArtifacts() {}

    MidiExtractionArtifacts getArtifacts() const { return {}; }
    MidiExtractionState getState() const noexcept { return state.load(); }
    float getProgress() const noexcept { return progress.load(); }
    bool isBusy() const noexcept;

private:
    std::atomic<MidiExtractionState> state { MidiExtractionState::Idle };
    std::atomic<float> progress { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (MidiExtractionBridge)
};

} // namespace hlc
