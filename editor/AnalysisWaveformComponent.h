#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace hlc
{

// The song as a row of bars whose height follows its loudness and whose colour follows how its energy is
// split between four frequency bands. The song is analysed once on the component's own thread; while the
// engine works the bars turn from grey to colour up to the engine's progress.
class AnalysisWaveformComponent : public juce::Component, private juce::Thread, private juce::Timer
{
public:
    // One analysis: per column the loudness (0..1) and the share of each band (the four add up to 1, or
    // are all 0 for a column without energy). An empty `amplitude` means there is no waveform.
    struct WaveformData
    {
        std::vector<float> amplitude;
        std::vector<float> low;
        std::vector<float> mid;
        std::vector<float> high;
        std::vector<float> air;
        double durationSeconds = 0.0;
        int sampleRate = 0;
        int numChannels = 0;
    };

    // What one analysed window yields.
    struct ColumnValues
    {
        float amplitude = 0.0f;
        float low = 0.0f;
        float mid = 0.0f;
        float high = 0.0f;
        float air = 0.0f;
    };

    AnalysisWaveformComponent();
    ~AnalysisWaveformComponent() override;

    // Message thread. Both abandon an analysis still running; it publishes nothing.
    void loadFile (const juce::File& file);
    void clear();

    juce::File getLoadedFile() const;

    // The engine's state, driven by the window. setEngineCompleted may be called from any thread.
    void setEngineProgress (float progress);
    void setEngineBusy (bool busy);
    void setEngineCompleted();

    void paint (juce::Graphics& g) override;

    // Reads and analyses the whole file; false with a reason in `error` when it fails or the thread was
    // asked to exit.
    bool analyseFile (const juce::File& file, WaveformData& out, juce::String& error);

    // Measures the `filled` most recent samples of the 2048-sample ring that ends before `writeIndex`.
    static ColumnValues analyseWindow (const std::vector<float>& ring, int writeIndex, int filled, int sampleRate,
                                       juce::dsp::FFT& fft, juce::dsp::WindowingFunction<float>& window);
    static void normaliseAmplitude (std::vector<float>& values);
    static void normaliseBands (WaveformData& data);
    static void smooth (std::vector<float>& values, float amount);
    static float percentile (std::vector<float> values, double fraction);

    // One pass of bars over `area`; the colour pass shows only the first `reveal` of the song.
    static void drawWaveform (juce::Graphics& g, juce::Rectangle<float> area, const WaveformData& data, bool colourful,
                              float reveal);
    static juce::Colour spectralColour (float low, float mid, float high, float air, float amplitude);

private:
    // The guard behind the repaints that other threads post. It is made on the message thread with the
    // component, so no other thread ever creates a weak reference to the component.
    struct RepaintGuard
    {
        juce::Component::SafePointer<AnalysisWaveformComponent> component;
    };

    void run() override;
    void timerCallback() override;

    void stopAnalysis();
    void postRepaint() const;

    juce::CriticalSection lock;
    juce::AudioFormatManager formatManager;
    juce::File requestedFile;
    juce::File loadedFile;
    WaveformData waveform;
    juce::String statusText { "Drop an audio file here" };
    std::atomic<bool> analysing { false };
    std::atomic<bool> engineBusy { false };
    std::atomic<float> engineProgress { 0.0f };
    std::atomic<int> completionRepaints { 0 };
    float busySweepPhase = 0.0f;
    const std::shared_ptr<const RepaintGuard> repaintGuard;

    friend class AnalysisWaveformTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisWaveformComponent)
};

} // namespace hlc
