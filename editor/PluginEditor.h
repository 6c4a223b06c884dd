/*
 * Declares the plug-in editor: a resizable AudioProcessorEditor that also accepts dropped files
 * and drives itself from a private timer. Its methods are grouped by the source file that defines
 * them: painting, layout, song input, the timer and its polled state, texts, actions, voice clone
 * and MIDI. Three test access structs are friends so tests can reach the private members. The
 * members hold the child components, the parameter attachments, the two file choosers and the
 * window's own flags for language, consent and the voice-clone test.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/AnalysisWaveformComponent.h"
#include "editor/PluginLookAndFeel.h"
#include "editor/StemDragButton.h"
#include "editor/SystemActivityMonitor.h"

#include <functional>
#include <memory>
#include <utility>

// A forward declaration is enough, because the editor stores only a reference to the processor.
class HalcyraAudioProcessor;

namespace hlc
{
// Both structs appear only as const references in declarations here. A file that calls those
// methods needs their full definitions.
struct BpmAnalysisSnapshot;
struct PluginUpdateState;
} // namespace hlc

/*  The plug-in window. It polls the processor on a 10 Hz timer and never gets called back; jobs, previews and
    captures belong to the processor and outlive the window. One class, defined across several files by
    concern (see the groups below); the member order is the construction order and matters.
*/
class HalcyraAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          public juce::FileDragAndDropTarget,
                                          private juce::Timer
{
public:
    explicit HalcyraAudioProcessorEditor (HalcyraAudioProcessor& processorToEdit);
    ~HalcyraAudioProcessorEditor() override;

    // PluginEditorPaint.cpp
    void paint (juce::Graphics& g) override;
    // PluginEditorLayout.cpp
    void resized() override;

    // PluginEditorSongInput.cpp
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Static, so a file can be judged without a window.
    static bool isSupportedAudioFile (const juce::File& file);

private:
    friend struct EditorTestAccess;
    friend struct EditorPanelsTestAccess;
    friend struct EditorBehaviourTestAccess;

    // PluginEditorTimer.cpp
    void timerCallback() override;
    void updateSourceUi();
    void updateStageState();
    void updatePreviewUi();
    void updateTelemetryUi();
    void updateUpdateUi();
    static juce::String formatTime (double seconds);
    static juce::String formatMetric (double value, const juce::String& suffix, int decimals);
    // What one tick polls (EditorPolledState.h) and the lines chosen from it.
    struct PolledState;
    PolledState pollState() const;
    juce::String chooseStatusText (const PolledState& polled) const;
    std::pair<juce::String, juce::Colour> chooseResultLine (const PolledState& polled) const;
    std::pair<juce::String, juce::Colour> composeTempoLine (bool inputExists, const hlc::BpmAnalysisSnapshot& tempo) const;
    juce::String composeTelemetryLine (const hlc::SystemActivitySnapshot& activity, const juce::String& gpuName,
                                       bool engineBusy, double secondsSinceEngineOutput) const;
    void showUpdateState (const hlc::PluginUpdateState& state);
    // Takes both times as milliseconds, so it can be checked with chosen numbers without a running
    // clock.
    static bool isCaptureSilent (juce::uint32 nowMs, juce::uint32 lastBlockMs);

    // PluginEditorTexts.cpp
    juce::String uiText (const char* german, const char* english) const;
    void setStatus (const juce::String& text);
    void applyLanguage();
    void handleLanguageClicked();

    // PluginEditorActions.cpp
    bool startAutomaticExtraction();
    void syncWaveformToActiveInput();
    void finishDawCapture();
    void handleUpdateClicked();
    void handleOpenSourceClicked();
    void handleClearClicked();
    void handleCaptureClicked();
    void handleRefreshEngineClicked();
    void handlePlayClicked();
    void handleStopClicked();
    void handlePositionChanged();
    juce::File getVocalsStemFile() const;
    juce::File getInstrumentalStemFile() const;
    void revealStemFile (const juce::File& file);

    // PluginEditorSongInput.cpp
    void loadSourceFile (const juce::File& file);
    void chooseSourceFile();
    // Static and given a SafePointer, because the chooser's callback may run after the window is
    // gone, and the pointer then reads null.
    static void finishSourceChoice (juce::Component::SafePointer<HalcyraAudioProcessorEditor> editor, const juce::File& chosen);

    // PluginEditorVoiceClone.cpp
    bool isVoiceCloneAutoOctave() const;
    int getSelectedVoiceCloneOctaves() const;
    juce::String describeVoiceCloneOctaves (int octaves) const;
    void resetVoiceCloneTestForRegisterChange();
    void updateVoiceCloneOctaveInfo();
    void chooseVoiceCloneTarget();
    void handleVoiceCloneTargetChosen (const juce::File& chosen);
    juce::String describeAutomaticRegister (int appliedSemitones, double registerGapSemitones) const;
    void handleVoiceCloneAction();
    void updateVoiceCloneUi();
    void handleVoiceRegisterChanged();
    void handleConsentClicked();
    juce::File getVoiceCloneFullVocalsFile() const;
    void handleVoiceCloneDragClicked();

    // PluginEditorMidi.cpp
    void updateMidiUi();
    void handleMidiStartClicked();
    // Keeps the provider with the button, so the file is looked up at click or drag time.
    void wireMidiButton (StemDragButton& button, std::function<juce::File()> fileForButton);
    void handleMidiButtonClicked (StemDragButton& button, const std::function<juce::File()>& fileForButton);

    // Members in construction order (PluginEditor.cpp sets them up).
    HalcyraAudioProcessor& processorRef;
    // Declared before every child, so it is destroyed after all of them and outlives every
    // component that draws with it.
    PluginLookAndFeel pluginLookAndFeel;

    juce::Image headerImage;
    juce::Image featureHighQualityImage;
    juce::Image featureFastEfficientImage;
    juce::Image featureManyFormatsImage;
    juce::Image featureEasyUseImage;

    hlc::AnalysisWaveformComponent waveformView;
    hlc::SystemActivityMonitor activityMonitor;

    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::Label hostLabel;
    juce::Label updateLabel;
    juce::TextButton updateButton;
    juce::TextButton languageButton;
    juce::Label backendLabel;
    juce::Label statusLabel;
    juce::Label sourceLabel;
    juce::Label bpmLabel;
    juce::Label telemetryLabel;
    juce::Label dropHintLabel;
    juce::Label step1Label;
    juce::Label step2Label;
    juce::Label step3Label;
    juce::Label step4Label;
    juce::Label step5Label;

    juce::TextButton chooseFileButton;
    juce::TextButton openSourceButton;
    juce::TextButton clearButton;
    juce::TextButton captureButton;
    juce::TextButton refreshEngineButton;

    // Declared before the bar, because the bar is built with a reference to this value and reads
    // it whenever it repaints.
    double overallProgress = 0.0;
    juce::ProgressBar overallProgressBar { overallProgress };

    juce::Slider monitorGainSlider;
    juce::Label monitorLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> monitorGainAttachment;

    juce::Label resultTitleLabel;
    juce::Label previewTimeLabel;
    juce::Label resultLabel;
    juce::TextButton playButton;
    juce::TextButton stopButton;
    juce::Slider positionSlider;
    bool updatingPositionSlider = false;
    bool previewAutoLoadAttempted = false;
    bool autoCaptureArmed = false;
    bool autoCaptureStarted = false;
    juce::String captureMessage;

    juce::Label vocalsLabel;
    juce::Slider vocalsGainSlider;
    juce::TextButton vocalsMuteButton;
    juce::TextButton vocalsSoloButton;
    StemDragButton vocalsDragButton;

    juce::Label instrumentalLabel;
    juce::Slider instrumentalGainSlider;
    juce::TextButton instrumentalMuteButton;
    juce::TextButton instrumentalSoloButton;
    StemDragButton instrumentalDragButton;

    juce::Label voiceCloneTitleLabel;
    juce::Label voiceCloneReferenceLabel;
    juce::Label voiceCloneStatusLabel;
    juce::Label voiceRegisterLabel;
    juce::ComboBox voiceRegisterBox;
    juce::Label voiceRegisterInfoLabel;
    juce::TextButton referenceButton;
    juce::ToggleButton consentToggle;
    juce::TextButton voiceCloneActionButton;
    StemDragButton voiceCloneDragButton;

    juce::Label midiStatusLabel;
    // Same rule as overallProgress: this value must exist before midiProgressBar, which holds a
    // reference to it.
    double midiProgress = 0.0;
    juce::ProgressBar midiProgressBar { midiProgress };
    juce::TextButton midiStartButton;
    StemDragButton drumsMidiButton;
    StemDragButton bassMidiButton;
    StemDragButton melodyMidiButton;
    StemDragButton chordsMidiButton;
    StemDragButton fullMidiButton;

    // Declared after the sliders and buttons, so members are destroyed in reverse order and each
    // attachment goes while its control still exists to be detached.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> vocalsGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> instrumentalGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> vocalsMuteAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> instrumentalMuteAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> vocalsSoloAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> instrumentalSoloAttachment;

    std::unique_ptr<juce::FileChooser> sourceChooser;
    std::unique_ptr<juce::FileChooser> referenceChooser;

    juce::File voiceCloneReference;
    bool consentGiven = false;
    bool voiceCloneTestHeard = false;
    bool voiceCloneTestApproved = false;
    juce::File waveformSourceFile;
    bool fileDragHighlight = false;
    // Defaults to false, so a new window starts in German.
    bool useEnglish = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraAudioProcessorEditor)
};
