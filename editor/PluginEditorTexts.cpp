/*
 * Supplies the editor's German and English wording. uiText picks one of two literals by
 * useEnglish, and setStatus writes the status line. A click on the language button flips
 * useEnglish, passes it to the voice clone bridge and then calls applyLanguage. applyLanguage
 * rewrites the fixed labels, button texts, register-box items and MIDI tooltips in the chosen
 * language. It then reruns the view refreshers, so texts that depend on current state switch
 * language at once rather than on the next timer tick.
 */
#include "editor/PluginEditor.h"
#include "editor/EditorTextPairs.h"
#include "plugin/PluginProcessor.h"

// Only the literal chosen by useEnglish is decoded. UTF-8 decoding keeps the umlauts in the German
// texts intact.
juce::String HalcyraAudioProcessorEditor::uiText (const char* german, const char* english) const
{
    return juce::String::fromUTF8 (useEnglish ? english : german);
}

// The timer writes the status line again on every tick, so text set here lasts only until the next
// poll.
void HalcyraAudioProcessorEditor::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

// useEnglish must flip before applyLanguage runs, because every uiText call inside it reads the
// flag. repaint lets painted parts that are not labels pick up the change.
void HalcyraAudioProcessorEditor::handleLanguageClicked()
{
    useEnglish = ! useEnglish;
    processorRef.voiceCloneBridge.setDisplayLanguage (useEnglish);
    applyLanguage();
    repaint();
}

void HalcyraAudioProcessorEditor::applyLanguage()
{
    // The bridge words a running job's texts itself; a new window always starts it in German again.
    processorRef.voiceCloneBridge.setDisplayLanguage (useEnglish);

    // The button names the language the next click switches to.
    languageButton.setButtonText (useEnglish ? "DE" : "EN");

    // Labels are set without notification, so their listeners do not take a language switch for a
    // user edit.
    const auto setLabel = [] (juce::Label& label, const juce::String& text) { label.setText (text, juce::dontSendNotification); };

    // isInstrumentBuild is a compile-time constant. Instrument builds name the step after loading
    // a song only, with no capture.
    setLabel (step1Label, HalcyraAudioProcessor::isInstrumentBuild ? uiText ("1   SONG LADEN", "1   LOAD SONG")
                                                                   : uiText ("1   SONG / CAPTURE", "1   SONG / CAPTURE"));
    setLabel (step2Label, uiText ("2   ANALYSE", "2   ANALYSIS"));
    setLabel (step3Label, uiText ("3   VORSCHAU", "3   PREVIEW"));
    setLabel (step4Label, uiText ("4   STIMME AUSTAUSCHEN", "4   VOICE CLONE"));
    setLabel (step5Label, uiText ("5   MIDI EXTRACTION", "5   MIDI EXTRACTION"));

    setLabel (dropHintLabel, uiText ("Ziehe eine Audiodatei hierher\n"
                                     "... oder klicke, um eine Datei auszuwählen\n"
                                     "Analyse startet automatisch | MP3   WAV   FLAC   AIFF",
                                     "Drag an audio file here\n"
                                     "... or click to choose a file\n"
                                     "Analysis starts automatically | MP3   WAV   FLAC   AIFF"));

    chooseFileButton.setButtonText (uiText ("DATEI AUSWÄHLEN", "CHOOSE FILE"));
    openSourceButton.setButtonText (uiText ("QUELLE ÖFFNEN", "OPEN SOURCE"));
    clearButton.setButtonText (uiText ("LEEREN", "CLEAR"));
    refreshEngineButton.setButtonText (uiText ("ENGINE NEU LADEN", "REFRESH ENGINE"));
    setLabel (monitorLabel, uiText ("EINGANGSMONITOR", "INPUT MONITOR"));
    setLabel (resultTitleLabel, uiText ("ERGEBNIS & VORSCHAU", "RESULT & PREVIEW"));
    stopButton.setButtonText (uiText ("STOPP", "STOP"));
    vocalsMuteButton.setButtonText (uiText ("STUMM", "MUTE"));
    instrumentalMuteButton.setButtonText (uiText ("STUMM", "MUTE"));
    vocalsSoloButton.setButtonText (uiText ("SOLO", "SOLO"));
    instrumentalSoloButton.setButtonText (uiText ("SOLO", "SOLO"));
    vocalsDragButton.setButtonText (uiText ("Fertige Vocals", "FINISHED VOCALS"));
    instrumentalDragButton.setButtonText (uiText ("Fertiges Instrumental", "FINISHED INSTRUMENTAL"));
    referenceButton.setButtonText (uiText ("Referenz-Stimme", "REFERENCE VOICE"));
    consentToggle.setButtonText (uiText ("Ich habe Rechte/Einwilligung für diese Referenz-Stimme",
                                         "I have rights/consent to use this voice reference"));
    voiceCloneDragButton.setButtonText (uiText ("Fertiger Stimm-Clone", "FINISHED VOICE CLONE"));
    // This button also cancels a running MIDI job, so its text follows the bridge's busy state at
    // the moment of the switch.
    midiStartButton.setButtonText (processorRef.midiExtractionBridge.isBusy()
                                       ? uiText ("MIDI ABBRECHEN", "CANCEL MIDI")
                                       : uiText ("MIDI EXTRACTION START", "START MIDI EXTRACTION"));
    drumsMidiButton.setButtonText (uiText ("DRUMS", "DRUMS"));
    bassMidiButton.setButtonText (uiText ("BASS", "BASS"));
    melodyMidiButton.setButtonText (uiText ("MELODIE", "VOCAL"));
    chordsMidiButton.setButtonText (uiText ("AKKORDE", "CHORDS"));
    fullMidiButton.setButtonText (uiText ("FULL MIDI", "FULL MIDI"));
    setLabel (voiceRegisterLabel, uiText ("STIMMLAGE", "VOICE REGISTER"));

    // Refilling the register box must neither lose the user's choice nor look like a new choice.
    const int selectedId = voiceRegisterBox.getSelectedId();
    // Clearing without notification keeps the emptied box from reporting a change of selection.
    voiceRegisterBox.clear (juce::dontSendNotification);
    voiceRegisterBox.addItem (uiText ("Automatisch empfohlen", "Automatically recommended"), 1);
    voiceRegisterBox.addItem (uiText ("Originaltonlage", "Original register"), 2);
    voiceRegisterBox.addItem (uiText ("1 Oktave tiefer", "1 octave lower"), 3);
    voiceRegisterBox.addItem (uiText ("2 Oktaven tiefer", "2 octaves lower"), 4);
    voiceRegisterBox.addItem (uiText ("3 Oktaven tiefer", "3 octaves lower"), 5);
    voiceRegisterBox.addItem (uiText ("1 Oktave höher", "1 octave higher"), 6);
    voiceRegisterBox.addItem (uiText ("2 Oktaven höher", "2 octaves higher"), 7);
    voiceRegisterBox.addItem (uiText ("3 Oktaven höher", "3 octaves higher"), 8);
    // An ID below 2 falls back to item 1. For example, 0 (nothing selected, as on the first fill)
    // or 1 becomes "Automatically recommended", while 4 is kept as "2 octaves lower".
    voiceRegisterBox.setSelectedId (selectedId >= 2 ? selectedId : 1, juce::dontSendNotification);
    voiceRegisterBox.setTooltip (uiText ("Ändert die F0-Tonhöhenvorgabe vor Seed-VC. Nach jeder Änderung ist ein neuer 12-Sekunden-Test nötig.",
                                         "Changes the F0 pitch conditioning before Seed-VC. Every change requires a new 12-second test."));

    {
        // The order of this array must match the entries of hlc::midiButtonTooltips, because
        // button i takes the tooltip at index i.
        StemDragButton* midiButtons[] = { &drumsMidiButton, &bassMidiButton, &melodyMidiButton, &chordsMidiButton, &fullMidiButton };

        // std::size gives 5 here, so the tooltip table is read at indices 0 to 4.
        for (size_t i = 0; i < std::size (midiButtons); ++i)
            midiButtons[i]->setTooltip (uiText (hlc::midiButtonTooltips[i].german, hlc::midiButtonTooltips[i].english));
    }

    // These refreshers set texts that depend on current state, such as the refresh-engine button's
    // cancel wording. Calling them here shows those texts in the new language at once.
    updateStageState();
    updatePreviewUi();
    updateSourceUi();
    updateUpdateUi();
    updateVoiceCloneUi();
    updateMidiUi();
}
