/*
 * Keeps the MIDI panel in step with the MIDI bridge and the MIDI preview player. updateMidiUi
 * reads the bridge's state, progress and artifacts and derives the panel's button text, status
 * line and the enabled state of the five file buttons. wireMidiButton gives each file button both
 * a drag source and a click handler that share one file provider. A click then toggles the preview
 * for that file through the processor. Both start and click handlers call updateMidiUi afterwards.
 */
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

// The MIDI panel: start or cancel the extraction, audition the five files with a click, drag them out.

void HalcyraAudioProcessorEditor::updateMidiUi()
{
    const auto& bridge = processorRef.midiExtractionBridge;
    const auto& preview = processorRef.midiPreviewPlayer;
    const bool busy = bridge.isBusy();
    const auto state = bridge.getState();
    const auto midi = bridge.getArtifacts();

    // Files count as ready only when the bridge reports Completed and all five files exist on
    // disk.
    bool midiReady = state == hlc::MidiExtractionState::Completed;

    for (const auto& file : { midi.drumsMidiFile, midi.bassMidiFile, midi.vocalMelodyMidiFile, midi.chordsMidiFile,
                              midi.completeMidiFile })
        midiReady = midiReady && file.existsAsFile();

    const bool stemsReady = getVocalsStemFile().existsAsFile() && getInstrumentalStemFile().existsAsFile();
    const auto progress = bridge.getProgress();
    // The fetched progress is stored in midiProgress, and the same value feeds the percentage
    // shown below.
    midiProgress = progress;

    midiStartButton.setButtonText (busy ? uiText ("MIDI ABBRECHEN", "CANCEL MIDI")
                                        : uiText ("MIDI EXTRACTION START", "START MIDI EXTRACTION"));

    juce::String text;
    juce::Colour colour;

    // The first matching case wins: busy, ready and playing, ready, failed, stems available, then
    // waiting. A preview still playing while files are not ready falls through to the later cases.
    if (busy)
    {
        // A progress of 0.374 is rounded by lround(37.4) and shown as 37%.
        text = uiText ("MIDI-Analyse l\xc3\xa4uft \xc2\xb7 ", "MIDI analysis running \xc2\xb7 ")
               + juce::String (std::lround (progress * 100.0)) + "%";
        colour = juce::Colour (155, 211, 255);
    }
    else if (midiReady && preview.isPlaying())
    {
        text = uiText ("MIDI-Vorschau l\xc3\xa4uft \xc2\xb7 erneut klicken = Stopp", "MIDI preview playing \xc2\xb7 click again = stop");
        colour = juce::Colour (126, 220, 176);
    }
    else if (midiReady)
    {
        text = uiText ("5 MIDI-Dateien bereit \xc2\xb7 Klick = anh\xc3\xb6ren \xc2\xb7 Ziehen = Export",
                       "5 MIDI files ready \xc2\xb7 click = preview \xc2\xb7 drag = export");
        colour = juce::Colour (126, 220, 176);
    }
    else if (state == hlc::MidiExtractionState::Failed)
    {
        text = uiText ("MIDI fehlgeschlagen \xc2\xb7 siehe Bearbeitungsstatus", "MIDI failed \xc2\xb7 see processing status");
        colour = juce::Colour (255, 145, 145);
    }
    else if (stemsReady)
    {
        text = uiText ("Bereit \xc2\xb7 erzeugt Drums, Bass, Vocal Melody, Akkorde + Komplett",
                       "Ready \xc2\xb7 creates drums, bass, vocal melody, chords + complete");
        colour = juce::Colour (155, 178, 205);
    }
    else
    {
        text = uiText ("Nach Vocal Extraction verf\xc3\xbc" "gbar", "Available after Vocal Extraction");
        colour = juce::Colour (155, 178, 205);
    }

    midiStatusLabel.setText (text, juce::dontSendNotification);
    midiStatusLabel.setColour (juce::Label::textColourId, colour);

    // The five file buttons are enabled only in the ready state, whether a preview is playing or
    // not.
    for (auto* button : { &drumsMidiButton, &bassMidiButton, &melodyMidiButton, &chordsMidiButton, &fullMidiButton })
        button->setEnabled (midiReady);
}

void HalcyraAudioProcessorEditor::handleMidiStartClicked()
{
    if (processorRef.midiExtractionBridge.isBusy())
    {
        processorRef.cancelMidiExtraction();
        setStatus (uiText ("MIDI-Extraktion wird abgebrochen...", "Cancelling MIDI extraction..."));
    }
    else
    {
        juce::String error;

        if (processorRef.startMidiExtraction (error))
            setStatus (uiText ("MIDI-Extraktion gestartet.", "MIDI extraction started."));
        else
            setStatus (uiText ("MIDI-Extraktion konnte nicht gestartet werden: ", "MIDI extraction could not start: ") + error);
    }

    updateMidiUi();
    updateStageState();
}

void HalcyraAudioProcessorEditor::wireMidiButton (StemDragButton& button, std::function<juce::File()> fileForButton)
{
    button.fileProvider = fileForButton;
    // The handler captures this and the button by reference and a copy of the provider, so the
    // button must live as long as its onClick.
    button.onClick = [this, &button, fileForButton] { handleMidiButtonClicked (button, fileForButton); };
    button.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::elevatedColour());
    addAndMakeVisible (button);
}

void HalcyraAudioProcessorEditor::handleMidiButtonClicked (StemDragButton& button, const std::function<juce::File()>& fileForButton)
{
    // The release that ends a drag into the host is no click.
    if (button.dragStarted)
        return;

    const auto file = fileForButton();

    if (! file.existsAsFile())
    {
        setStatus (uiText ("MIDI-Datei ist noch nicht verf\xc3\xbc" "gbar.", "MIDI file is not available yet."));
        return;
    }

    const auto& preview = processorRef.midiPreviewPlayer;
    // Checked before the toggle, because the toggle changes the playing state. A click on the file
    // that is sounding stops it.
    const bool wasSounding = preview.isPlaying() && preview.getLoadedFile() == file;
    juce::String error;

    if (! processorRef.toggleMidiPreview (file, error))
    {
        setStatus (uiText ("MIDI-Vorschau konnte nicht gestartet werden: ", "MIDI preview could not start: ") + error);
        return;
    }

    setStatus (wasSounding ? uiText ("MIDI-Vorschau gestoppt.", "MIDI preview stopped.")
                           : uiText ("MIDI-Vorschau: ", "MIDI preview: ") + file.getFileNameWithoutExtension()
                                 + uiText (" \xc2\xb7 Ziehen = DAW-Export", " \xc2\xb7 drag = DAW export"));
    updateMidiUi();
}
