#include "bridges/EngineBridge.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using hlc::EngineBridge;
using hlc::EngineState;
using hlc::test::ScopedEnvironmentVariable;

juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}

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
    const auto installer = juce::File (HLC_SOURCE_DIR).getChildFile ("engine/install.sh");
    const auto command = "bash " + quoted (installer) + " " + quoted (root) + " > " + quoted (temp.file ("install.log")) + " 2>&1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << temp.file ("install.log").loadFileAsString();

    ScopedEnvironmentVariable engineRoot ("HLC_ENGINE_ROOT", root.getFullPathName());
    ScopedEnvironmentVariable jobsRoot ("HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName());

    // A centred harmonic tone (the "voice") with noise only on the left.
    const int frames = 44100 * 2 + 123;
    juce::AudioBuffer<float> song (2, frames);
    juce::Random random (7);
    for (int i = 0; i < frames; ++i)
    {
        float voice = 0.0f;
        for (int k = 1; k <= 5; ++k)
            voice += 0.2f / (float) k * std::sin (2.0f * juce::MathConstants<float>::pi * 330.0f * (float) k * (float) i / 44100.0f);
        song.setSample (0, i, voice + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        song.setSample (1, i, voice);
    }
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
    const auto decodedSong = readAll (songFile, songRate);
    float worst = 0.0f;
    double voiceInVocals = 0, voiceEnergy = 0;
    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < 2; ++c)
            worst = juce::jmax (worst, std::abs (vocals.getSample (c, i) + instrumental.getSample (c, i) - decodedSong.getSample (c, i)));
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
    hlc::test::TempFolder temp;
    const auto source = juce::File (HLC_SOURCE_DIR);
    const auto command = "cd " + quoted (source) + " && PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m unittest discover -s tests/engine > "
                       + quoted (temp.file ("out.txt")) + " 2>&1";
    EXPECT_EQ (std::system (command.toRawUTF8()), 0) << temp.file ("out.txt").loadFileAsString();
}

} // namespace
