#include "editor/AnalysisWaveformComponent.h"

namespace hlc
{

AnalysisWaveformComponent::AnalysisWaveformComponent()
{
    setOpaque (false);
}

AnalysisWaveformComponent::~AnalysisWaveformComponent() = default;

void AnalysisWaveformComponent::loadFile (const juce::File& file)
{
    loadedFile = file;
    engineProgress = 0.0f;
}

void AnalysisWaveformComponent::clear()
{
    loadedFile = juce::File();
    engineProgress = 0.0f;
}

juce::File AnalysisWaveformComponent::getLoadedFile() const { return loadedFile; }

void AnalysisWaveformComponent::setEngineProgress (float progress) { engineProgress = juce::jlimit (0.0f, 1.0f, progress); }
void AnalysisWaveformComponent::setEngineBusy (bool busy) { engineBusy = busy; }
void AnalysisWaveformComponent::setEngineCompleted() { engineBusy = false; engineProgress = 1.0f; }

void AnalysisWaveformComponent::paint (juce::Graphics&) {}

} // namespace hlc
