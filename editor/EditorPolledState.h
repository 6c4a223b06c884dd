#pragma once

#include "bridges/EngineBridge.h"
#include "bridges/MidiExtractionBridge.h"
#include "bridges/VoiceCloneBridge.h"
#include "editor/PluginEditor.h"

/*  The values one timer tick reads from the processor, its bridges and its players, taken once so that the
    status line and the result line are chosen from one consistent picture (and can be judged without any
    job running).
*/
struct HalcyraAudioProcessorEditor::PolledState
{
    // DAW capture and the editor's own capture state.
    bool capturing = false;
    bool captureSignalSeen = false;
    double captureSeconds = 0.0;
    juce::String captureMessage;
    bool autoCaptureArmed = false;

    // The three jobs.
    bool vocalBusy = false;
    hlc::EngineState vocalState = hlc::EngineState::Unavailable;
    juce::String vocalStatus;
    bool midiBusy = false;
    hlc::MidiExtractionState midiState = hlc::MidiExtractionState::Idle;
    float midiProgress = 0.0f;
    juce::String midiStatus;
    bool cloneBusy = false;
    hlc::VoiceCloneState cloneState = hlc::VoiceCloneState::Unavailable;
    juce::String cloneStatus;

    // Source and ARA.
    bool hasSourceFile = false;
    bool araBound = false;
    juce::String araStatus;
    double inputDurationSeconds = 0.0;

    // Results and the stem preview.
    juce::File vocalsFile;
    bool stemsReady = false;
    bool cloneFullVocalsExists = false;
    juce::File cloneTestVocals;
    bool cloneTestVocalsExists = false;
    bool previewLoaded = false;
    bool previewPlaying = false;
    juce::File previewVocalsFile;
    double previewDurationSeconds = 0.0;
};
