#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// Workflow actions of the header, the source row and the result panel.

bool HalcyraAudioProcessorEditor::startAutomaticExtraction() { return false; }
void HalcyraAudioProcessorEditor::syncWaveformToActiveInput() {}
void HalcyraAudioProcessorEditor::finishDawCapture() {}
void HalcyraAudioProcessorEditor::handleUpdateClicked() {}
void HalcyraAudioProcessorEditor::handleOpenSourceClicked() {}
void HalcyraAudioProcessorEditor::handleClearClicked() {}
void HalcyraAudioProcessorEditor::handleCaptureClicked() {}
void HalcyraAudioProcessorEditor::handleRefreshEngineClicked() {}
void HalcyraAudioProcessorEditor::handlePlayClicked() {}
void HalcyraAudioProcessorEditor::handleStopClicked() {}
void HalcyraAudioProcessorEditor::handlePositionChanged() {}

juce::File HalcyraAudioProcessorEditor::getVocalsStemFile() const
{
    return processorRef.engineBridge.getArtifacts().vocalsFile;
}

juce::File HalcyraAudioProcessorEditor::getInstrumentalStemFile() const
{
    return processorRef.engineBridge.getArtifacts().instrumentalFile;
}

void HalcyraAudioProcessorEditor::revealStemFile (const juce::File&) {}
