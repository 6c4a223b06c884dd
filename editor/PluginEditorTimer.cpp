/*
 * Runs the editor's periodic refresh. Each tick of timerCallback first drives the editor-owned DAW
 * capture in builds other than the instrument build: it starts an armed capture and ends a running
 * one. It then loads the stem preview once the stems exist, feeds the waveform view and notes
 * whether the voice clone test has been heard. After that the update functions reread the
 * processor, its bridges and players and set labels, colours and enabled states. pollState copies
 * one snapshot of that state, from which chooseStatusText and chooseResultLine pick their text by
 * fixed priority. The number helpers format the same way whatever the host's locale is.
 */
#include "editor/EditorPolledState.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <locale>
#include <sstream>

// The 10 Hz polling timer and the view refreshers. Nothing calls the window back; every tick recomputes
// every view from what the processor, its bridges and its players report now.

namespace
{
// Being constexpr, the flag lets `if constexpr` drop the capture code entirely from instrument
// builds.
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;

// A block older than this ends an editor-owned capture: the host stopped calling the audio callback.
constexpr juce::uint32 captureSilenceLimitMs = 1500;

// Both stems must exist on disk. With only one of them, the drag buttons stay hidden, the mixer
// controls stay disabled and no preview is loaded.
bool isStemsReady (const hlc::ExtractionArtifacts& artifacts)
{
    return artifacts.vocalsFile.existsAsFile() && artifacts.instrumentalFile.existsAsFile();
}

// The general format of a default C++ text stream: six significant digits, no trailing zeros, exponent
// notation for very large or small values; independent of the host's locale.
juce::String generalNumber (double value)
{
    // Examples: 12.5 gives "12.5", 20.0 gives "20", and 1234567.0 gives "1.23457e+06".
    std::ostringstream stream;
    // The classic locale always writes '.' as the decimal point and never groups digits.
    stream.imbue (std::locale::classic());
    stream << value;
    return juce::String (stream.str());
}

juce::String fixedNumber (double value, int decimals)
{
    // With small decimal counts, the fixed output of even the largest finite double (309 integer
    // digits) fits in 400 chars, and snprintf truncates rather than overruns. For example,
    // fixedNumber (3.14159, 2) gives "3.14".
    char text[400];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return juce::String (text);
}

juce::Colour rgb (int r, int g, int b)
{
    // Arguments are meant to be 0 to 255, since the cast keeps only the low byte. The resulting
    // colour is fully opaque.
    return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
}
} // namespace

// Examples: now 5000 and last block 3000 give 2000 ms, which is silent. Now 100 after a wrap, with
// last block 4294967000, gives 396 ms, which is not silent. A last block of 3200 read after now
// 3000 falls in the "negative" range and counts as 0.
bool HalcyraAudioProcessorEditor::isCaptureSilent (juce::uint32 nowMs, juce::uint32 lastBlockMs)
{
    // Unsigned, so that a wrap of the millisecond counter between the two times does not matter. A block
    // that arrived after `now` was read makes the difference "negative" (close to 2^32): that is no silence
    // at all, not 49 days of it.
    auto silence = (juce::uint32) (nowMs - lastBlockMs);

    if (silence > (juce::uint32) std::numeric_limits<juce::int32>::max())
        silence = 0;

    // The comparison is strict: exactly 1500 ms is still not silence.
    return silence > captureSilenceLimitMs;
}

// Each value is read once into the snapshot, so chooseStatusText and chooseResultLine judge the
// same values even if the bridges move on meanwhile.
HalcyraAudioProcessorEditor::PolledState HalcyraAudioProcessorEditor::pollState() const
{
    auto& p = processorRef;
    PolledState s;

    s.capturing = p.captureWriter.isCapturing();
    s.captureSignalSeen = p.wasCaptureSignalSeen();
    s.captureSeconds = p.captureWriter.getCaptureDurationSeconds();
    s.captureMessage = captureMessage;
    s.autoCaptureArmed = autoCaptureArmed;

    s.vocalBusy = p.engineBridge.isBusy();
    s.vocalState = p.engineBridge.getState();
    s.vocalStatus = p.engineBridge.getStatusText();
    s.midiBusy = p.midiExtractionBridge.isBusy();
    s.midiState = p.midiExtractionBridge.getState();
    s.midiProgress = p.midiExtractionBridge.getProgress();
    s.midiStatus = p.midiExtractionBridge.getStatusText();
    s.cloneBusy = p.voiceCloneBridge.isBusy();
    s.cloneState = p.voiceCloneBridge.getState();
    s.cloneStatus = p.voiceCloneBridge.getStatusText();

    s.hasSourceFile = p.hasSourceFile();
    s.araBound = p.isBoundToARA();
   #if ! HLC_INSTRUMENT_BUILD
    // In instrument builds araStatus keeps its default, and chooseStatusText's ARA branch is
    // compiled out there too.
    s.araStatus = p.getAraStatusText();
   #endif
    s.inputDurationSeconds = p.getExtractionInputDurationSeconds();

    const auto artifacts = p.engineBridge.getArtifacts();
    s.vocalsFile = artifacts.vocalsFile;
    s.stemsReady = isStemsReady (artifacts);

    const auto clone = p.voiceCloneBridge.getArtifacts();
    s.cloneFullVocalsExists = clone.fullVocals.existsAsFile();
    s.cloneTestVocals = clone.systemTestVocals;
    s.cloneTestVocalsExists = clone.systemTestVocals.existsAsFile();

    s.previewLoaded = p.stemPreviewPlayer.isLoaded();
    s.previewPlaying = p.stemPreviewPlayer.isPlaying();
    s.previewVocalsFile = p.stemPreviewPlayer.getVocalsFile();
    s.previewDurationSeconds = p.stemPreviewPlayer.getDurationSeconds();
    return s;
}

// The order matters. Capture flags change first, the preview load and waveform follow, then the
// views refresh, and last of all the status and result lines are chosen from a snapshot that
// already includes this tick's changes.
void HalcyraAudioProcessorEditor::timerCallback()
{
    auto& p = processorRef;

    if constexpr (! instrument)
    {
        // The user chose a song, or the host hands over its clips: the window's own capture steps aside.
        if (p.isBoundToARA() || p.hasSourceFile())
        {
            // Clearing armed stops the automatic start below. Clearing started stops the
            // end-of-capture checks, and clearing the message lets the status fall through to
            // other rules.
            autoCaptureArmed = false;
            autoCaptureStarted = false;
            captureMessage.clear();
        }

        // A capture never starts while an analysis, MIDI or voice clone job runs.
        const bool anyBusy = p.engineBridge.isBusy() || p.midiExtractionBridge.isBusy() || p.voiceCloneBridge.isBusy();

        // A host sample rate of 0 means audio is not prepared yet. The flag then stays armed and
        // the start is retried on each tick, while the status asks the user to press Play.
        if (autoCaptureArmed && p.getHostSampleRate() > 0.0 && ! anyBusy)
        {
            // Disarming before the attempt means a failed start is tried only once and stays
            // reported in captureMessage rather than being retried on each tick.
            autoCaptureArmed = false;
            juce::String error;

            if (p.startCapture (error))
                autoCaptureStarted = true;
            else
                captureMessage = uiText ("DAW-Aufnahme fehlgeschlagen: ", "DAW capture failed: ") + error;
        }

        // Before the first audible block nothing ends the capture: the user may not have pressed Play yet.
        if (autoCaptureStarted && p.wasCaptureSignalSeen())
        {
            // The capture is ended by the transport only if playback was seen during it. A host
            // that never reported playing cannot end it this way.
            const bool stoppedAfterPlaying = p.wasCaptureTransportSeen() && ! p.isHostPlaying();
            const auto lastBlockMs = p.getLastProcessBlockMs();
            const bool silent = isCaptureSilent (juce::Time::getMillisecondCounter(), lastBlockMs);

            // Any one of three conditions finishes the capture: the writer has stopped by itself,
            // the transport stopped after playing, or blocks stopped arriving.
            if (! p.captureWriter.isCapturing() || stoppedAfterPlaying || silent)
                finishDawCapture();
        }
    }

    const auto artifacts = p.engineBridge.getArtifacts();
    const bool stemsReady = isStemsReady (artifacts);

    // previewAutoLoadAttempted allows one attempt per source, and loadSourceFile resets it. A
    // preview that is already loaded is never replaced here.
    if (stemsReady && ! p.stemPreviewPlayer.isLoaded() && ! previewAutoLoadAttempted)
    {
        previewAutoLoadAttempted = true;
        juce::String error;

        if (! p.loadPreviewFromExtractionResults (error))
            setStatus ("Stem preview could not be prepared: " + error);
    }

    syncWaveformToActiveInput();

    // The view shows completion only when the state says Completed and both stem files exist.
    // Otherwise it gets the engine's progress and busy flag.
    if (stemsReady && p.engineBridge.getState() == hlc::EngineState::Completed)
    {
        waveformView.setEngineCompleted();
    }
    else
    {
        waveformView.setEngineProgress (p.engineBridge.getProgress());
        waveformView.setEngineBusy (p.engineBridge.isBusy());
    }

    // The flag becomes true once the preview player holds the clone's test vocals and its position
    // reaches 6 s, half of the 12-second test. It stays true until loadSourceFile clears it.
    if (! voiceCloneTestHeard)
    {
        const auto testVocals = p.voiceCloneBridge.getArtifacts().systemTestVocals;

        if (testVocals.existsAsFile() && p.stemPreviewPlayer.getVocalsFile() == testVocals
            && p.stemPreviewPlayer.getPositionSeconds() >= 6.0)
            voiceCloneTestHeard = true;
    }

    updateStageState();
    updatePreviewUi();
    updateSourceUi();
    updateTelemetryUi();
    updateUpdateUi();
    updateVoiceCloneUi();
    updateMidiUi();

    hostLabel.setText ("Host: " + p.getHostDescription() + " | "
                           + (p.isHostPlaying() ? uiText ("LÄUFT", "PLAYING") : uiText ("GESTOPPT", "STOPPED")),
                       juce::dontSendNotification);

    if constexpr (! instrument)
    {
        const float peak = p.getInputPeakLevel();
        // The peak is converted to dB with a floor of -100. For example, 0.5 gives about -6.0 dB,
        // 1e-6 would give -120 and shows -100, and 0 skips the log entirely.
        const double level = peak > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) peak)) : -100.0;
        hostLabel.setText (hostLabel.getText() + " | IN " + fixedNumber (level, 1) + " dB" + " | Blocks "
                               + juce::String (p.getProcessedBlockCount()),
                           juce::dontSendNotification);
    }

    // Progress follows the first busy job in the order voice clone, MIDI, extraction. With nothing
    // busy it shows the extraction engine's last progress.
    if (p.voiceCloneBridge.isBusy())
        overallProgress = p.voiceCloneBridge.getProgress();
    else if (p.midiExtractionBridge.isBusy())
        overallProgress = p.midiExtractionBridge.getProgress();
    else
        overallProgress = p.engineBridge.getProgress();

    // The snapshot is taken after the capture handling, so a captureMessage set this tick already
    // counts.
    const auto polled = pollState();
    setStatus (chooseStatusText (polled));
    backendLabel.setText ("Backend: " + p.engineBridge.getBackendDescription(), juce::dontSendNotification);

    const auto [resultText, resultColour] = chooseResultLine (polled);
    resultLabel.setText (resultText, juce::dontSendNotification);
    resultLabel.setColour (juce::Label::textColourId, resultColour);
}

// The first matching rule wins. For example, a capture with audible signal outranks every job
// message, and a failed MIDI job is shown before a playing preview.
juce::String HalcyraAudioProcessorEditor::chooseStatusText (const PolledState& s) const
{
    if (! instrument && s.capturing && s.captureSignalSeen)
        return uiText ("DAW-Aufnahme: ", "DAW capture: ") + formatTime (s.captureSeconds)
             + uiText (" | STOP CAPTURE = Analyse", " | STOP CAPTURE = analysis");

    if (! instrument && s.capturing)
        return uiText ("DAW bereit - in der DAW Play drücken", "DAW ready - press Play in the DAW");

    if (s.captureMessage.isNotEmpty())
        return s.captureMessage;

    if (s.autoCaptureArmed)
        return uiText ("Warte auf DAW-Audioinitialisierung - Play drücken", "Waiting for DAW audio initialization - press Play");

    if (s.cloneBusy)
        return s.cloneStatus;

    if (s.midiBusy)
        return uiText ("MIDI-Extraktion läuft | ", "MIDI extraction running | ")
             + juce::String ((juce::int64) std::lround ((double) s.midiProgress * 100.0)) + "%";

    if (s.midiState == hlc::MidiExtractionState::Failed)
        return s.midiStatus;

    if (s.previewPlaying)
        return uiText ("Vorschau wird über den Plugin-Ausgang abgespielt", "Preview is playing through the plug-in output");

    // A finished or failed clone job keeps its status until a vocal-extraction state below would
    // apply. The clone result stays reported even after the MIDI job has ended.
    if (s.cloneState == hlc::VoiceCloneState::Failed || s.cloneState == hlc::VoiceCloneState::FullCompleted)
        return s.cloneStatus;

    if (s.vocalBusy || s.vocalState == hlc::EngineState::Unavailable || s.vocalState == hlc::EngineState::Failed
        || s.vocalState == hlc::EngineState::Completed)
        return s.vocalStatus;

    if (! instrument && s.araBound && s.araStatus.isNotEmpty())
        return s.araStatus;

    if (s.hasSourceFile)
        return uiText ("Song geladen - Analyse startet automatisch bei neuer Dateiauswahl",
                       "Song loaded - analysis starts automatically when a new file is selected");

    return uiText ("Song in das Plugin ziehen oder DATEI AUSWÄHLEN klicken", "Drop a song into the plug-in or press CHOOSE FILE");
}

// The first matching rule wins: a finished full clone, then the test preview, then a duration
// mismatch, then ready stems, then the working states.
std::pair<juce::String, juce::Colour> HalcyraAudioProcessorEditor::chooseResultLine (const PolledState& s) const
{
    const auto cloneColour = rgb (242, 124, 214);
    const auto workingColour = rgb (160, 188, 230);

    if (s.cloneFullVocalsExists)
        return { uiText ("VOICE CLONE BEREIT | Vorschau oder Fertiger Stimm-Clone",
                         "VOICE CLONE READY | preview or Finished Voice Clone"),
                 cloneColour };

    // The 12-second test file is excluded from the duration check, since it is never as long as
    // the source.
    if (s.cloneTestVocalsExists && s.previewLoaded && s.previewVocalsFile == s.cloneTestVocals)
        return { uiText ("VOICE-CLONE-TEST | 12-Sekunden-Testvorschau - keine Stem-Dauerprüfung",
                         "VOICE CLONE TEST | 12-second test preview - stem duration check not applicable"),
                 cloneColour };

    // The warning applies only to the real vocals with a known input length. For example, a 183.2
    // s preview against 184.1 s of input differs by 0.9 s and reads "3:03 differs from source
    // 3:04".
    if (s.stemsReady && s.previewLoaded && s.previewVocalsFile == s.vocalsFile && s.inputDurationSeconds > 0.0
        && std::abs (s.previewDurationSeconds - s.inputDurationSeconds) > 0.75)
        return { uiText ("ERGEBNISWARNUNG | Stem-Dauer ", "RESULT WARNING | stem duration ") + formatTime (s.previewDurationSeconds)
                     + uiText (" weicht von Quelle ab ", " differs from source ") + formatTime (s.inputDurationSeconds),
                 rgb (255, 192, 128) };

    if (s.stemsReady && s.previewLoaded)
        return { uiText ("ERGEBNIS BEREIT | Vocals + Instrumental | ", "RESULTS READY | Vocals + Instrumental | ")
                     + formatTime (s.previewDurationSeconds)
                     + uiText (" | Vorschau oder fertige Dateien in die DAW ziehen", " | Preview or drag finished files into the DAW"),
                 rgb (126, 220, 176) };

    // This case lasts until timerCallback's automatic preview load succeeds.
    if (s.stemsReady && ! s.vocalBusy)
        return { uiText ("Ergebnisse erstellt - Stem-Vorschau wird vorbereitet", "Results created - preparing stem preview"),
                 workingColour };

    if (s.vocalBusy)
        return { uiText ("Extraktion läuft - Stems werden danach automatisch geladen",
                         "Extraction running - stems will load automatically when finished"),
                 workingColour };

    return { uiText ("Noch keine extrahierten Stems", "No extracted stems yet"), rgb (160, 168, 192) };
}

void HalcyraAudioProcessorEditor::updateSourceUi()
{
    auto& p = processorRef;
    const auto input = p.getExtractionInputFile();
    const bool inputExists = input.existsAsFile();
    const bool hasSource = p.hasSourceFile();

    // A chosen song is labelled as the source. Any other existing input file is labelled CAPTURE.
    if (inputExists)
        sourceLabel.setText ((hasSource ? uiText ("QUELLE: ", "SOURCE: ") : juce::String ("CAPTURE: ")) + input.getFileName()
                                 + " | " + formatTime (p.getExtractionInputDurationSeconds()),
                             juce::dontSendNotification);
    else
        sourceLabel.setText (uiText ("Noch keine Quelle geladen", "No source loaded yet"), juce::dontSendNotification);

    const auto [tempoText, tempoColour] = composeTempoLine (inputExists, p.bpmAnalyzer.getSnapshot());
    bpmLabel.setText (tempoText, juce::dontSendNotification);
    bpmLabel.setColour (juce::Label::textColourId, tempoColour);

    // Only builds with capture rewrite the hint. Instrument builds keep the drop hint that
    // applyLanguage set.
    if constexpr (! instrument)
    {
        juce::String hint;

        if (p.captureWriter.isCapturing() || autoCaptureArmed)
        {
            if (p.wasCaptureSignalSeen())
                hint = uiText ("DAW-Audio wird erfasst", "Capturing DAW audio") + "\n"
                     + formatTime (p.captureWriter.getCaptureDurationSeconds()) + "\n"
                     + uiText ("STOP CAPTURE startet die Analyse", "STOP CAPTURE starts analysis");
            else
                hint = uiText ("DAW-Bereit\nSong in der DAW abspielen\nDateiauswahl bleibt optional",
                               "DAW ready\nPlay the song in the DAW\nFile selection remains optional");
        }
        else
        {
            hint = uiText ("DAW CAPTURE starten oder eine Audiodatei hierher ziehen", "Start DAW CAPTURE or drag an audio file here");
        }

        dropHintLabel.setText (hint, juce::dontSendNotification);
    }

    // The hint shows only while there is no input file to work on.
    dropHintLabel.setVisible (! inputExists);
    openSourceButton.setEnabled (inputExists);
    // Clearing needs a chosen song and no running job of any kind.
    clearButton.setEnabled (hasSource && ! p.engineBridge.isBusy() && ! p.midiExtractionBridge.isBusy()
                            && ! p.voiceCloneBridge.isBusy());
}

std::pair<juce::String, juce::Colour> HalcyraAudioProcessorEditor::composeTempoLine (bool inputExists,
                                                                                     const hlc::BpmAnalysisSnapshot& tempo) const
{
    const auto analysingColour = rgb (155, 211, 255);

    if (! inputExists || tempo.state == hlc::BpmState::Idle)
        return { "BPM: --", rgb (130, 145, 170) };

    if (tempo.state == hlc::BpmState::Analysing)
        return { uiText ("BPM: Originaltrack wird analysiert …", "BPM: analysing original track …"), analysingColour };

    if (tempo.state == hlc::BpmState::Failed)
        return { uiText ("BPM: nicht zuverlässig bestimmbar", "BPM: could not be determined reliably"), rgb (255, 192, 128) };

    // For example, confidence 0.734 gives 73 %. The clamp limits out-of-range confidence, so 1.2
    // shows as 100 %.
    const auto percent = juce::jlimit ((long) 0, (long) 100, std::lround (tempo.confidence * 100.0));
    juce::String qualifier;

    // Variable tempo outranks the confidence wording. For example, a deviation of 2.36 reads
    // "variable ±2.4 BPM".
    if (tempo.variableTempo)
        qualifier = uiText ("variabel ±", "variable ±") + fixedNumber (tempo.deviation, 1) + " BPM";
    else if (tempo.confidence >= 0.82)
        qualifier = uiText ("hohe Sicherheit", "high confidence");
    else if (tempo.confidence >= 0.62)
        qualifier = uiText ("mittlere Sicherheit", "medium confidence");
    else
        qualifier = uiText ("niedrige Sicherheit", "low confidence");

    // Green needs both high confidence and a steady tempo. Anything else keeps the light blue used
    // while analysing.
    const bool sure = tempo.confidence >= 0.82 && ! tempo.variableTempo;
    return { "BPM: " + fixedNumber (tempo.bpm, 2) + uiText (" | Sicherheit ", " | confidence ") + juce::String ((int) percent)
                 + "% | " + qualifier,
             sure ? rgb (126, 220, 176) : analysingColour };
}

void HalcyraAudioProcessorEditor::updateStageState()
{
    auto& p = processorRef;
    const bool capturing = p.captureWriter.isCapturing();
    const bool inputExists = p.getExtractionInputFile().existsAsFile();
    const bool vocalBusy = p.engineBridge.isBusy();
    const bool midiBusy = p.midiExtractionBridge.isBusy();
    const bool cloneBusy = p.voiceCloneBridge.isBusy();
    const bool anyBusy = vocalBusy || midiBusy || cloneBusy;
    const bool stemsReady = isStemsReady (p.engineBridge.getArtifacts());

    // A capture that is armed but has no signal yet still allows picking a file. Once audio
    // arrives, picking is blocked.
    chooseFileButton.setEnabled (! anyBusy && ! (capturing && p.wasCaptureSignalSeen()));
    openSourceButton.setEnabled (inputExists && ! capturing && ! cloneBusy && ! midiBusy);

    refreshEngineButton.setButtonText (vocalBusy ? uiText ("ANALYSE ABBRECHEN", "CANCEL ANALYSIS")
                                                 : uiText ("ENGINE NEU LADEN", "REFRESH ENGINE"));
    // While extraction runs the button cancels it, so it stays enabled then even if other
    // conditions would disable it.
    refreshEngineButton.setEnabled (vocalBusy || (! capturing && ! cloneBusy && ! midiBusy));

    if constexpr (! instrument)
    {
        captureButton.setButtonText (capturing ? uiText ("CAPTURE STOPP", "STOP CAPTURE") : uiText ("DAW CAPTURE", "CAPTURE DAW"));
        captureButton.setToggleState (capturing, juce::dontSendNotification);
        captureButton.setEnabled (! anyBusy);
    }

    // The drag buttons stay hidden until both stems exist on disk.
    for (auto* drag : { &vocalsDragButton, &instrumentalDragButton })
    {
        drag->setVisible (stemsReady);
        drag->setEnabled (stemsReady);
    }

    for (auto* control : std::initializer_list<juce::Component*> { &vocalsGainSlider, &instrumentalGainSlider, &vocalsMuteButton,
                                                                   &instrumentalMuteButton, &vocalsSoloButton, &instrumentalSoloButton })
        control->setEnabled (stemsReady);

    // While busy the button cancels the MIDI job, so it stays enabled.
    midiStartButton.setEnabled (midiBusy || (stemsReady && ! capturing && ! vocalBusy && ! cloneBusy));

    const bool cloneResult = p.voiceCloneBridge.getArtifacts().fullVocals.existsAsFile();
    const bool midiResult = p.midiExtractionBridge.getArtifacts().completeMidiFile.existsAsFile();

    // An active step takes its full highlight colour. An inactive one gets white at alpha 28 once
    // its input or result exists, and alpha 12 before that. For example, with stems ready and no
    // job, step 2 uses alpha 28.
    const struct
    {
        juce::Label& label;
        bool highlighted;
        juce::Colour highlight;
        bool dimBrighter;
    } steps[] = {
        { step1Label, capturing, rgb (176, 84, 255), inputExists },
        { step2Label, vocalBusy, rgb (176, 84, 255), stemsReady },
        { step3Label, p.stemPreviewPlayer.isPlaying(), rgb (74, 142, 232), stemsReady },
        { step4Label, cloneBusy, rgb (226, 65, 184), cloneResult || stemsReady },
        { step5Label, midiBusy, rgb (31, 171, 220), midiResult || stemsReady },
    };

    for (const auto& step : steps)
        step.label.setColour (juce::Label::backgroundColourId,
                              step.highlighted ? step.highlight
                                               : juce::Colours::white.withAlpha ((juce::uint8) (step.dimBrighter ? 28 : 12)));
}

void HalcyraAudioProcessorEditor::updatePreviewUi()
{
    auto& preview = processorRef.stemPreviewPlayer;
    const bool loaded = preview.isLoaded();
    const bool playing = preview.isPlaying();
    const double duration = preview.getDurationSeconds();
    const double position = preview.getPositionSeconds();

    playButton.setButtonText (playing ? uiText ("VORSCHAU PAUSE", "PAUSE PREVIEW") : uiText ("VORSCHAU START", "PLAY PREVIEW"));

    for (auto* control : std::initializer_list<juce::Component*> { &playButton, &stopButton, &positionSlider })
        control->setEnabled (loaded);

    // The slider's own change handler must not take this for a seek by the user.
    updatingPositionSlider = true;
    // The range never shrinks below 1 s. With nothing loaded (duration 0) the slider spans 0 to 1
    // rather than an empty range.
    const double maximum = juce::jmax (duration, 1.0);
    positionSlider.setRange (0.0, maximum, 0.01);
    // Clamping keeps a position reported just past the end inside the range.
    positionSlider.setValue (juce::jlimit (0.0, maximum, position), juce::dontSendNotification);
    updatingPositionSlider = false;

    previewTimeLabel.setText (formatTime (position) + " / " + formatTime (duration), juce::dontSendNotification);
}

void HalcyraAudioProcessorEditor::updateTelemetryUi()
{
    auto& bridge = processorRef.engineBridge;
    const bool busy = bridge.isBusy();
    // The time since the engine's last output is passed only while extraction runs; otherwise 0 is
    // passed and left unused.
    telemetryLabel.setText (composeTelemetryLine (activityMonitor.getSnapshot(), processorRef.voiceCloneBridge.getDetectedGpuName(),
                                                  busy, busy ? bridge.getSecondsSinceLastEngineOutput() : 0.0),
                            juce::dontSendNotification);
}

juce::String HalcyraAudioProcessorEditor::composeTelemetryLine (const hlc::SystemActivitySnapshot& a, const juce::String& gpuName,
                                                                bool engineBusy, double secondsSinceEngineOutput) const
{
    auto line = "CPU " + formatMetric (a.cpuPercent, "%", 0) + " | RAM " + formatMetric (a.ramUsedGb, " GB", 1) + "/"
              + formatMetric (a.ramTotalGb, " GB", 1);

    // A negative GPU percentage means no GPU reading. The line then falls back to the GPU name the
    // clone bridge detected, or says GPU is not measured.
    if (a.gpuPercent >= 0.0)
        line << " | GPU " << formatMetric (a.gpuPercent, "%", 0) << " | VRAM " << formatMetric (a.vramUsedGb, " GB", 1) << "/"
             << formatMetric (a.vramTotalGb, " GB", 1);
    else if (gpuName.isNotEmpty())
        line << " | GPU " << gpuName << uiText (" | CUDA aktiv", " | CUDA active");
    else
        line << uiText (" | GPU nicht gemessen", " | GPU not measured");

    if (engineBusy)
    {
        const double seconds = secondsSinceEngineOutput;
        // Under 10 s the value shows one decimal, such as "3.2". From 10 s on it uses the general
        // format, such as "42.5" or "125".
        line << uiText (" | Engine-Ausgabe vor ", " | engine output ")
             << (seconds < 10.0 ? fixedNumber (seconds, 1) : generalNumber (seconds)) << uiText ("s", "s ago");

        // Output silent for more than 20 s is marked as a long compute step.
        if (seconds > 20.0)
            line << uiText (" (langer AI-Rechenschritt)", " (long AI compute step)");
    }

    return line;
}

void HalcyraAudioProcessorEditor::updateUpdateUi()
{
    showUpdateState (processorRef.updateChecker.getState());
}

void HalcyraAudioProcessorEditor::showUpdateState (const hlc::PluginUpdateState& state)
{
    // While a check runs the button is disabled and the other branches are skipped.
    if (state.checking)
    {
        updateLabel.setText (uiText ("Updates werden geprüft...", "Checking updates..."), juce::dontSendNotification);
        updateLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::mutedColour());
        updateButton.setButtonText (uiText ("PRÜFE...", "CHECKING..."));
        updateButton.setEnabled (false);
        return;
    }

    updateButton.setEnabled (true);

    if (state.pluginUpdateAvailable || state.engineUpdateAvailable)
    {
        // When both updates are available, the plugin version wins the wording.
        auto text = state.pluginUpdateAvailable
                        ? "Update V" + state.latestPluginVersion + uiText (" verfügbar", " available")
                        : uiText ("AI-Engine-Update verfügbar", "AI engine update available");

        if (state.important)
            text = uiText ("WICHTIG | ", "IMPORTANT | ") + text;

        updateLabel.setText (text, juce::dontSendNotification);
        updateLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::orangeColour());
        updateButton.setButtonText ("DOWNLOAD UPDATE");
        updateButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::purpleColour());
    }
    else if (state.checked && state.errorText.isNotEmpty())
    {
        updateLabel.setText (uiText ("Update-Server nicht erreichbar", "Update server unavailable"), juce::dontSendNotification);
        updateLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::mutedColour());
        updateButton.setButtonText (uiText ("NOCHMAL PRÜFEN", "RETRY UPDATE"));
        updateButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::elevatedColour());
    }
    else if (state.checked)
    {
        updateLabel.setText ("V" + state.currentVersion + uiText (" | aktuell", " | up to date"), juce::dontSendNotification);
        updateLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::greenColour());
        updateButton.setButtonText (uiText ("UPDATE PRÜFEN", "CHECK UPDATE"));
        updateButton.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::elevatedColour());
    }
    else
    {
        updateLabel.setText (uiText ("Update-Prüfung ausstehend", "Update check pending"), juce::dontSendNotification);
        updateButton.setButtonText (uiText ("UPDATE PRÜFEN", "CHECK UPDATE"));
    }
}

// Non-finite, zero and negative values show "0:00". Minutes never roll over into hours. For
// example, 125.9 gives "2:05" and 3725 gives "62:05".
juce::String HalcyraAudioProcessorEditor::formatTime (double seconds)
{
    juce::int64 total = 0;

    if (std::isfinite (seconds) && seconds > 0.0)
        total = (juce::int64) std::floor (juce::jmin (seconds, (double) std::numeric_limits<juce::int32>::max()));

    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}

// Negative or non-finite input counts as not measured. With decimals below 1 the general format is
// used, which does not round: 37.4 prints "37.4", while 37.0 prints "37".
juce::String HalcyraAudioProcessorEditor::formatMetric (double value, const juce::String& suffix, int decimals)
{
    if (! std::isfinite (value) || value < 0.0)
        return "n/a";

    // Negative zero is a measured zero; it prints without its sign.
    value += 0.0;
    return (decimals >= 1 ? fixedNumber (value, decimals) : generalNumber (value)) + suffix;
}
