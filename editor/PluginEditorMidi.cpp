#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// The MIDI panel.

void HalcyraAudioProcessorEditor::updateMidiUi() {}
void HalcyraAudioProcessorEditor::handleMidiStartClicked() {}

void HalcyraAudioProcessorEditor::wireMidiButton (StemDragButton& button, std::function<juce::File()> fileForButton)
{
    button.fileProvider = fileForButton;
    button.onClick = [this, &button, fileForButton] { handleMidiButtonClicked (button, fileForButton); };
    button.setColour (juce::TextButton::buttonColourId, PluginLookAndFeel::elevatedColour());
    addAndMakeVisible (button);
}

void HalcyraAudioProcessorEditor::handleMidiButtonClicked (StemDragButton&, const std::function<juce::File()>&) {}
