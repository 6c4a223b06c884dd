#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

// The 10 Hz polling timer and the view refreshers.

void HalcyraAudioProcessorEditor::timerCallback()
{
    updateStageState();
    updatePreviewUi();
    updateSourceUi();
    updateTelemetryUi();
    updateUpdateUi();
    updateVoiceCloneUi();
    updateMidiUi();
}

void HalcyraAudioProcessorEditor::updateSourceUi() {}
void HalcyraAudioProcessorEditor::updateStageState() {}
void HalcyraAudioProcessorEditor::updatePreviewUi() {}
void HalcyraAudioProcessorEditor::updateTelemetryUi() {}
void HalcyraAudioProcessorEditor::updateUpdateUi() {}

juce::String HalcyraAudioProcessorEditor::formatTime (double seconds)
{
    const int total = (std::isfinite (seconds) && seconds > 0.0) ? (int) std::floor (juce::jmin (seconds, 2147483647.0)) : 0;
    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}

juce::String HalcyraAudioProcessorEditor::formatMetric (double value, const juce::String& suffix, int decimals)
{
    if (! std::isfinite (value) || value < 0.0)
        return "n/a";

    return juce::String (value, juce::jmax (decimals, 0)) + suffix;
}
