/*
 * Exposes the whole editor window to tests through a stored reference to a live editor. There is
 * one accessor for each private member and one forwarder for each private function the tests use.
 * Member accessors hand back references, so a test can both inspect a control and set state such
 * as flags or files before calling a handler or an update function. Forwarders call straight
 * through with no logic of their own. A test builds the struct around an editor it already owns
 * and must not keep it past that editor's lifetime.
 */
#pragma once

#include "editor/PluginEditor.h"

// Reaches the window's private members and handlers for tests, without making them public. One accessor per
// member and per private function, named like it: EditorTestAccess (editor).statusLabel().
struct EditorTestAccess
{
    // Holds the editor by reference only; constructing the accessor changes nothing in the window.
    explicit EditorTestAccess (HalcyraAudioProcessorEditor& e) : editor (e) {}

    // Public, so a test holding only the accessor can still use the editor's public interface.
    HalcyraAudioProcessorEditor& editor;

    // auto& deduces each member's declared type, so the accessors need no edits when a control's
    // type changes, and a write through one goes to the live editor.
    auto& processorRef() { return editor.processorRef; }
    auto& pluginLookAndFeel() { return editor.pluginLookAndFeel; }
    auto& headerImage() { return editor.headerImage; }
    auto& featureHighQualityImage() { return editor.featureHighQualityImage; }
    auto& featureFastEfficientImage() { return editor.featureFastEfficientImage; }
    auto& featureManyFormatsImage() { return editor.featureManyFormatsImage; }
    auto& featureEasyUseImage() { return editor.featureEasyUseImage; }
    // Display components are returned as the editor's own instances, so a test queries or renders
    // exactly what the window shows.
    auto& waveformView() { return editor.waveformView; }
    auto& activityMonitor() { return editor.activityMonitor; }
    auto& titleLabel() { return editor.titleLabel; }
    auto& versionLabel() { return editor.versionLabel; }
    auto& hostLabel() { return editor.hostLabel; }
    auto& updateLabel() { return editor.updateLabel; }
    auto& updateButton() { return editor.updateButton; }
    auto& languageButton() { return editor.languageButton; }
    auto& backendLabel() { return editor.backendLabel; }
    auto& statusLabel() { return editor.statusLabel; }
    auto& sourceLabel() { return editor.sourceLabel; }
    auto& bpmLabel() { return editor.bpmLabel; }
    auto& telemetryLabel() { return editor.telemetryLabel; }
    auto& dropHintLabel() { return editor.dropHintLabel; }
    auto& step1Label() { return editor.step1Label; }
    auto& step2Label() { return editor.step2Label; }
    auto& step3Label() { return editor.step3Label; }
    auto& step4Label() { return editor.step4Label; }
    auto& step5Label() { return editor.step5Label; }
    auto& chooseFileButton() { return editor.chooseFileButton; }
    auto& openSourceButton() { return editor.openSourceButton; }
    auto& clearButton() { return editor.clearButton; }
    auto& captureButton() { return editor.captureButton; }
    auto& refreshEngineButton() { return editor.refreshEngineButton; }
    auto& overallProgress() { return editor.overallProgress; }
    auto& overallProgressBar() { return editor.overallProgressBar; }
    auto& monitorGainSlider() { return editor.monitorGainSlider; }
    auto& monitorLabel() { return editor.monitorLabel; }
    auto& monitorGainAttachment() { return editor.monitorGainAttachment; }
    auto& resultTitleLabel() { return editor.resultTitleLabel; }
    auto& previewTimeLabel() { return editor.previewTimeLabel; }
    auto& resultLabel() { return editor.resultLabel; }
    auto& playButton() { return editor.playButton; }
    auto& stopButton() { return editor.stopButton; }
    auto& positionSlider() { return editor.positionSlider; }
    // Internal flags are exposed alongside the controls, so a test can put the window into a state
    // such as an already tried preview load or an armed capture, which would otherwise take a real
    // run to reach.
    auto& updatingPositionSlider() { return editor.updatingPositionSlider; }
    auto& previewAutoLoadAttempted() { return editor.previewAutoLoadAttempted; }
    auto& autoCaptureArmed() { return editor.autoCaptureArmed; }
    auto& autoCaptureStarted() { return editor.autoCaptureStarted; }
    auto& captureMessage() { return editor.captureMessage; }
    auto& vocalsLabel() { return editor.vocalsLabel; }
    auto& vocalsGainSlider() { return editor.vocalsGainSlider; }
    auto& vocalsMuteButton() { return editor.vocalsMuteButton; }
    auto& vocalsSoloButton() { return editor.vocalsSoloButton; }
    auto& vocalsDragButton() { return editor.vocalsDragButton; }
    auto& instrumentalLabel() { return editor.instrumentalLabel; }
    auto& instrumentalGainSlider() { return editor.instrumentalGainSlider; }
    auto& instrumentalMuteButton() { return editor.instrumentalMuteButton; }
    auto& instrumentalSoloButton() { return editor.instrumentalSoloButton; }
    auto& instrumentalDragButton() { return editor.instrumentalDragButton; }
    auto& voiceCloneTitleLabel() { return editor.voiceCloneTitleLabel; }
    auto& voiceCloneReferenceLabel() { return editor.voiceCloneReferenceLabel; }
    auto& voiceCloneStatusLabel() { return editor.voiceCloneStatusLabel; }
    auto& voiceRegisterLabel() { return editor.voiceRegisterLabel; }
    auto& voiceRegisterBox() { return editor.voiceRegisterBox; }
    auto& voiceRegisterInfoLabel() { return editor.voiceRegisterInfoLabel; }
    auto& referenceButton() { return editor.referenceButton; }
    auto& consentToggle() { return editor.consentToggle; }
    auto& voiceCloneActionButton() { return editor.voiceCloneActionButton; }
    auto& voiceCloneDragButton() { return editor.voiceCloneDragButton; }
    auto& midiStatusLabel() { return editor.midiStatusLabel; }
    auto& midiProgress() { return editor.midiProgress; }
    auto& midiProgressBar() { return editor.midiProgressBar; }
    auto& midiStartButton() { return editor.midiStartButton; }
    auto& drumsMidiButton() { return editor.drumsMidiButton; }
    auto& bassMidiButton() { return editor.bassMidiButton; }
    auto& melodyMidiButton() { return editor.melodyMidiButton; }
    auto& chordsMidiButton() { return editor.chordsMidiButton; }
    auto& fullMidiButton() { return editor.fullMidiButton; }
    auto& vocalsGainAttachment() { return editor.vocalsGainAttachment; }
    auto& instrumentalGainAttachment() { return editor.instrumentalGainAttachment; }
    auto& vocalsMuteAttachment() { return editor.vocalsMuteAttachment; }
    auto& instrumentalMuteAttachment() { return editor.instrumentalMuteAttachment; }
    auto& vocalsSoloAttachment() { return editor.vocalsSoloAttachment; }
    auto& instrumentalSoloAttachment() { return editor.instrumentalSoloAttachment; }
    // Returned by reference like every other member, so a test sees the same chooser object that a
    // handler would use.
    auto& sourceChooser() { return editor.sourceChooser; }
    auto& referenceChooser() { return editor.referenceChooser; }
    auto& voiceCloneReference() { return editor.voiceCloneReference; }
    auto& consentGiven() { return editor.consentGiven; }
    auto& voiceCloneTestHeard() { return editor.voiceCloneTestHeard; }
    auto& voiceCloneTestApproved() { return editor.voiceCloneTestApproved; }
    // A test can read these after a handler runs, or set them before calling one.
    auto& waveformSourceFile() { return editor.waveformSourceFile; }
    auto& fileDragHighlight() { return editor.fileDragHighlight; }
    auto& useEnglish() { return editor.useEnglish; }

    // In each void forwarder, return editor.f(); is legal for a void call and keeps every
    // forwarder one uniform line.
    void timerCallback() { return editor.timerCallback(); }
    void updateSourceUi() { return editor.updateSourceUi(); }
    void updateStageState() { return editor.updateStageState(); }
    void updatePreviewUi() { return editor.updatePreviewUi(); }
    void updateTelemetryUi() { return editor.updateTelemetryUi(); }
    void updateUpdateUi() { return editor.updateUpdateUi(); }
    // formatTime and formatMetric are static on the editor, so these two forwarders are static as
    // well: EditorTestAccess::formatTime (x) works without constructing any window.
    static juce::String formatTime (double seconds) { return HalcyraAudioProcessorEditor::formatTime (seconds); }
    static juce::String formatMetric (double value, const juce::String& suffix, int decimals) { return HalcyraAudioProcessorEditor::formatMetric (value, suffix, decimals); }
    // Both strings go through unchanged; the choice between them is made by the editor.
    juce::String uiText (const char* german, const char* english) { return editor.uiText (german, english); }
    void setStatus (const juce::String& text) { return editor.setStatus (text); }
    void applyLanguage() { return editor.applyLanguage(); }
    void handleLanguageClicked() { return editor.handleLanguageClicked(); }
    // Returns the editor's bool result unchanged, so a test can assert whether an automatic
    // extraction was started.
    bool startAutomaticExtraction() { return editor.startAutomaticExtraction(); }
    void syncWaveformToActiveInput() { return editor.syncWaveformToActiveInput(); }
    void finishDawCapture() { return editor.finishDawCapture(); }
    void handleUpdateClicked() { return editor.handleUpdateClicked(); }
    void handleOpenSourceClicked() { return editor.handleOpenSourceClicked(); }
    void handleClearClicked() { return editor.handleClearClicked(); }
    void handleCaptureClicked() { return editor.handleCaptureClicked(); }
    void handleRefreshEngineClicked() { return editor.handleRefreshEngineClicked(); }
    void handlePlayClicked() { return editor.handlePlayClicked(); }
    void handleStopClicked() { return editor.handleStopClicked(); }
    void handlePositionChanged() { return editor.handlePositionChanged(); }
    // Each call returns the file the editor works out at that moment; nothing is cached here, so
    // the result follows any change to the editor's state.
    juce::File getVocalsStemFile() { return editor.getVocalsStemFile(); }
    juce::File getInstrumentalStemFile() { return editor.getInstrumentalStemFile(); }
    void revealStemFile (const juce::File& file) { return editor.revealStemFile (file); }
    // loadSourceFile takes a file directly, so a test can load one without going through
    // chooseSourceFile.
    void loadSourceFile (const juce::File& file) { return editor.loadSourceFile (file); }
    void chooseSourceFile() { return editor.chooseSourceFile(); }
    // The register helpers are forwarded one by one, so a test can check the selection queries and
    // the texts they lead to separately from the handlers that change the selection.
    bool isVoiceCloneAutoOctave() { return editor.isVoiceCloneAutoOctave(); }
    int getSelectedVoiceCloneOctaves() { return editor.getSelectedVoiceCloneOctaves(); }
    juce::String describeVoiceCloneOctaves (int octaves) { return editor.describeVoiceCloneOctaves (octaves); }
    void resetVoiceCloneTestForRegisterChange() { return editor.resetVoiceCloneTestForRegisterChange(); }
    void updateVoiceCloneOctaveInfo() { return editor.updateVoiceCloneOctaveInfo(); }
    void chooseVoiceCloneTarget() { return editor.chooseVoiceCloneTarget(); }
    void handleVoiceCloneAction() { return editor.handleVoiceCloneAction(); }
    void updateVoiceCloneUi() { return editor.updateVoiceCloneUi(); }
    void handleVoiceRegisterChanged() { return editor.handleVoiceRegisterChanged(); }
    void handleConsentClicked() { return editor.handleConsentClicked(); }
    juce::File getVoiceCloneFullVocalsFile() { return editor.getVoiceCloneFullVocalsFile(); }
    void handleVoiceCloneDragClicked() { return editor.handleVoiceCloneDragClicked(); }
    void updateMidiUi() { return editor.updateMidiUi(); }
    void handleMidiStartClicked() { return editor.handleMidiStartClicked(); }
    // wireMidiButton takes the file callback by value and passes that copy on, so a lambda built
    // in the test may be a temporary. handleMidiButtonClicked passes its borrowed reference
    // straight on, so whether the callback is kept is up to the editor.
    void wireMidiButton (StemDragButton& button, std::function<juce::File()> fileForButton) { return editor.wireMidiButton (button, fileForButton); }
    void handleMidiButtonClicked (StemDragButton& button, const std::function<juce::File()>& fileForButton) { return editor.handleMidiButtonClicked (button, fileForButton); }
};
