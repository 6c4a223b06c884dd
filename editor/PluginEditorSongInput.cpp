#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// Songs dropped onto the window or chosen in the file dialog.

bool HalcyraAudioProcessorEditor::isSupportedAudioFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".wave" || extension == ".mp3" || extension == ".flac"
           || extension == ".aif" || extension == ".aiff";
}

bool HalcyraAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void HalcyraAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int) {}
void HalcyraAudioProcessorEditor::fileDragExit (const juce::StringArray&) {}
void HalcyraAudioProcessorEditor::filesDropped (const juce::StringArray&, int, int) {}
void HalcyraAudioProcessorEditor::loadSourceFile (const juce::File&) {}
void HalcyraAudioProcessorEditor::chooseSourceFile() {}
