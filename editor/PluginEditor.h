#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HalcyraAudioProcessor;

// The plug-in window. Unfinished: shows the plug-in's name only.
class HalcyraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit HalcyraAudioProcessorEditor (HalcyraAudioProcessor& processorToEdit);
    ~HalcyraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    HalcyraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraAudioProcessorEditor)
};
