#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc
{

// The song's spectral waveform. Stand-in with the final interface: it remembers the file and the engine
// state but analyses and paints nothing yet.
class AnalysisWaveformComponent : public juce::Component
{
public:
    AnalysisWaveformComponent();
    ~AnalysisWaveformComponent() override;

    void loadFile (const juce::File& file);
    void clear();
    juce::File getLoadedFile() const;

    void setEngineProgress (float progress);
    void setEngineBusy (bool busy);
    void setEngineCompleted();

    void paint (juce::Graphics& g) override;

private:
    juce::File loadedFile;
    float engineProgress = 0.0f;
    bool engineBusy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisWaveformComponent)
};

} // namespace hlc
