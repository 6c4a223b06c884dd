/*
 * Checks how AnalysisWaveformComponent draws a waveform and tracks engine state. drawWaveform is
 * run into a RecordingContext that logs every filled path, rectangle and clip, so bar counts,
 * positions, heights and colours are read from recorded bounds rather than pixels. Other tests lay
 * out a real component, snapshot it and compare pixel columns. The last group drives
 * setEngineProgress, setEngineBusy, setEngineCompleted and the timer tick, then reads the private
 * state back through AnalysisWaveformTestAccess.
 */
#include "tests/editor/waveform/WaveformTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlc::test
{
namespace
{
using Waveform = AnalysisWaveformComponent::WaveformData;

// Builds data in which every column has the same amplitude and band shares. The fixed sample rate
// and channel count make the data look like a loaded file. The defaults give a purely low-band
// signal.
Waveform uniformWaveform (size_t columns, float amplitude, float low = 1.0f, float mid = 0.0f, float high = 0.0f,
                          float air = 0.0f)
{
    Waveform data;
    data.amplitude.assign (columns, amplitude);
    data.low.assign (columns, low);
    data.mid.assign (columns, mid);
    data.high.assign (columns, high);
    data.air.assign (columns, air);
    data.sampleRate = 44100;
    data.numChannels = 2;
    return data;
}

// Keeps the recorded draw calls together with the context's save depth, which is read only once
// the Graphics has gone.
struct Drawn
{
    RecordingContext context;
    int saveDepthAfter = 0;
};

// The Graphics lives in its own scope, so it is destroyed before the depth is read. The recorded
// depth therefore reflects only what drawWaveform left on the context.
std::unique_ptr<Drawn> draw (juce::Rectangle<float> area, const Waveform& data, bool colourful, float reveal)
{
    auto drawn = std::make_unique<Drawn>();
    {
        juce::Graphics g (drawn->context);
        AnalysisWaveformComponent::drawWaveform (g, area, data, colourful, reveal);
    }
    drawn->saveDepthAfter = drawn->context.saveDepth();
    return drawn;
}

// Every bar is four line segments: glow up, glow down, core up, core down.
constexpr size_t segmentsPerBar = 4;

juce::Image render (AnalysisWaveformComponent& view)
{
    return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
}

bool sameColumn (const juce::Image& a, const juce::Image& b, int x)
{
    for (int y = 0; y < a.getHeight(); ++y)
        if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            return false;
    return true;
}

// The line's light core; the purple under it, the sweep and the grid all stay far darker in green.
bool looksLikeProgressLine (juce::Colour c)
{
    return c.getRed() > 120 && c.getGreen() > 120;
}
} // namespace

TEST (WaveformDrawing, BarCountFollowsTheWidth)
{
    struct Case
    {
        float width;
        size_t bars;
    };

    // Expected bar counts per plot width. Widths 0 and 30 both give 48 bars. Width 200 gives 153
    // bars, as in the bar-height test below.
    const Case cases[] = { { 130.0f, 100 }, { 30.0f, 48 }, { 3000.0f, 1500 }, { 1300.0f, 1000 }, { 0.0f, 48 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width);
        const juce::Rectangle<float> area (12.0f, 11.0f, c.width, 80.0f);
        const auto drawn = draw (area, uniformWaveform (900, 0.8f), false, 1.0f);
        const auto& paths = drawn->context.paths;

        // Each bar adds four paths, so 100 bars must record exactly 400.
        ASSERT_EQ (paths.size(), c.bars * segmentsPerBar);
        // The first bar sits on the left edge, the last on the right edge.
        EXPECT_NEAR (paths.front().bounds.getCentreX(), area.getX(), 1e-3);
        EXPECT_NEAR (paths.back().bounds.getCentreX(), area.getRight(), 1e-3);
        // After drawing, the context must be back at its base depth of 1, so nothing drawWaveform
        // saved is left unrestored.
        EXPECT_EQ (drawn->saveDepthAfter, 1);
    }
}

TEST (WaveformDrawing, BarsTakeTheirColumnByPosition)
{
    // 1600 columns whose amplitude tells the column; 1000 bars. Each bar's height tells which column it took.
    Waveform data = uniformWaveform (1600, 0.0f);
    // Amplitude rises linearly from 0.05 at column 0 to 0.95 at column 1599, so a bar's height
    // identifies its column.
    for (size_t c = 0; c < 1600; ++c)
        data.amplitude[c] = 0.05f + 0.9f * (float) c / 1599.0f;

    const juce::Rectangle<float> area (0.0f, 0.0f, 1300.0f, 400.0f);
    const auto drawn = draw (area, data, false, 1.0f);
    ASSERT_EQ (drawn->context.paths.size(), 1000 * segmentsPerBar);

    // For a 400-high plot the test expects a centre gap of 1.75 and a largest half-height of 190,
    // which is 0.475 of the height.
    const float gap = 1.75f, maxHalf = 190.0f;

    for (size_t i = 0; i < 1000; ++i)
    {
        const auto& coreUp = drawn->context.paths[i * segmentsPerBar + 2];
        const float half = coreUp.bounds.getHeight() + gap;
        // The upper core runs from the centre minus the half-height down to the centre minus the
        // gap. Adding the gap back to its height recovers the half-height, which is then inverted
        // through the amplitude ramp to a column index.
        const auto column = std::lround (((double) half / maxHalf - 0.05) * 1599.0 / 0.9);
        // Bar i must take column i * 1.6, truncated, since 1600 columns are spread over 1000 bars.
        // For example, bar 5 takes column 8 and bar 999 takes column 1598.
        ASSERT_EQ (column, (long) (i * 16 / 10)) << "bar " << i;
    }
}

TEST (WaveformDrawing, BarHeightAndSkippedBars)
{
    struct Case
    {
        float amplitude;
        bool drawn;
        float half; // from the centre line
    };

    // Plot 100 high: maxHalf 47.5, gap 1.05 (0.65 raised), minHalf 1.5.
    const Case cases[] = {
        { 0.0f, false, 0 }, { 0.004f, false, 0 }, { 0.0041f, true, 1.5f }, { 0.02f, true, 1.5f },
        { 0.5f, true, 23.75f }, { 1.0f, true, 47.5f }, { 1.4f, true, 47.5f },
    };

    const juce::Rectangle<float> area (5.0f, 10.0f, 200.0f, 100.0f);
    // The centre is y 10 plus half of 100. The gap matches the figure in the comment above.
    const float cy = 60.0f, gap = 1.05f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amplitude " << c.amplitude);
        const auto drawn = draw (area, uniformWaveform (800, c.amplitude), false, 1.0f);
        const auto& paths = drawn->context.paths;

        // The centre line is drawn in every case.
        ASSERT_EQ (drawn->context.rectangles.size(), 1u);
        const auto& centre = drawn->context.rectangles.front();
        // The centre line is 1 px tall at y 60 and spans the full 200 px width from x 5.
        EXPECT_EQ (centre.bounds, juce::Rectangle<float> (5.0f, 60.0f, 200.0f, 1.0f));
        EXPECT_EQ (centre.colour, juce::Colour ((juce::uint8) 3, 7, 12, (juce::uint8) 222));

        // Amplitudes of 0.004 and below draw no bars at all. Only the centre line remains.
        if (! c.drawn)
        {
            EXPECT_TRUE (paths.empty());
            continue;
        }

        ASSERT_EQ (paths.size(), 153 * segmentsPerBar);
        const auto& glowUp = paths[0];
        const auto& glowDown = paths[1];
        const auto& coreUp = paths[2];
        // The upper glow spans from the centre minus half to the centre minus the gap, and the
        // lower glow mirrors it. At amplitude 0.5 the upper glow therefore runs from 36.25 to
        // 58.95.
        EXPECT_NEAR (glowUp.bounds.getY(), cy - c.half, 1e-4);
        EXPECT_NEAR (glowUp.bounds.getBottom(), cy - gap, 1e-4);
        EXPECT_NEAR (glowDown.bounds.getY(), cy + gap, 1e-4);
        EXPECT_NEAR (glowDown.bounds.getBottom(), cy + c.half, 1e-4);
        // Glow paths are 2 px wide and core paths 0.85 px wide.
        EXPECT_NEAR (glowUp.bounds.getWidth(), 2.0f, 1e-4);
        EXPECT_NEAR (coreUp.bounds.getWidth(), 0.85f, 1e-4);
    }
}

TEST (WaveformDrawing, GreyAndColourPassColours)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 300.0f, 100.0f);

    // The grey pass ignores the band shares and uses one slate colour: alpha 0.14 for the glow and
    // 0.52 for the core.
    const auto grey = draw (area, uniformWaveform (700, 1.0f, 0.2f, 0.5f, 0.2f, 0.1f), false, 1.0f);
    EXPECT_EQ (grey->context.paths[0].colour, juce::Colour ((juce::uint8) 82, 96, 118).withAlpha (0.14f));
    EXPECT_EQ (grey->context.paths[2].colour, juce::Colour ((juce::uint8) 82, 96, 118).withAlpha (0.52f));

    // The colour pass takes spectralColour of the column's shares, with alpha 0.2 for the glow and
    // 0.96 for the core.
    const auto colour = draw (area, uniformWaveform (700, 1.0f, 0.2f, 0.5f, 0.2f, 0.1f), true, 1.0f);
    const auto expected = AnalysisWaveformComponent::spectralColour (0.2f, 0.5f, 0.2f, 0.1f, 1.0f);
    EXPECT_EQ (expected, juce::Colour ((juce::uint8) 102, 254, 152));
    EXPECT_EQ (colour->context.paths[0].colour, expected.withAlpha (0.2f));
    EXPECT_EQ (colour->context.paths[2].colour, expected.withAlpha (0.96f));

    // All-zero shares fall back to the neutral 72, 86, 108 even in the colour pass.
    const auto silent = draw (area, uniformWaveform (700, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f), true, 1.0f);
    EXPECT_EQ (silent->context.paths[2].colour, juce::Colour ((juce::uint8) 72, 86, 108).withAlpha (0.96f));

    // An empty waveform draws no rectangle at all, not even the centre line.
    EXPECT_TRUE (draw (area, Waveform(), true, 1.0f)->context.rectangles.empty()) << "no waveform draws nothing";
}

TEST (WaveformDrawing, SpectralColour)
{
    struct Case
    {
        float low, mid, high, air, amplitude;
        int r, g, b;
    };

    // The strongest channel reaches 254 at amplitude 1 and 164 at amplitude 0, and the other
    // channels scale with it. For example, shares 0.5, 0.25 and 0.25 (high plus air) give 254,
    // 127, 127. Zero or near-zero shares give the neutral grey.
    const Case cases[] = {
        { 0, 0, 0, 0, 1.0f, 72, 86, 108 },
        { 1e-9f, 0, 0, 0, 1.0f, 72, 86, 108 },
        { 1, 0, 0, 0, 1.0f, 254, 0, 0 },
        { 1, 0, 0, 0, 0.0f, 164, 0, 0 },
        { 0.5f, 0.25f, 0.125f, 0.125f, 1.0f, 254, 127, 127 },
        { 0, 0, 0.8f, 0.8f, 1.0f, 0, 0, 254 },       // high + air is limited to 1
        { 1, 0.125f, 0, 0, 0.0f, 164, 21, 0 },       // 20.5 rounds away from zero
        { 2.0f, -1.0f, 0, 0.5f, 0.0f, 164, 0, 82 },  // shares are limited to 0..1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.low << " " << c.mid << " " << c.high << " " << c.air << " a=" << c.amplitude);
        const auto colour = AnalysisWaveformComponent::spectralColour (c.low, c.mid, c.high, c.air, c.amplitude);
        EXPECT_EQ (colour.getRed(), c.r);
        EXPECT_EQ (colour.getGreen(), c.g);
        EXPECT_EQ (colour.getBlue(), c.b);
        // The colour is always fully opaque. Alpha is applied by the caller.
        EXPECT_EQ (colour.getAlpha(), 255);
    }
}

TEST (WaveformDrawing, RevealClipsToWholePixels)
{
    struct Case
    {
        float reveal;
        bool clipped;
        juce::Rectangle<int> clip;
    };

    // The plot is 101 wide at x 10, and the clip width is 101 × reveal rounded: 0.5 gives 50.5,
    // which becomes 51. Negative reveals give an empty clip. At 0.998 the clip still covers the
    // full 101 px, while from 0.999 up no clip is set.
    const Case cases[] = {
        { 0.5f, true, { 10, 20, 51, 50 } }, // 50.5 rounds up
        { 0.0f, true, { 10, 20, 0, 50 } },
        { -0.3f, true, { 10, 20, 0, 50 } },
        { 0.998f, true, { 10, 20, 101, 50 } },
        { 0.999f, false, {} },
        { 1.0f, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "reveal " << c.reveal);
        const auto drawn = draw ({ 10.0f, 20.0f, 101.0f, 50.0f }, uniformWaveform (700, 0.9f), true, c.reveal);

        if (c.clipped)
        {
            ASSERT_EQ (drawn->context.clips.size(), 1u);
            EXPECT_EQ (drawn->context.clips.front(), c.clip);
        }
        else
        {
            EXPECT_TRUE (drawn->context.clips.empty());
        }

        EXPECT_EQ (drawn->saveDepthAfter, 1) << "the clip must not outlive the call";
    }
}

// The colour pass on screen: nothing at a progress of 0.00005, the left half up to a whole pixel at 0.5.
TEST (WaveformDrawing, ColourPassFollowsTheProgress)
{
    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);
    // The plot starts at x 12 and is 425 − 24 = 401 px wide.
    view.setBounds (0, 0, 425, 120); // plot from x = 12, 401 wide
    access.setWaveform (uniformWaveform (700, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f));

    const auto grey = render (view);
    // 0.00005 × 401 is about 0.02 px, which rounds to nothing, so the image must match the grey
    // render column for column.
    view.setEngineProgress (0.00005f);
    const auto almostNothing = render (view);
    view.setEngineProgress (0.5f);
    const auto half = render (view);

    for (int x = 0; x < grey.getWidth(); ++x)
        ASSERT_TRUE (sameColumn (grey, almostNothing, x)) << "column " << x;

    // 12 + 200.5 rounded away from zero: the colour reaches column 212 and stops before 213.
    EXPECT_FALSE (sameColumn (grey, half, 100));
    EXPECT_FALSE (sameColumn (grey, half, 212));
    for (int x = 213; x < grey.getWidth(); ++x)
        ASSERT_TRUE (sameColumn (grey, half, x)) << "column " << x;

    // Red bars where coloured.
    const auto bar = half.getPixelAt (100, 60 - 20);
    EXPECT_GT (bar.getRed(), bar.getGreen() + 60);
}

// The progress line is drawn only while busy and only strictly between 0.005 and 0.999.
TEST (WaveformDrawing, ProgressLine)
{
    struct Case
    {
        float progress;
        bool busy;
        bool line;
    };

    const Case cases[] = {
        { 0.005f, true, false }, { 0.0051f, true, true }, { 0.5f, true, true }, { 0.998f, true, true },
        { 0.999f, true, false }, { 1.0f, true, false },   { 0.5f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "progress " << c.progress << (c.busy ? ", busy" : ""));
        AnalysisWaveformComponent view;
        AnalysisWaveformTestAccess access (view);
        view.setBounds (0, 0, 425, 120);
        access.setWaveform (uniformWaveform (700, 0.0f)); // a waveform without bars: only the overlay shows
        // Fixes the busy sweep's phase so that each case renders it in the same place.
        access.setBusySweepPhase (0.3f);
        view.setEngineBusy (c.busy);
        view.setEngineProgress (c.progress);

        const auto image = render (view);
        // The line is expected near x = floor(12 + 401 × progress), so 0.5 gives 212. Columns one
        // either side are accepted, and the pixel is sampled at row 30.
        const int headPixel = (int) std::floor (12.0f + 401.0f * c.progress);
        bool found = false;
        for (int x = headPixel - 1; x <= headPixel + 1; ++x)
            found = found || looksLikeProgressLine (image.getPixelAt (x, 30));

        EXPECT_EQ (found, c.line);
    }
}

TEST (WaveformEngineState, Setters)
{
    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);

    // Progress is clamped to 0..1 and otherwise stored exactly, so even a step of 0.00005 is kept.
    const std::pair<float, float> progressCases[] = { { 1.7f, 1.0f }, { -0.2f, 0.0f }, { 0.42f, 0.42f }, { 0.42005f, 0.42005f } };
    for (auto [in, stored] : progressCases)
    {
        view.setEngineProgress (in);
        EXPECT_EQ (access.engineProgress(), stored) << "setEngineProgress " << in;
    }

    // Leaving the busy state keeps a running completion countdown. Entering it resets the
    // countdown to 0.
    access.setCompletionRepaints (20);
    view.setEngineBusy (false);
    EXPECT_EQ (access.completionRepaints(), 20);
    view.setEngineBusy (true);
    EXPECT_TRUE (access.engineBusy());
    EXPECT_EQ (access.completionRepaints(), 0) << "a new busy phase ends the completion repaints";
}

TEST (WaveformEngineState, CompletionHappensOnce)
{
    struct Case
    {
        const char* from;
        bool busy;
        float progress;
        bool completes;
    };

    // Completion starts the 48-repaint countdown unless the component is already idle at progress
    // 0.9995 or more. In that case the count set before the call stays at 5.
    const Case cases[] = {
        { "busy", true, 0.3f, true },
        { "busy at the end", true, 1.0f, true },
        { "stopped part-way", false, 0.6f, true },
        { "idle", false, 0.0f, true },
        { "already completed", false, 1.0f, false },
        { "completed nearly", false, 0.9995f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        AnalysisWaveformComponent view;
        AnalysisWaveformTestAccess access (view);
        view.setEngineBusy (c.busy);
        view.setEngineProgress (c.progress);
        access.setCompletionRepaints (5);

        view.setEngineCompleted();

        EXPECT_EQ (access.engineProgress(), 1.0f);
        EXPECT_FALSE (access.engineBusy());
        EXPECT_EQ (access.completionRepaints(), c.completes ? 48 : 5);

        // A second call in a row changes nothing.
        access.setCompletionRepaints (7);
        view.setEngineCompleted();
        EXPECT_EQ (access.completionRepaints(), 7);
    }
}

TEST (WaveformEngineState, TimerSweepsWhileBusyAndCountsDownCompletion)
{
    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);

    access.setBusySweepPhase (0.5f);
    access.tick();
    // While idle, a tick does not move the sweep.
    EXPECT_EQ (access.busySweepPhase(), 0.5f) << "idle: the sweep stands still";

    view.setEngineBusy (true);
    access.setBusySweepPhase (0.995f);
    // While busy, each tick advances the phase by 0.01 and wraps it at 1, so 0.995 becomes 0.005.
    access.tick();
    EXPECT_NEAR (access.busySweepPhase(), 0.005f, 1e-6);
    for (int i = 0; i < 100; ++i)
        access.tick();
    EXPECT_NEAR (access.busySweepPhase(), 0.005f, 1e-4) << "a full sweep takes 100 ticks";

    view.setEngineCompleted();
    // 47 ticks take the 48-repaint countdown down to 1. Two more ticks leave it at 0, not below.
    for (int i = 0; i < 47; ++i)
        access.tick();
    EXPECT_EQ (access.completionRepaints(), 1);
    access.tick();
    access.tick();
    EXPECT_EQ (access.completionRepaints(), 0);
    EXPECT_NEAR (access.busySweepPhase(), 0.005f, 1e-4) << "no longer busy";
}

} // namespace hlc::test
