/*
 * Maps the editor's clicks onto processor calls for DAW capture, analysis start and cancel, update
 * download, preview transport, and clearing or revealing the source. startAutomaticExtraction is
 * the shared start path, called at the end of a DAW capture and from the refresh button; it also
 * resets the waveform's progress colouring. waveformSourceFile records which file the waveform
 * view holds, so syncWaveformToActiveInput reloads the view only when the processor's input has
 * changed. The capture flags and captureMessage are reset whenever a capture starts or finishes.
 */
#include "editor/PluginEditor.h"
#include "platform/DesktopLauncher.h"
#include "plugin/PluginProcessor.h"

// Workflow actions of the header, the source row and the result panel. Each handler asks the processor or a
// bridge for one thing, confirms it in the status line (until the next tick) and refreshes what it changed.

bool HalcyraAudioProcessorEditor::startAutomaticExtraction()
{
    auto& p = processorRef;

    // A run already in progress counts as started, so callers take the success path without
    // launching a second run.
    if (p.engineBridge.isBusy())
        return true;

    juce::String error;
    const bool started = p.startExtraction (error);

    if (started)
    {
        // Reset to zero before the first engine progress arrives, so the waveform starts fully
        // grey.
        waveformView.setEngineProgress (0.0f);
        waveformView.setEngineBusy (true);
        // previewAutoLoadAttempted is cleared here and in every other handler that changes the
        // source or the run.
        previewAutoLoadAttempted = false;
        setStatus (uiText ("Analyse automatisch gestartet. Die Wellenform wird mit dem echten Fortschritt von grau zu bunt.",
                           "Analysis started automatically. The waveform changes from grey to colour with real engine progress."));
        updateStageState();
    }
    else
    {
        // On failure the view is put back to idle, so it does not stay in the busy look.
        waveformView.setEngineBusy (false);
        waveformView.setEngineProgress (0.0f);
        setStatus (uiText ("Automatische Analyse konnte nicht starten: ", "Automatic analysis could not start: ") + error);
    }

    return started;
}

void HalcyraAudioProcessorEditor::syncWaveformToActiveInput()
{
    // A finished capture or a source set from outside the window (ARA clip import) reaches the view here. A
    // missing input keeps the last song on display until the clear button empties it.
    const auto input = processorRef.getExtractionInputFile();

    // Comparing against waveformSourceFile stops the view from reloading the same file on every
    // call.
    if (input.existsAsFile() && input != waveformSourceFile)
    {
        waveformSourceFile = input;
        waveformView.loadFile (input);
    }
}

void HalcyraAudioProcessorEditor::finishDawCapture()
{
    auto& p = processorRef;
    // Capture is stopped before the input is read, so the file reflects the finished recording.
    p.stopCapture();

    autoCaptureArmed = false;
    autoCaptureStarted = false;
    captureMessage.clear();

    const auto input = p.getExtractionInputFile();

    // Unlike syncWaveformToActiveInput, this loads the file even when it matches
    // waveformSourceFile, because a new capture can reuse the same path.
    if (input.existsAsFile())
    {
        waveformSourceFile = input;
        waveformView.loadFile (input);
        previewAutoLoadAttempted = false;
        // A new source invalidates any earlier voice-clone test, so both the heard and approved
        // flags are reset.
        voiceCloneTestHeard = false;
        voiceCloneTestApproved = false;

        // The failure must outlast the next tick, which rewrites the status line from its list.
        if (! startAutomaticExtraction())
            captureMessage = statusLabel.getText();
    }
    else
    {
        captureMessage = uiText ("Keine gültige DAW-Aufnahme (zu kurz, kein Signal oder verlorene Blöcke). Erneut DAW CAPTURE drücken.",
                                 "No valid DAW capture (too short, no signal or dropped blocks). Press DAW CAPTURE to retry.");
    }
}

void HalcyraAudioProcessorEditor::handleUpdateClicked()
{
    // With an update available the button opens the download; otherwise it starts a new check.
    auto& checker = processorRef.updateChecker;
    const auto state = checker.getState();

    if (state.pluginUpdateAvailable || state.engineUpdateAvailable)
    {
        juce::String error;

        if (checker.openDownload (error))
            setStatus (uiText ("Update-Download geöffnet. DAW vor dem Installer schließen.",
                               "Update download opened. Close the DAW before running the installer."));
        else
            setStatus (error);
    }
    else
    {
        processorRef.checkForUpdates (true);
        setStatus (uiText ("Suche nach Plugin- und AI-Engine-Updates...", "Checking for plug-in and AI-engine updates..."));
    }
}

void HalcyraAudioProcessorEditor::handleOpenSourceClicked()
{
    const auto input = processorRef.getExtractionInputFile();

    if (input.existsAsFile())
        hlc::DesktopLauncher::revealInFileManager (input);
}

void HalcyraAudioProcessorEditor::handleClearClicked()
{
    auto& p = processorRef;

    // Clearing does nothing, and shows no message, while any of the three bridges is still
    // working.
    if (p.engineBridge.isBusy() || p.midiExtractionBridge.isBusy() || p.voiceCloneBridge.isBusy())
        return;

    p.clearSourceFile();
    // An empty waveformSourceFile lets the next sync load a new input, even one at the old path.
    waveformSourceFile = juce::File();
    waveformView.clear();
    previewAutoLoadAttempted = false;
    setStatus (uiText ("Quelldatei entfernt. Ziehe oder lade einen neuen Song.", "Source file cleared. Drop or load another song."));
    updateSourceUi();
    updateStageState();
}

void HalcyraAudioProcessorEditor::handleCaptureClicked()
{
    auto& p = processorRef;
    autoCaptureArmed = false;
    autoCaptureStarted = false;
    captureMessage.clear();

    // The button toggles: while recording it finishes the capture, which also starts the analysis.
    if (p.captureWriter.isCapturing())
    {
        finishDawCapture();
    }
    else
    {
        // Preview playback is stopped before recording starts.
        p.stopPreview();
        juce::String error;

        if (p.startCapture (error))
            autoCaptureStarted = true;
        else
            captureMessage = uiText ("DAW-Aufnahme fehlgeschlagen: ", "DAW capture failed: ") + error;
    }

    previewAutoLoadAttempted = false;
    updateStageState();
}

void HalcyraAudioProcessorEditor::handleRefreshEngineClicked()
{
    auto& p = processorRef;
    auto& bridge = p.engineBridge;

    // While the engine is busy this button acts as cancel; otherwise it re-checks the engine and,
    // if there is an input, starts an analysis.
    if (bridge.isBusy())
    {
        p.cancelExtraction();
        setStatus (uiText ("Analyse wird abgebrochen...", "Cancelling analysis..."));
    }
    else
    {
        bridge.refreshAvailability();

        if (p.getExtractionInputFile().existsAsFile())
        {
            captureMessage.clear();

            if (bridge.canExtract())
                startAutomaticExtraction();
            else
                setStatus (uiText ("AI-Engine nicht einsatzbereit: ", "AI engine is not ready: ") + bridge.getStatusText());
        }
        else
        {
            setStatus (uiText ("AI-Engine wurde neu geprüft.", "AI engine availability refreshed."));
        }
    }

    updateStageState();
}

void HalcyraAudioProcessorEditor::handlePlayClicked()
{
    juce::String error;

    if (! processorRef.togglePreview (error))
        setStatus ("Preview could not start: " + error);

    updatePreviewUi();
}

void HalcyraAudioProcessorEditor::handleStopClicked()
{
    processorRef.stopPreview();
    updatePreviewUi();
}

void HalcyraAudioProcessorEditor::handlePositionChanged()
{
    // Seeks only when updatingPositionSlider is clear and the player has stems loaded.
    if (updatingPositionSlider || ! processorRef.stemPreviewPlayer.isLoaded())
        return;

    processorRef.setPreviewPositionSeconds (positionSlider.getValue());
}

juce::File HalcyraAudioProcessorEditor::getVocalsStemFile() const
{
    // The artifact path may not exist yet, so callers check existsAsFile before using it.
    return processorRef.engineBridge.getArtifacts().vocalsFile;
}

juce::File HalcyraAudioProcessorEditor::getInstrumentalStemFile() const
{
    return processorRef.engineBridge.getArtifacts().instrumentalFile;
}

void HalcyraAudioProcessorEditor::revealStemFile (const juce::File& file)
{
    if (file.existsAsFile())
        hlc::DesktopLauncher::revealInFileManager (file);
}
