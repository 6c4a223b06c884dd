#include "bridges/EngineBridge.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/ProcessOutput.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using hlc::EngineBridge;
using hlc::EngineState;
using hlc::test::ScopedEnvironmentVariable;

// Decodes a whole file into one buffer. If no registered format opens it, the buffer comes back
// empty and rate is left untouched.
juce::AudioBuffer<float> readAll (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;

    if (reader == nullptr)
        return audio;

    rate = reader->sampleRate;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// The real stand-in engine, installed with its own installer, separating a short song end to end.
TEST (StandInEngine, InstallerAndVocalRunnerSeparateASong)
{
    hlc::test::TempFolder temp;
    const auto root = temp.file ("engine folder");
    juce::String installOutput;
    ASSERT_TRUE (hlc::test::installStandInEngine (root, installOutput)) << installOutput;

    ScopedEnvironmentVariable engineRoot ("HLC_ENGINE_ROOT", root.getFullPathName());
    ScopedEnvironmentVariable jobsRoot ("HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName());

    // A centred harmonic tone (the "voice") with noise only on the left.
    const int frames = 44100 * 2 + 123;
    // The two seconds plus 123 frames is not a round block count, so a stem padded or cut to whole
    // blocks fails the sample-count checks below.
    const auto song = hlc::test::makeVoiceOverNoiseSong (frames, 330.0f, 5, 7);
    const auto songFile = temp.file ("mix song.wav");
    ASSERT_TRUE (hlc::test::writeWav (songFile, song, 44100.0, 24));

    EngineBridge bridge;
    ASSERT_EQ (bridge.getState(), EngineState::Ready) << bridge.getStatusText();
    EXPECT_EQ (bridge.getBackendDescription(),
               "macOS plugin engine 1.4.0 | vocal runtime 2.1.0 | model melband-roformer-v1 | external process | hlc.plugin-engine/1");

    juce::String error;
    ASSERT_TRUE (bridge.startExtraction (songFile, error)) << error;
    // The engine's progress lines only ever move the bar forwards while the job runs.
    float highest = 0.0f;
    juce::String wentBack;
    // Polled until idle. The first drop while busy is recorded, and highest only counts readings
    // taken while busy, so values read after the job ends are not judged.
    ASSERT_TRUE (hlc::test::waitUntil ([&]
    {
        const auto progress = bridge.getProgress();
        const bool busy = bridge.isBusy();

        if (busy && progress < highest && wentBack.isEmpty())
            wentBack << highest << " -> " << progress;

        if (busy)
            highest = juce::jmax (highest, progress);

        return ! busy;
    }, 60000));
    ASSERT_EQ (bridge.getState(), EngineState::Completed) << bridge.getStatusText() << "\n"
                                                          << bridge.getArtifacts().engineLogFile.loadFileAsString();
    EXPECT_TRUE (wentBack.isEmpty()) << wentBack;
    EXPECT_GE (highest, 0.01f); // the engine was seen starting
    EXPECT_EQ (bridge.getProgress(), 1.0f);

    const auto artifacts = bridge.getArtifacts();
    double vocalsRate = 0, instrumentalRate = 0;
    const auto vocals = readAll (artifacts.vocalsFile, vocalsRate);
    const auto instrumental = readAll (artifacts.instrumentalFile, instrumentalRate);
    ASSERT_EQ (vocals.getNumSamples(), frames);
    ASSERT_EQ (instrumental.getNumSamples(), frames);
    EXPECT_EQ (vocalsRate, 44100.0);
    EXPECT_EQ (instrumentalRate, 44100.0);

    double songRate = 0;
    // The sum is compared with the decoded file, not the generated buffer, so rounding from
    // writing at 24 bits does not count against the 1e-5 bound.
    const auto decodedSong = readAll (songFile, songRate);
    float worst = 0.0f;
    double voiceInVocals = 0, voiceEnergy = 0;
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < 2; ++c)
            worst = juce::jmax (worst, std::abs (vocals.getSample (c, i) + instrumental.getSample (c, i) - decodedSong.getSample (c, i)));
        // Channel 1 carries only the voice, since the noise is on the left. Its dot product with
        // the vocals, divided by its own energy, is near 1 when the voice is kept and near 0 when
        // lost; more than half is required.
        voiceInVocals += (double) vocals.getSample (1, i) * song.getSample (1, i);
        voiceEnergy += (double) song.getSample (1, i) * song.getSample (1, i);
    }
    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_GT (voiceInVocals / voiceEnergy, 0.5);

    const auto log = artifacts.engineLogFile.loadFileAsString();
    EXPECT_TRUE (log.contains ("PROGRESS|100|Vocal separation finished")) << log;
    EXPECT_TRUE (log.contains ("VOCAL_MODEL|roformer|melband-roformer-v1|device=auto|passes=2")) << log;
    EXPECT_TRUE (log.contains ("ENGINE_COMPLETION|PASS|artifacts_published")) << log;
}

TEST (StandInEngine, PythonChecksOfTheSeparation)
{
    // Through the environment, so that the interpreters the checks start write no byte code into the sources either.
    ScopedEnvironmentVariable noByteCode ("PYTHONDONTWRITEBYTECODE", "1");
    juce::String output;
    // Discovers and runs every unittest module under tests/engine in the source tree; it must exit
    // with 0 within 240 seconds, and its output is printed otherwise.
    EXPECT_EQ (hlc::test::runToEnd ({ "/usr/bin/python3", "-m", "unittest", "discover", "-s",
                                      juce::File (HLC_SOURCE_DIR).getChildFile ("tests/engine").getFullPathName() },
                                    output, 240000),
               0)
        << output;
}

} // namespace
