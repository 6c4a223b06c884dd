#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// The voice-clone panel.

bool HalcyraAudioProcessorEditor::isVoiceCloneAutoOctave() const { return voiceRegisterBox.getSelectedId() == 1; }
int HalcyraAudioProcessorEditor::getSelectedVoiceCloneOctaves() const { return 0; }
juce::String HalcyraAudioProcessorEditor::describeVoiceCloneOctaves (int) const { return {}; }
void HalcyraAudioProcessorEditor::resetVoiceCloneTestForRegisterChange() {}
void HalcyraAudioProcessorEditor::updateVoiceCloneOctaveInfo() {}
void HalcyraAudioProcessorEditor::chooseVoiceCloneTarget() {}
void HalcyraAudioProcessorEditor::handleVoiceCloneAction() {}
void HalcyraAudioProcessorEditor::updateVoiceCloneUi() {}
void HalcyraAudioProcessorEditor::handleVoiceRegisterChanged() {}
void HalcyraAudioProcessorEditor::handleConsentClicked() {}

juce::File HalcyraAudioProcessorEditor::getVoiceCloneFullVocalsFile() const
{
    return processorRef.voiceCloneBridge.getArtifacts().fullVocals;
}

void HalcyraAudioProcessorEditor::handleVoiceCloneDragClicked() {}
