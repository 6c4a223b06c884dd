// Times the stand-in singer-replacement runner on a generated 3-minute stereo vocal, pinned to one core.
// The full-song job of a typical song must finish well under a minute; exits 1 when it takes 60 s or more
// or the runner fails.
//
//     build/dev/benchmarks/VoiceCloneRunnerBenchmark [runner.py]   (default: engine/voice/ of the sources)

#include "tests/support/ProcessOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sched.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
// The same rate is used both for generating the samples and in the WAV header.
constexpr double sampleRate = 44100.0;

// Writes a 24-bit WAV of a bright sung tone: 24 harmonics at 1/h amplitude, with a 1% vibrato. It
// returns false if no writer can be created or the write fails.
bool writeSungVowel (const juce::File& file, double f0, double seconds, int channels)
{
    const auto samples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> audio (channels, samples);
    double phase = 0.0;

    for (int n = 0; n < samples; ++n)
    {
        const auto t = n / sampleRate;
        // A slow melody of whole tones, so the pitch track is not a single note.
        const auto note = f0 * std::pow (2.0, (double) ((n / (int) sampleRate) % 5) * 2.0 / 12.0);
        // Phase is accumulated rather than computed from t, so note changes don't jump; at n = 3 ×
        // 44100 the step is 3, giving 196 × 2^(6/12) ≈ 277.2 Hz.
        phase += juce::MathConstants<double>::twoPi * note * (1.0 + 0.01 * std::sin (30.0 * t)) / sampleRate;
        double value = 0.0;

        // The highest component stays below Nyquist: with f0 392 the top note is about 622 Hz, and
        // 24 × 622 ≈ 14.9 kHz is under 22.05 kHz.
        for (int h = 1; h <= 24; ++h)
            value += std::sin (h * phase) / (double) h;

        for (int c = 0; c < channels; ++c)
            audio.setSample (c, n, (float) (0.15 * value));
    }

    // FileOutputStream writes after any existing content, so the old file is removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));

    if (writer == nullptr)
        return false;

    // Once the writer exists it owns the stream, so ownership is released here; on the null path
    // the unique_ptr still deletes the stream.
    stream.release();
    // The writer is destroyed on return, which finishes the WAV file.
    return writer->writeFromAudioSampleBuffer (audio, 0, samples);
}
} // namespace

int main (int argc, char** argv)
{
    const auto runner = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]))
                                 : juce::File (HLC_SOURCE_DIR).getChildFile ("engine/voice/render_direct_singing_voice_conversion.py");
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("hlc-voice-benchmark", "", false);
    folder.createDirectory();

    const auto performance = folder.getChildFile ("vocals_ai_final.wav");
    const auto reference = folder.getChildFile ("reference.wav");

    // The performance is 180 s stereo at 196 Hz; the target voice is 20 s mono at 392 Hz.
    if (! writeSungVowel (performance, 196.0, 180.0, 2) || ! writeSungVowel (reference, 392.0, 20.0, 1))
    {
        std::cerr << "could not write the test audio\n";
        return 1;
    }

    // One core for the runner (the child inherits the affinity) and no helper threads in numeric libraries.
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET ((int) (juce::Time::currentTimeMillis() % juce::SystemStats::getNumCpus()), &one);
    sched_setaffinity (0, sizeof (one), &one);
    for (auto* name : { "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS" })
        setenv (name, "1", 1);

    // The output path given here is the same file whose size is checked after the run.
    const juce::StringArray arguments {
        "/usr/bin/python3", "-X", "utf8", "-u", runner.getFullPathName(),
        "--engine-root", runner.getParentDirectory().getFullPathName(),
        "--performance-reference", performance.getFullPathName(),
        "--target-voice", reference.getFullPathName(),
        "--performance-source-output", folder.getChildFile ("aligned.wav").getFullPathName(),
        "--output", folder.getChildFile ("vocals_singer_replaced_preview.wav").getFullPathName(),
        "--manifest", folder.getChildFile ("manifest.json").getFullPathName(),
        "--device", "auto", "--chunk-seconds", "20", "--chunk-overlap-seconds", "1.5",
        "--resume-state", folder.getChildFile ("resume.json").getFullPathName(),
        "--diffusion-steps", "40", "--silence-threshold-db", "-50", "--source-audio-mix", "0",
        "--generated-consonant-clarity", "0.08", "--bridge-idle-timeout-seconds", "1200",
        "--bridge-max-runtime-seconds", "21600", "--semi-tone-shift", "12", "--ui-language", "en"
    };

    juce::String output;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto exitCode = hlc::test::runToEnd (arguments, output);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    // Size is read before the folder is deleted; a missing file reports 0 and so fails the size
    // check.
    const auto produced = folder.getChildFile ("vocals_singer_replaced_preview.wav").getSize();
    folder.deleteRecursively();

    std::printf ("stand-in voice clone, 180 s stereo vocal at 44.1 kHz on one core: %.2f s (exit %d, %lld bytes)\n",
                 seconds, exitCode, (long long) produced);

    // A failed exit code or an output under 4096 bytes counts as failure whatever the time, and
    // the runner's output is shown.
    if (exitCode != 0 || produced < 4096)
    {
        std::cerr << output << "\n";
        return 1;
    }

    // A successful run still exits 1 at 60 s or more; 59.99 s passes.
    return seconds < 60.0 ? 0 : 1;
}
