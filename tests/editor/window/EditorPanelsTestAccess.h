/*
 * Gives the voice-clone and MIDI panel tests a narrow handle on one editor. It stores a reference,
 * exposes the panels' controls and flags by reference, and forwards each handler call unchanged. A
 * test usually stops the timer first, then sets a flag or hands in a file through the forwarders,
 * calls the matching update function, and reads the labels and buttons back. Nothing is copied or
 * cached, so every read shows the editor's current state, and the editor must outlive the
 * accessor.
 */
#pragma once

#include "editor/PluginEditor.h"

// Reaches what the voice-clone and MIDI panels keep private, for their tests.
struct EditorPanelsTestAccess
{
    // Binds to an existing editor without owning it; explicit keeps a bare editor from converting
    // into an accessor by accident.
    explicit EditorPanelsTestAccess (HalcyraAudioProcessorEditor& e) : editor (e) {}

    HalcyraAudioProcessorEditor& editor;

    // Tests tick the window themselves, so that no tick rewrites the status line between an action and the
    // look at what the action wrote.
    void stopTimer() { static_cast<juce::Timer&> (editor).stopTimer(); }
    // Runs one tick synchronously, the same work the timer would do, at the moment the test
    // chooses.
    void timerCallback() { editor.timerCallback(); }
    void handleLanguageClicked() { editor.handleLanguageClicked(); }

    // Each accessor returns the member itself through auto&, so a test that assigns to it changes
    // the editor's state directly, skipping whatever handler would normally make that change.
    auto& useEnglish() { return editor.useEnglish; }
    auto& autoCaptureArmed() { return editor.autoCaptureArmed; }
    auto& statusLabel() { return editor.statusLabel; }
    auto& overallProgress() { return editor.overallProgress; }

    auto& voiceCloneReferenceLabel() { return editor.voiceCloneReferenceLabel; }
    auto& voiceCloneStatusLabel() { return editor.voiceCloneStatusLabel; }
    auto& voiceRegisterBox() { return editor.voiceRegisterBox; }
    auto& voiceRegisterInfoLabel() { return editor.voiceRegisterInfoLabel; }
    auto& referenceButton() { return editor.referenceButton; }
    auto& consentToggle() { return editor.consentToggle; }
    auto& voiceCloneActionButton() { return editor.voiceCloneActionButton; }
    auto& voiceCloneDragButton() { return editor.voiceCloneDragButton; }
    auto& referenceChooser() { return editor.referenceChooser; }
    auto& voiceCloneReference() { return editor.voiceCloneReference; }
    auto& consentGiven() { return editor.consentGiven; }
    auto& voiceCloneTestHeard() { return editor.voiceCloneTestHeard; }
    auto& voiceCloneTestApproved() { return editor.voiceCloneTestApproved; }

    // Formatting helpers pass their arguments straight through, so tests can check the texts for
    // chosen values without driving the combo box.
    juce::String describeVoiceCloneOctaves (int octaves) { return editor.describeVoiceCloneOctaves (octaves); }
    juce::String describeAutomaticRegister (int semitones, double gap) { return editor.describeAutomaticRegister (semitones, gap); }
    void chooseVoiceCloneTarget() { editor.chooseVoiceCloneTarget(); }
    // Lets a test hand in a file directly instead of going through chooseVoiceCloneTarget.
    void handleVoiceCloneTargetChosen (const juce::File& file) { editor.handleVoiceCloneTargetChosen (file); }
    void handleVoiceCloneAction() { editor.handleVoiceCloneAction(); }
    // Tests call this after writing state through the accessors above, so the panel's controls
    // reflect that state before they are read.
    void updateVoiceCloneUi() { editor.updateVoiceCloneUi(); }

    auto& midiStatusLabel() { return editor.midiStatusLabel; }
    auto& midiProgress() { return editor.midiProgress; }
    auto& midiStartButton() { return editor.midiStartButton; }
    auto& drumsMidiButton() { return editor.drumsMidiButton; }
    auto& bassMidiButton() { return editor.bassMidiButton; }
    auto& melodyMidiButton() { return editor.melodyMidiButton; }
    auto& chordsMidiButton() { return editor.chordsMidiButton; }
    auto& fullMidiButton() { return editor.fullMidiButton; }
    void updateMidiUi() { editor.updateMidiUi(); }
};
