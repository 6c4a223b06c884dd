// What the processor does on the audio thread: monitor gain, meter, play-head flag, capture feed, and the
// instrument's silence.
#include "plugin/AudioRules.h"
#include "plugin/PluginProcessor.h"
#include "tests/plugin/processor/ProcessorTestDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
};

void setParameter (HalcyraAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

juce::AudioBuffer<float> constantBlock (float value, int channels = 2)
{
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, blockSize);

    return block;
}

void process (HalcyraAudioProcessor& p, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}
} // namespace

TEST (GainLaw, DecibelsBecomeGainAndSilenceAtOrBelowMinus100)
{
    const struct { float dB; float gain; } rows[] = {
        { 0.0f, 1.0f },
        { -24.0f, std::pow (10.0f, -1.2f) },
        { 12.0f, std::pow (10.0f, 0.6f) },
        { -99.9f, std::pow (10.0f, -4.995f) },
        { -100.0f, 0.0f },
        { -140.0f, 0.0f },
    };

    for (const auto& row : rows)
        EXPECT_NEAR (hlc::decibelsToGain (row.dB), row.gain, row.gain * 1.0e-5f) << row.dB;

    EXPECT_FALSE (hlc::isSwitchOn (0.49f));
    EXPECT_TRUE (hlc::isSwitchOn (0.5f));
}

TEST (AudioPath, MonitorGainScalesTheInputOrTheInstrumentIsSilent)
{
    for (const float gainDb : { 0.0f, -24.0f, 12.0f })
    {
        HalcyraAudioProcessor p;
        p.prepareToPlay (rate, blockSize);
        setParameter (p, "monitorGainDb", gainDb);

        auto block = hlc::test::makeSine (2, blockSize, rate, 440.0, 0.5f);
        const auto original = block;
        process (p, block);

        const float expectedGain = instrument ? 0.0f : std::pow (10.0f, 0.05f * gainDb);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; i += 37)
                EXPECT_NEAR (block.getSample (ch, i), original.getSample (ch, i) * expectedGain, 1.0e-6f) << gainDb;
    }
}

// The one place the switch could act is a stem preview while the host stands still: the preview keeps
// sounding either way, because the processor never lets it follow the host.
TEST (AudioPath, FollowHostTransportChangesNothingHeard)
{
    hlc::test::TempFolder temp;
    const auto vocals = temp.file ("vocals.wav");
    const auto instrumental = temp.file ("instrumental.wav");
    auto constant = [] (float value)
    {
        juce::AudioBuffer<float> audio (2, (int) rate);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, audio.getNumSamples());
        return audio;
    };
    ASSERT_TRUE (hlc::test::writeWav (vocals, constant (0.25f), rate, 24));
    ASSERT_TRUE (hlc::test::writeWav (instrumental, constant (0.125f), rate, 24));

    HalcyraAudioProcessor a, b;
    FakePlayHead stoppedHost;
    setParameter (b, "followHostTransport", 1.0f);

    for (auto* p : { &a, &b })
    {
        p->prepareToPlay (rate, blockSize);
        p->setPlayHead (&stoppedHost);
        juce::String error;
        ASSERT_TRUE (p->stemPreviewPlayer.load (vocals, instrumental, error)) << error;
        p->stemPreviewPlayer.play();
    }

    juce::Thread::sleep (300); // the read-ahead threads fill their buffers

    auto blockA = hlc::test::makeSine (2, blockSize, rate, 220.0, 0.3f);
    auto blockB = blockA;
    process (a, blockA);
    process (b, blockB);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (blockB.getSample (ch, i), blockA.getSample (ch, i));
            ASSERT_NEAR (blockB.getSample (ch, i), 0.375f, 1.0e-5f) << "the preview, not the host's audio";
        }

    // A transport's stop waits for the audio thread's next block.
    for (auto* p : { &a, &b })
    {
        hlc::test::AudioThread audio (*p);
        p->stemPreviewPlayer.unload();
    }

    for (auto* p : { &a, &b })
        p->setPlayHead (nullptr);
}

TEST (AudioPath, PlayHeadMeterAndCounters)
{
    HalcyraAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    EXPECT_EQ (p.getHostSampleRate(), rate);

    FakePlayHead head;
    auto block = constantBlock (0.0f);
    block.setSample (1, 100, -0.75f);
    block.setSample (0, 10, 0.25f);

    // No play head at all counts as not playing.
    process (p, block);
    EXPECT_FALSE (p.isHostPlaying());

    p.setPlayHead (&head);
    head.playing = true;
    process (p, block);
    EXPECT_TRUE (p.isHostPlaying());

    head.hasPosition = false;
    process (p, block);
    EXPECT_FALSE (p.isHostPlaying());

    if (instrument)
    {
        EXPECT_EQ (p.getProcessedBlockCount(), 0);
        EXPECT_EQ (p.getInputPeakLevel(), 0.0f);
    }
    else
    {
        EXPECT_EQ (p.getProcessedBlockCount(), 3);
        EXPECT_FLOAT_EQ (p.getInputPeakLevel(), 0.75f);
        EXPECT_NE (p.getLastProcessBlockMs(), 0u);

        juce::AudioBuffer<float> cleared (2, blockSize);
        cleared.clear();
        process (p, cleared);
        EXPECT_EQ (p.getInputPeakLevel(), 0.0f);
    }

    p.setPlayHead (nullptr);
    p.releaseResources();
    EXPECT_EQ (p.getHostSampleRate(), 0.0);
}

TEST (AudioPath, InstrumentDiscardsIncomingMidi)
{
    if (! instrument)
        GTEST_SKIP() << "instrument build only";

    HalcyraAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    auto block = hlc::test::makeSine (2, blockSize, rate, 440.0, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    p.processBlock (block, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
}

TEST (AudioPath, ProcessBlockAllocatesNothing)
{
    HalcyraAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    FakePlayHead head;
    head.playing = true;
    p.setPlayHead (&head);

    juce::String error;
    const bool capturing = ! instrument && p.startCapture (error);

    if (! instrument)
    {
        ASSERT_TRUE (capturing) << error;
    }

    auto block = hlc::test::makeSine (2, blockSize, rate, 440.0, 0.5f);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    process (p, block); // first call outside the counter: lazily created framework state is not ours

    {
        hlc::test::ScopedAllocationCounter counter;

        for (int i = 0; i < 50; ++i)
        {
            // Each block brings its own events, as from a host; the effect leaves them in the buffer.
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            p.processBlock (block, midi);
        }

        EXPECT_EQ (counter.count(), 0);
    }

    p.stopCapture();
    p.setPlayHead (nullptr);
}

// The capture feed follows the transport when the host reports one, and otherwise records from the first
// audible block on.
TEST (CaptureFeed, PushesBlocksByTransportAndSignal)
{
    if (instrument)
        GTEST_SKIP() << "effect build only";

    HalcyraAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    FakePlayHead head;
    p.setPlayHead (&head);

    juce::String error;
    ASSERT_TRUE (p.startCapture (error)) << error;

    struct Step { bool playing; float level; bool expectPushed; bool signalSeen; bool transportSeen; };
    const Step steps[] = {
        { false, 0.0f, false, false, false },    // stopped and silent: nothing yet
        { false, 1.0e-5f, false, false, false }, // at the threshold is not above it
        { false, 2.0e-5f, true, true, false },   // first audible block starts the recording
        { false, 0.0f, true, true, false },      // ...and every block after it, silent ones too
        { true, 0.0f, true, true, true },        // transport seen running
        { false, 0.5f, false, true, true },      // from now on only blocks with the transport running
        { true, 0.5f, true, true, true },
    };

    juce::int64 expectedSamples = 0;

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        head.playing = step.playing;
        auto block = constantBlock (0.0f);
        block.setSample (0, 7, step.level);
        process (p, block);

        if (step.expectPushed)
            expectedSamples += blockSize;

        EXPECT_EQ (p.wasCaptureSignalSeen(), step.signalSeen) << "step " << i;
        EXPECT_EQ (p.wasCaptureTransportSeen(), step.transportSeen) << "step " << i;
        EXPECT_DOUBLE_EQ (p.captureWriter.getCaptureDurationSeconds(), (double) expectedSamples / rate) << "step " << i;
    }

    p.releaseResources(); // releasing always ends a running capture
    EXPECT_FALSE (p.captureWriter.isCapturing());
    p.setPlayHead (nullptr);
}

TEST (CaptureRules, StartCaptureRefusalsAndUsability)
{
    HalcyraAudioProcessor p;
    juce::String error;

    if (instrument)
    {
        EXPECT_FALSE (p.startCapture (error));
        EXPECT_EQ (error, "DAW capture is available in Halcyra FX. Drop or load a song in this plug-in instead.");
        return;
    }

    // Before the host prepares audio the writer has no sample rate.
    EXPECT_FALSE (p.startCapture (error));
    EXPECT_EQ (error, "The DAW has not supplied a valid sample rate yet.");

    p.prepareToPlay (rate, blockSize);
    ASSERT_TRUE (p.startCapture (error)) << error;
    const auto file = p.captureWriter.getLastCaptureFile();
    EXPECT_TRUE (p.startCapture (error)); // already capturing: nothing changes
    EXPECT_EQ (p.captureWriter.getLastCaptureFile(), file);

    FakePlayHead head;
    head.playing = true;
    p.setPlayHead (&head);

    // 0.5 s of signal: stopped, but too short to be a song.
    const int blocks = (int) (rate / 2) / blockSize;

    for (int i = 0; i < blocks; ++i)
    {
        auto block = constantBlock (0.1f);
        process (p, block);
        juce::Thread::sleep (1);
    }

    p.stopCapture();
    EXPECT_EQ (p.getExtractionInputFile(), juce::File());
    const auto written = blocks - p.captureWriter.getDroppedBlockCount();
    EXPECT_DOUBLE_EQ (p.getExtractionInputDurationSeconds(), (double) (written * blockSize) / rate);
    p.setPlayHead (nullptr);
}
