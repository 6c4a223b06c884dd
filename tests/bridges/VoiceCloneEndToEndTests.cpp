/*
 * Drives VoiceCloneBridge end to end against a complete engine installed into a temporary root,
 * with synthesized audio as input: a 220 Hz stereo vowel as the performance and a 440 Hz mono
 * vowel as the reference. The bridge first runs an English system test with the automatic
 * register, then a German full-song job with the shift that test applied. The checks read the
 * written WAV files, the job logs and the JSON manifests. The two pitches are one octave apart, so
 * the automatic register is expected to come out at +12 semitones.
 */
#include "bridges/VoiceCloneBridge.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/VoiceCloneTestFolder.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hlc
{
namespace
{

// Shared by synthesis and by the expected output lengths; 3 seconds is 66150 samples.
constexpr double sampleRate = 22050.0;

// A sung vowel: harmonics of f0 with light vibrato, shaped by two resonances, faded in and out.
juce::AudioBuffer<float> sungVowel (double f0, double seconds, int channels)
{
    const auto samples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> audio (channels, samples);
    double phase = 0.0;

    for (int n = 0; n < samples; ++n)
    {
        const auto t = n / sampleRate;
        // Phase accumulates the instantaneous frequency, f0 with ±1% vibrato at 5 Hz, so pitch
        // bends stay continuous without clicks.
        phase += juce::MathConstants<double>::twoPi * f0 * (1.0 + 0.01 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * t))
                 / sampleRate;
        double value = 0.0;

        // Harmonics stop 500 Hz below Nyquist (10525 Hz); for f0 220 that keeps h from 1 to 47,
        // since 48 × 220 = 10560.
        for (int h = 1; h * f0 < sampleRate / 2 - 500; ++h)
        {
            const auto f = h * f0;
            // Two Gaussian bumps of width 250 Hz at 700 and 1200 Hz give a vowel-like spectrum;
            // the 0.02 floor keeps every harmonic audible.
            const auto weight = std::exp (-std::pow ((f - 700.0) / 250.0, 2.0))
                              + std::exp (-std::pow ((f - 1200.0) / 250.0, 2.0)) + 0.02;
            value += weight * std::sin (h * phase);
        }

        // Linear 50 ms fades at both ends, since t × 20 reaches 1 at 0.05 s.
        const auto edge = std::min ({ 1.0, t * 20.0, (seconds - t) * 20.0 });

        for (int c = 0; c < channels; ++c)
            audio.setSample (c, n, (float) (0.2 * value * edge));
    }

    return audio;
}

// Unparsable or missing files give a void var, so the getProperty calls below fall back to their
// defaults and fail the comparison.
juce::var readJson (const juce::File& file) { return juce::JSON::parse (file.loadFileAsString()); }

TEST (VoiceCloneEndToEnd, installedStandInReSingsTheVocalsInTheReferenceRegister)
{
    test::VoiceCloneTestFolder temp;
    const auto engineRoot = temp.file ("engine root");
    juce::String installOutput;
    ASSERT_TRUE (test::installStandInEngine (engineRoot, installOutput)) << installOutput;
    // Set after installation and before the bridge exists, because the bridge looks for the engine
    // when it is constructed.
    test::ScopedEnvironmentVariable root ("HLC_ENGINE_ROOT", engineRoot.getFullPathName());

    const auto project = temp.file ("jobs/job_e2e");
    const auto performance = project.getChildFile ("stems/vocals_ai_final.wav");
    const auto reference = temp.file ("reference.wav");
    performance.getParentDirectory().createDirectory();
    ASSERT_TRUE (test::writeWav (performance, sungVowel (220.0, 3.0, 2), sampleRate));
    ASSERT_TRUE (test::writeWav (reference, sungVowel (440.0, 2.0, 1), sampleRate));

    // The installed engine is what the bridge looks for.
    VoiceCloneBridge bridge;
    ASSERT_TRUE (bridge.isAvailable()) << bridge.getStatusText();
    // The version is read from the installed manifest rather than written into the test.
    EXPECT_EQ (bridge.getBackendDescription(),
               "macOS plugin Voice Clone engine halcyra-standin-spectral-clone | engine "
                   + juce::JSON::parse (engineRoot.getChildFile ("engine_manifest.json").loadFileAsString())
                         .getProperty ("engineVersion", {}).toString() + " | Seed-VC");

    // System tests always run in English with the automatic register and shift 0; full songs run
    // in German with the given shift. The 60-second wait allows for real processing.
    auto runJob = [&] (bool systemTest, int shift)
    {
        juce::String error;
        const auto started = systemTest ? bridge.startSystemTest (project, performance, reference, true, true, 0, error)
                                        : bridge.startFullSong (project, performance, reference, false, false, shift, error);
        EXPECT_TRUE (started) << error;
        EXPECT_TRUE (test::waitUntil ([&] { return ! bridge.isBusy(); }, 60000));
    };

    // System test with the automatic register: one octave up to meet the reference.
    runJob (true, 0);
    ASSERT_EQ (bridge.getState(), VoiceCloneState::TestReady) << bridge.getStatusText();
    // One octave up, from 220 Hz to the 440 Hz reference.
    EXPECT_EQ (bridge.getAppliedSemitoneShift(), 12);
    EXPECT_NEAR (bridge.getRegisterDeltaSemitones(), 12.0, 0.5);

    auto record = bridge.getArtifacts();
    for (const auto& file : { record.systemTestVocals, record.systemTestRawSeedVc, record.systemTestSource,
                              record.systemTestManifest, record.logFile })
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (record.systemTestVocals));
        ASSERT_NE (reader, nullptr);
        // The output keeps the performance's rate and two channels.
        EXPECT_EQ (reader->sampleRate, sampleRate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) (3.0 * sampleRate)); // shorter than the 12 s preview
    }

    const auto testLog = record.logFile.loadFileAsString();
    EXPECT_TRUE (testLog.contains ("VOICE_OCTAVE_SELECTION|")) << testLog;
    EXPECT_TRUE (testLog.contains ("CHUNK|1|1|complete")) << testLog;
    // The manifest records the same +12 shift that the bridge reported.
    EXPECT_EQ ((int) readJson (record.systemTestManifest).getProperty ("semiToneShift", 0), 12);

    // The full song with the register the test applied, worded in German.
    runJob (false, bridge.getAppliedSemitoneShift());
    ASSERT_EQ (bridge.getState(), VoiceCloneState::FullCompleted) << bridge.getStatusText();
    record = bridge.getArtifacts();
    EXPECT_TRUE (record.systemTestVocals.existsAsFile()); // the test stays with the same reference
    for (const auto& file : { record.fullVocals, record.fullAlignedPerformance, record.fullManifest })
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    const auto manifest = readJson (record.fullManifest);
    EXPECT_EQ ((int) manifest.getProperty ("semiToneShift", 0), 12);
    // The job's German language reaches the runner and is written into its manifest.
    EXPECT_EQ (manifest.getProperty ("uiLanguage", {}).toString(), "de");
    // The German completion text in the log shows the runner produced its own messages in the
    // job's language.
    EXPECT_TRUE (record.logFile.loadFileAsString().contains (juce::String::fromUTF8 ("Sänger-Austausch abgeschlossen")));

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (record.fullVocals));
    ASSERT_NE (reader, nullptr);
    // The full song keeps the performance's length of 66150 samples.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (3.0 * sampleRate));
}

} // namespace
} // namespace hlc
