#pragma once

#include "editor/AnalysisWaveformComponent.h"

#include <atomic>
#include <vector>

namespace hlc
{

// Reaches the component's private state, so tests can check the situations the view is in and drive its
// timer without a running message loop.
class AnalysisWaveformTestAccess
{
public:
    explicit AnalysisWaveformTestAccess (AnalysisWaveformComponent& c) : component (c) {}

    juce::AudioFormatManager& formats() { return component.formatManager; }
    juce::String statusText() const;
    AnalysisWaveformComponent::WaveformData waveform() const;
    bool analysing() const { return component.analysing; }
    bool engineBusy() const { return component.engineBusy; }
    float engineProgress() const { return component.engineProgress; }
    int completionRepaints() const { return component.completionRepaints; }
    void setCompletionRepaints (int value) { component.completionRepaints = value; }
    float busySweepPhase() const { return component.busySweepPhase; }
    void setBusySweepPhase (float value) { component.busySweepPhase = value; }
    void setWaveform (const AnalysisWaveformComponent::WaveformData& data);
    void tick() { component.timerCallback(); }
    juce::String threadName() const { return component.getThreadName(); }
    juce::Thread::Priority threadPriority() const { return component.getPriority(); }
    bool threadRunning() const { return component.isThreadRunning(); }
    int timerInterval() const { return component.getTimerInterval(); }

private:
    AnalysisWaveformComponent& component;
};

namespace test
{

// A stand-in audio format for files ending in ".fake". The file holds one line of settings, e.g.
// "rate=6000 channels=1 length=48000 signal=noise failAt=-1", and its reader produces the samples without
// holding them: zeros, or noise that differs between channels. failAt >= 0 makes every read that reaches
// that sample fail; clickAt >= 0 puts a single full-scale sample there in every channel of a silent file.
class FakeAudioFormat : public juce::AudioFormat
{
public:
    FakeAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        return nullptr;
    }

    // Reads made by all fake readers since the last reset; lets a test wait until an analysis is under way.
    static std::atomic<long long> readCalls;
};

// Writes a ".fake" file with the given settings line.
juce::File writeFakeAudio (const juce::File& folder, const juce::String& name, const juce::String& settings);

// Makes a component that also reads ".fake" files.
void registerFakeFormat (AnalysisWaveformComponent& component);

// A graphics context that draws nothing and records what it is asked to fill, with the colour and clip in
// force at the time.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    struct Fill
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
        juce::Rectangle<int> clip;
    };

    std::vector<Fill> paths;                   // fillPath: every line drawn with a thickness
    std::vector<Fill> rectangles;              // fillRect: horizontal and vertical one-pixel lines
    std::vector<juce::Rectangle<int>> clips;   // every clipToRectangle request

    RecordingContext();

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> offset) override { state().origin += offset; }
    void addTransform (const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>& area) override;
    bool clipToRectangleList (const juce::RectangleList<int>& list) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& area) override { return state().clip.intersects (area); }
    juce::Rectangle<int> getClipBounds() const override { return stack.back().clip; }
    bool isClipEmpty() const override { return stack.back().clip.isEmpty(); }
    void saveState() override { stack.push_back (stack.back()); }
    void restoreState() override;
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType& fill) override { state().fill = fill; }
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& area, bool) override { fillRect (area.toFloat()); }
    void fillRect (const juce::Rectangle<float>& area) override;
    void fillRectList (const juce::RectangleList<float>&) override {}
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override {}

    int saveDepth() const { return (int) stack.size(); }

private:
    struct State
    {
        juce::Point<int> origin;
        juce::Rectangle<int> clip { -100000, -100000, 200000, 200000 };
        juce::FillType fill;
    };

    State& state() { return stack.back(); }

    std::vector<State> stack;
    juce::Font font;
};

// A generated song of about 24 s with sections that differ in loudness and in how their energy is split
// between low (kick, bass), mid (pad, snare) and high (hi-hats, lead) frequencies.
juce::AudioBuffer<float> makeSyntheticSong (double sampleRate, double seconds = 24.0);

} // namespace test
} // namespace hlc
