#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

HalcyraAudioProcessorEditor::HalcyraAudioProcessorEditor (HalcyraAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit)
{
    setSize (900, 600);
}

HalcyraAudioProcessorEditor::~HalcyraAudioProcessorEditor() = default;

void HalcyraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff14161c));
    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    g.drawText (audioProcessor.getName(), getLocalBounds(), juce::Justification::centred);
}
