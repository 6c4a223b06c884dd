#pragma once

#include "bridges/EngineRunLoop.h"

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

/*  Turns a finished vocal extraction job into five Standard MIDI Files. Inside the vocal job folder it
    recreates midi_extraction/, writes the stage runner there, stages a writable copy of the engine's
    separation script and runs the engine's four stages one after the other on its own worker thread:
    stems, drums MIDI, bass/vocal-melody/chords MIDI, complete MIDI. Each stage is checked for its success
    marker and the files it must leave behind; all stage output and the verdicts go to one log,
    midi_engine.log, written when the job ends.

    Every operation but the worker is called on the message thread. State and progress are atomics; the
    status text and the result record are copied under the status lock.
*/
class MidiExtractionBridge : private juce::Thread
{
public:
    MidiExtractionBridge();
    ~MidiExtractionBridge() override;

    bool startExtraction (const juce::File& input, const juce::File& vocalJobDirectory,
                          const juce::String& engineRootPath, const juce::String& runtimeVersion,
                          juce::String& error);
    void cancel();
    void clearArtifacts();

    MidiExtractionArtifacts getArtifacts() const;
    juce::String getStatusText() const;
    MidiExtractionState getState() const noexcept { return state.load(); }
    float getProgress() const noexcept { return progress.load(); }
    bool isBusy() const noexcept;

    static bool isValidMidiFile (const juce::File& file);

private:
    void run() override;

    bool runStage (const juce::File& stageRunner, const juce::StringArray& stageArguments, float windowStart,
                   float windowWidth, const juce::String& label, juce::String& logText, int& exitCode);
    void parseProgressLine (const juce::String& line, float windowStart, float windowWidth, const juce::String& label);
    juce::String failureFromOutput (const juce::String& failureName, int exitCode, const juce::String& logText) const;
    void setStatus (MidiExtractionState newState, float newProgress, const juce::String& text);

    juce::CriticalSection statusLock;
    EngineRunLoop runLoop; // holds the process lock and the running child
    std::atomic<MidiExtractionState> state { MidiExtractionState::Idle };
    std::atomic<float> progress { 0.0f };
    juce::String statusText;
    juce::File sourceFile;
    juce::File engineRoot;
    juce::File interpreter;
    juce::String runtimeVersion;
    MidiExtractionArtifacts artifacts;

    JUCE_DECLARE_NON_COPYABLE (MidiExtractionBridge)
};

} // namespace hlc
