#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// Songs dropped onto the window or chosen in the file dialog. Both end in loadSourceFile.

bool HalcyraAudioProcessorEditor::isSupportedAudioFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".wave" || extension == ".mp3" || extension == ".flac"
           || extension == ".aif" || extension == ".aiff";
}

bool HalcyraAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isSupportedAudioFile (juce::File (path)))
            return true;

    return false;
}

void HalcyraAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    fileDragHighlight = isInterestedInFileDrag (files);
    repaint();
}

void HalcyraAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    fileDragHighlight = false;
    repaint();
}

void HalcyraAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragHighlight = false;

    for (const auto& path : files)
    {
        const juce::File file (path);

        if (isSupportedAudioFile (file))
        {
            loadSourceFile (file);
            break;
        }
    }

    repaint();
}

void HalcyraAudioProcessorEditor::loadSourceFile (const juce::File& file)
{
    auto& p = processorRef;

    // A running MIDI job is refused by the processor below, with its own text.
    if (p.engineBridge.isBusy() || p.voiceCloneBridge.isBusy())
    {
        setStatus (uiText ("Aktuelle Analyse oder Voice Clone zuerst abbrechen/beenden.",
                           "Cancel or finish the current analysis/Voice Clone job before changing the source file."));
        return;
    }

    juce::String error;

    if (! p.setSourceFile (file, error))
    {
        setStatus ("Source could not be loaded: " + error);
        return;
    }

    autoCaptureArmed = false;
    autoCaptureStarted = false;
    captureMessage.clear();
    waveformSourceFile = file;
    waveformView.loadFile (file);
    previewAutoLoadAttempted = false;
    voiceCloneTestHeard = false;
    voiceCloneTestApproved = false;
    updateSourceUi();

    if (! startAutomaticExtraction())
        updateStageState();
}

void HalcyraAudioProcessorEditor::chooseSourceFile()
{
    // An empty start location leaves it to the platform where the dialog opens. On Linux JUCE shows zenity or
    // kdialog when one is installed and its own dialog otherwise.
    sourceChooser = std::make_unique<juce::FileChooser> ("Load song for vocal extraction", juce::File(),
                                                         "*.wav;*.wave;*.mp3;*.flac;*.aif;*.aiff", true, false, nullptr);

    juce::Component::SafePointer<HalcyraAudioProcessorEditor> safeThis (this);
    sourceChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safeThis] (const juce::FileChooser& chooser) { finishSourceChoice (safeThis, chooser.getResult()); });
}

void HalcyraAudioProcessorEditor::finishSourceChoice (juce::Component::SafePointer<HalcyraAudioProcessorEditor> editor,
                                                      const juce::File& chosen)
{
    // The window may have closed while the dialog was open. The dialog's patterns stand in for the
    // extension test; a cancelled dialog names no file.
    if (auto* window = editor.getComponent())
        if (chosen.existsAsFile())
            window->loadSourceFile (chosen);
}
