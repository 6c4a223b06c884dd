/*
 * Builds the plug-in window. The constructor decodes the embedded pictures, sets up every label,
 * button, slider and progress bar, and ties the gain, mute, solo and monitor controls to the
 * processor's parameters through attachments. It wires each click to a handler method of the
 * editor, applies the language, fills every panel once and only then starts the 10 Hz poll. Order
 * matters in three places: the look-and-feel is set before setSize, sendLookAndFeelChange runs
 * only after all children are added, and the update functions run only after the texts are set.
 * The destructor ends a MIDI audition, drops the file choosers and detaches the look-and-feel.
 */
#include "editor/PluginEditor.h"
#include "editor/EditorTextPairs.h"
#include "editor/EditorFonts.h"
#include "EditorImages.h"
#include "plugin/PluginProcessor.h"

namespace
{

// Short names for the three justifications that the configureLabel calls below pass.
constexpr auto left = juce::Justification::centredLeft;
constexpr auto right = juce::Justification::centredRight;
constexpr auto centre = juce::Justification::centred;

// The word the version line uses for the platform the plug-in runs on.
constexpr const char* platformWord()
{
   #if JUCE_MAC
    return "macOS";
   #elif JUCE_WINDOWS
    return "Windows";
   #else
    // Any platform that is neither macOS nor Windows reports Linux.
    return "Linux";
   #endif
}

// Gives a label the window's font, its justification and the default text colour, and lets the
// text shrink to 70 % of its width before it is cut. It overwrites textColourId, so a label that
// needs another colour must set it after this call, as titleLabel and the others below do.
void configureLabel (juce::Label& label, float fontHeight, juce::Justification justification)
{
    label.setFont (hlc::editorFont (fontHeight));
    label.setJustificationType (justification);
    label.setMinimumHorizontalScale (0.7f);
    label.setColour (juce::Label::textColourId, juce::Colour (0xFFE8EBF4));
}

// An embedded resource that cannot be decoded yields an invalid juce::Image rather than an error.
juce::Image loadEmbeddedImage (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

} // namespace

// These captions are the first texts of the buttons. chooseFileButton's caption is replaced below
// through uiText. fromUTF8 is needed for the umlauts because JUCE's plain const char* string
// constructor expects ASCII.
HalcyraAudioProcessorEditor::HalcyraAudioProcessorEditor (HalcyraAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      titleLabel ({}, "HALCYRA"),
      updateButton ("CHECK UPDATE"),
      languageButton ("EN"),
      chooseFileButton (juce::String::fromUTF8 ("DATEI AUSWÄHLEN")),
      openSourceButton (juce::String::fromUTF8 ("QUELLE ÖFFNEN")),
      clearButton ("LEEREN"),
      captureButton ("CAPTURE DAW"),
      refreshEngineButton ("ENGINE NEU LADEN"),
      playButton ("PLAY PREVIEW"),
      stopButton ("STOPP"),
      vocalsMuteButton ("STUMM"),
      vocalsSoloButton ("SOLO"),
      vocalsDragButton ("Fertige Vocals"),
      instrumentalMuteButton ("STUMM"),
      instrumentalSoloButton ("SOLO"),
      instrumentalDragButton ("Fertiges Instrumental"),
      referenceButton ("Referenz-Stimme"),
      consentToggle (juce::String::fromUTF8 ("Ich habe Rechte/Einwilligung für diese Referenz-Stimme")),
      voiceCloneActionButton ("12s TEST"),
      voiceCloneDragButton ("Fertiger Stimm-Clone"),
      midiStartButton ("MIDI EXTRACTION START"),
      drumsMidiButton ("DRUMS"),
      bassMidiButton ("BASS"),
      melodyMidiButton ("MELODIE"),
      chordsMidiButton ("AKKORDE"),
      fullMidiButton ("FULL MIDI")
{
    // A compile-time flag: the if constexpr branches below leave the capture button and the input
    // monitor out of the instrument build.
    constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;
    // The value tree state that every parameter attachment below binds to.
    auto& parameters = processorRef.valueTreeState;

    // Every child exists as a member already, so the resized() that setSize runs can place them all.
    setLookAndFeel (&pluginLookAndFeel);
    // The window can be resized with a corner handle, between 1240 x 780 and 1800 x 1200. The
    // first size of 1420 x 900 lies inside those limits.
    setResizable (true, true);
    setResizeLimits (1240, 780, 1800, 1200);
    setSize (1420, 900);

    // Each picture is decoded once for each window that opens.
    headerImage = loadEmbeddedImage (BinaryData::Halcyra_Round_Header_png, BinaryData::Halcyra_Round_Header_pngSize);
    featureHighQualityImage = loadEmbeddedImage (BinaryData::Feature_High_Quality_png, BinaryData::Feature_High_Quality_pngSize);
    featureFastEfficientImage = loadEmbeddedImage (BinaryData::Feature_Fast_Efficient_png, BinaryData::Feature_Fast_Efficient_pngSize);
    featureManyFormatsImage = loadEmbeddedImage (BinaryData::Feature_Many_Formats_png, BinaryData::Feature_Many_Formats_pngSize);
    featureEasyUseImage = loadEmbeddedImage (BinaryData::Feature_Easy_Use_png, BinaryData::Feature_Easy_Use_pngSize);

    // Header. The title is painted with a gradient; the label only keeps its place.
    configureLabel (titleLabel, 20.0f, left);
    // This colour must come after configureLabel, which would otherwise reset it to its own
    // default.
    titleLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::textColour());
    titleLabel.setVisible (false);

    // HLC_VERSION is joined to the literals at compile time, so it has to expand to a string
    // literal. An effect build on Windows shows "VST PLUGIN <version> | Windows | FX + CAPTURE".
    versionLabel.setText (juce::String ("VST PLUGIN " HLC_VERSION " | ") + platformWord() + " | "
                              + (instrument ? "FILE PROCESSOR" : "FX + CAPTURE"),
                          juce::dontSendNotification);
    configureLabel (versionLabel, 11.5f, left);
    versionLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::mutedColour());
    addAndMakeVisible (versionLabel);

    hostLabel.setText ("Host: " + processorRef.getHostDescription(), juce::dontSendNotification);
    configureLabel (hostLabel, 11.5f, right);
    hostLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::mutedColour());
    addAndMakeVisible (hostLabel);

    // useEnglish is still false at this point, so uiText returns the German text here.
    updateLabel.setText (uiText ("Update-Prüfung ausstehend", "Update check pending"), juce::dontSendNotification);
    configureLabel (updateLabel, 10.5f, right);
    updateLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::mutedColour());
    addAndMakeVisible (updateLabel);

    updateButton.onClick = [this] { handleUpdateClicked(); };
    addAndMakeVisible (updateButton);

    // The tooltip names both languages, so it never needs switching.
    languageButton.setTooltip ("Deutsch / English");
    languageButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::elevatedColour());
    languageButton.onClick = [this] { handleLanguageClicked(); };
    addAndMakeVisible (languageButton);

    // Workflow steps, then the waveform view with the drop hint above it.
    const std::pair<juce::Label*, const char*> steps[] = {
        { &step1Label, instrument ? "1   SONG LADEN" : "1   SONG / CAPTURE" },
        { &step2Label, "2   ANALYSE" },
        { &step3Label, "3   VORSCHAU" },
        { &step4Label, "4   STIMME AUSTAUSCHEN" },
        { &step5Label, "5   MIDI EXTRACTION" },
    };

    // The step texts are fixed. Only step 1 differs between the two builds.
    for (const auto& [label, text] : steps)
    {
        label->setText (text, juce::dontSendNotification);
        configureLabel (*label, 12.5f, left);
        addAndMakeVisible (*label);
    }

    // The waveform is added before the drop hint, so the hint, added later, sits above it in
    // z-order.
    addAndMakeVisible (waveformView);

    configureLabel (dropHintLabel, 16.5f, centre);
    dropHintLabel.setColour (juce::Label::textColourId, juce::Colour (0xDCF7FAFF));
    // A click on the hint reaches nothing: songs come through the choose button or a drop.
    dropHintLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (dropHintLabel);

    // Source row.
    chooseFileButton.setButtonText (uiText ("DATEI AUSWÄHLEN", "CHOOSE FILE"));
    chooseFileButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
    // The capture button is wired in both builds, but the instrument build never adds it as a
    // child.
    chooseFileButton.onClick = [this] { chooseSourceFile(); };
    openSourceButton.onClick = [this] { handleOpenSourceClicked(); };
    clearButton.onClick = [this] { handleClearClicked(); };
    captureButton.onClick = [this] { handleCaptureClicked(); };
    addAndMakeVisible (chooseFileButton);
    addAndMakeVisible (openSourceButton);
    addAndMakeVisible (clearButton);

    if constexpr (instrument)
        captureButton.setVisible (false);
    else
        addAndMakeVisible (captureButton);

    // A window opened during a capture finishes it as its own; a window opened with nothing to work on waits
    // for the host's audio and captures it.
    if constexpr (! instrument)
    {
        const bool capturing = processorRef.captureWriter.isCapturing();
        autoCaptureStarted = capturing;
        // Auto-capture arms only when all of these hold: the window is not bound to ARA, no
        // capture is running, there is no source file, no extraction input file exists on disk and
        // the engine is idle. A window reopened after an extraction whose input file is still on
        // disk therefore stays unarmed.
        autoCaptureArmed = ! processorRef.isBoundToARA() && ! capturing && ! processorRef.hasSourceFile()
                           && ! processorRef.getExtractionInputFile().existsAsFile()
                           && ! processorRef.engineBridge.isBusy();

        if (autoCaptureArmed)
            statusLabel.setText (uiText ("DAW-Audio bereit: Wiedergabe starten, dann stoppen. SCNet startet automatisch.",
                                         "DAW audio ready: play the track, then stop. SCNet starts automatically."),
                                 juce::dontSendNotification);
    }

    refreshEngineButton.onClick = [this] { handleRefreshEngineClicked(); };
    addAndMakeVisible (refreshEngineButton);
    // The bar keeps a reference to overallProgress and shows whatever value was last written
    // there.
    overallProgressBar.setPercentageDisplay (true);
    addAndMakeVisible (overallProgressBar);

    configureLabel (statusLabel, 13.5f, left);
    configureLabel (backendLabel, 9.8f, left);
    backendLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF969CB4));
    configureLabel (sourceLabel, 11.5f, left);
    sourceLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFA3B3CD));
    configureLabel (bpmLabel, 11.5f, left);
    bpmLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF9BD3FF));
    configureLabel (telemetryLabel, 10.0f, left);
    telemetryLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF96CAE2));
    configureLabel (midiStatusLabel, 10.2f, left);
    // The MIDI status line may shrink further, to 55 %, before its text is cut.
    midiStatusLabel.setMinimumHorizontalScale (0.55f);
    midiStatusLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF9BD3FF));

    for (auto* label : { &statusLabel, &backendLabel, &sourceLabel, &bpmLabel, &telemetryLabel, &midiStatusLabel })
        addAndMakeVisible (*label);

    // MIDI panel.
    midiProgressBar.setPercentageDisplay (true);
    addAndMakeVisible (midiProgressBar);
    midiStartButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
    midiStartButton.onClick = [this] { handleMidiStartClicked(); };
    addAndMakeVisible (midiStartButton);

    // Each lambda captures the processor's bridge by reference and reads the artifacts only when
    // it is called. A button therefore always gets the current file, never the one that existed at
    // construction.
    auto& midi = processorRef.midiExtractionBridge;
    wireMidiButton (drumsMidiButton, [&midi] { return midi.getArtifacts().drumsMidiFile; });
    wireMidiButton (bassMidiButton, [&midi] { return midi.getArtifacts().bassMidiFile; });
    wireMidiButton (melodyMidiButton, [&midi] { return midi.getArtifacts().vocalMelodyMidiFile; });
    wireMidiButton (chordsMidiButton, [&midi] { return midi.getArtifacts().chordsMidiFile; });
    wireMidiButton (fullMidiButton, [&midi] { return midi.getArtifacts().completeMidiFile; });

    {
        // This order must match hlc::midiButtonTooltips (drums, bass, melody, chords, full),
        // because index i pairs each button with its tooltip. Reorder both together.
        StemDragButton* midiButtons[] = { &drumsMidiButton, &bassMidiButton, &melodyMidiButton, &chordsMidiButton, &fullMidiButton };

        for (size_t i = 0; i < std::size (midiButtons); ++i)
            midiButtons[i]->setTooltip (uiText (hlc::midiButtonTooltips[i].german, hlc::midiButtonTooltips[i].english));
    }

    // Input monitor: set up in both builds, shown only where there is live input to monitor.
    monitorGainSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    monitorGainSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 22);
    monitorGainSlider.setTextValueSuffix (" dB");
    // The parameter ID must match one in the processor's parameter layout. The attachment is made
    // in both builds.
    monitorGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, "monitorGainDb", monitorGainSlider);
    monitorLabel.setText ("EINGANGSMONITOR", juce::dontSendNotification);
    configureLabel (monitorLabel, 10.5f, centre);

    // In the instrument build the slider stays attached to its parameter but is never added to the
    // window.
    if constexpr (! instrument)
    {
        addAndMakeVisible (monitorGainSlider);
        addAndMakeVisible (monitorLabel);
    }

    // Result panel.
    resultTitleLabel.setText ("ERGEBNIS & VORSCHAU", juce::dontSendNotification);
    configureLabel (resultTitleLabel, 12.5f, left);
    addAndMakeVisible (resultTitleLabel);
    configureLabel (previewTimeLabel, 10.5f, right);
    previewTimeLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFAEB3C4));
    addAndMakeVisible (previewTimeLabel);
    resultLabel.setText (uiText ("Noch keine extrahierten Stems", "No extracted stems yet"), juce::dontSendNotification);
    configureLabel (resultLabel, 10.5f, left);
    resultLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFA0A8C0));
    addAndMakeVisible (resultLabel);

    playButton.onClick = [this] { handlePlayClicked(); };
    playButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
    addAndMakeVisible (playButton);
    stopButton.onClick = [this] { handleStopClicked(); };
    addAndMakeVisible (stopButton);

    // A range of 0 to 1 in steps of 0.01 gives the slider 101 possible positions.
    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setRange (0.0, 1.0, 0.01);
    positionSlider.onValueChange = [this] { handlePositionChanged(); };
    addAndMakeVisible (positionSlider);

    // The two stem rows.
    struct StemRow
    {
        // A row holds references, so the loop below sets up the editor's own members, and its
        // make_unique assignments land in the editor's attachment pointers.
        juce::Label& label;
        juce::Slider& gain;
        juce::TextButton& mute;
        juce::TextButton& solo;
        StemDragButton& drag;
        const char* gainId;
        const char* muteId;
        const char* soloId;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& gainAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& muteAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& soloAttachment;
        // Called whenever a drag or a click needs the stem file, so it reflects the stem's current
        // location.
        std::function<juce::File()> file;
    };

    StemRow rows[] = {
        { vocalsLabel, vocalsGainSlider, vocalsMuteButton, vocalsSoloButton, vocalsDragButton,
          "vocalPreviewGainDb", "vocalMute", "vocalSolo", vocalsGainAttachment, vocalsMuteAttachment, vocalsSoloAttachment,
          [this] { return getVocalsStemFile(); } },
        { instrumentalLabel, instrumentalGainSlider, instrumentalMuteButton, instrumentalSoloButton, instrumentalDragButton,
          "instrumentalPreviewGainDb", "instrumentalMute", "instrumentalSolo", instrumentalGainAttachment,
          instrumentalMuteAttachment, instrumentalSoloAttachment, [this] { return getInstrumentalStemFile(); } },
    };

    vocalsLabel.setText ("VOCALS", juce::dontSendNotification);
    instrumentalLabel.setText ("INSTRUMENTAL", juce::dontSendNotification);

    // Each row's IDs must name existing parameters, and both rows get the same setup.
    for (auto& row : rows)
    {
        configureLabel (row.label, 11.5f, left);
        addAndMakeVisible (row.label);

        row.gain.setSliderStyle (juce::Slider::LinearHorizontal);
        row.gain.setTextBoxStyle (juce::Slider::TextBoxRight, false, 68, 22);
        row.gain.setTextValueSuffix (" dB");
        row.gainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, row.gainId, row.gain);
        addAndMakeVisible (row.gain);

        // Without toggling on click, a press would not change the button's state, and the
        // attachment would never write the boolean parameter.
        row.mute.setClickingTogglesState (true);
        row.solo.setClickingTogglesState (true);
        row.muteAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, row.muteId, row.mute);
        row.soloAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, row.soloId, row.solo);
        addAndMakeVisible (row.mute);
        addAndMakeVisible (row.solo);

        // Both the drag provider and the click handler take their own copy of the std::function.
        // rows is a local array that is gone once the constructor returns.
        row.drag.fileProvider = row.file;
        row.drag.onClick = [this, file = row.file] { revealStemFile (file()); };
        row.drag.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
        addAndMakeVisible (row.drag);
    }

    // Voice clone.
    voiceCloneTitleLabel.setText ("VOICE CLONE", juce::dontSendNotification);
    configureLabel (voiceCloneTitleLabel, 11.5f, left);
    voiceCloneTitleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFF27CD6));
    configureLabel (voiceCloneReferenceLabel, 10.5f, left);
    voiceCloneReferenceLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFAEB8CD));
    configureLabel (voiceCloneStatusLabel, 10.2f, left);
    voiceCloneStatusLabel.setMinimumHorizontalScale (0.55f);
    voiceCloneStatusLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF96CAE2));
    voiceRegisterLabel.setText ("STIMMLAGE", juce::dontSendNotification);
    configureLabel (voiceRegisterLabel, 10.2f, left);
    voiceRegisterLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFCED6E8));

    for (auto* label : { &voiceCloneTitleLabel, &voiceCloneReferenceLabel, &voiceCloneStatusLabel, &voiceRegisterLabel })
        addAndMakeVisible (*label);

    voiceRegisterBox.onChange = [this] { handleVoiceRegisterChanged(); };
    addAndMakeVisible (voiceRegisterBox);

    configureLabel (voiceRegisterInfoLabel, 9.8f, left);
    voiceRegisterInfoLabel.setMinimumHorizontalScale (0.45f);
    voiceRegisterInfoLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF9FD9E4));
    addAndMakeVisible (voiceRegisterInfoLabel);

    referenceButton.onClick = [this] { chooseVoiceCloneTarget(); };
    addAndMakeVisible (referenceButton);
    consentToggle.onClick = [this] { handleConsentClicked(); };
    addAndMakeVisible (consentToggle);
    voiceCloneActionButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
    voiceCloneActionButton.onClick = [this] { handleVoiceCloneAction(); };
    addAndMakeVisible (voiceCloneActionButton);
    // The drag button asks for the cloned vocals file at the moment a drag starts.
    voiceCloneDragButton.fileProvider = [this] { return getVoiceCloneFullVocalsFile(); };
    voiceCloneDragButton.onClick = [this] { handleVoiceCloneDragClicked(); };
    voiceCloneDragButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
    addAndMakeVisible (voiceCloneDragButton);

    // Sliders and boxes build their text fields while they have no parent yet, from the default colours;
    // telling every child about the window's look-and-feel once they are all in place gives them the theme.
    sendLookAndFeelChange();

    // It comes after every child has its first text and tooltip, so any text it sets replaces
    // those.
    applyLanguage();

    // These fill every panel once so the window is complete before the first timer tick, which
    // comes about 100 ms later.
    updateSourceUi();
    updateStageState();
    updatePreviewUi();
    updateTelemetryUi();

    // Every opening checks, as a user would expect from a freshly opened window.
    processorRef.checkForUpdates (true);
    // Ten ticks a second, one every 100 ms. The timer starts last, once every child and attachment
    // exists.
    startTimerHz (10);
}

HalcyraAudioProcessorEditor::~HalcyraAudioProcessorEditor()
{
    // A MIDI audition belongs to the window; the stem preview keeps playing for the host.
    processorRef.stopMidiPreview();
    sourceChooser.reset();
    referenceChooser.reset();
    // The look-and-feel must be detached before the pluginLookAndFeel member is destroyed. JUCE
    // asserts when a LookAndFeel is deleted while a component still uses it.
    setLookAndFeel (nullptr);
}
