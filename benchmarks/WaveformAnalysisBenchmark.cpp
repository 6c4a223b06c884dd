// Measures the waveform view's analysis of a 4-minute stereo 44.1 kHz song against decoding the same file
// alone, with the same reader and the same block size, and prints the ratio for WAV and MP3. The analysis
// computes at most 1600 transforms whatever the length, so decoding should dominate: the goal is a ratio of
// at most 1.3.
//
// The song is generated here. The MP3 copy is encoded with Debian's python3-soundfile (libsndfile with
// LAME); without it the MP3 case is skipped with a message.
//
//   WaveformAnalysisBenchmark [repetitions]

#include "editor/AnalysisWaveformComponent.h"
#include "tests/support/ProcessOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int songSeconds = 240;
constexpr int blockSize = 8192; // the analysis's read block

// Kick, bass, a chord pad and hi-hat noise: enough variety that the encoder and decoder do real work.
bool writeSong (const juce::File& file)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();

    const double twoPi = juce::MathConstants<double>::twoPi;
    juce::Random random (42);
    juce::AudioBuffer<float> second (2, (int) sampleRate);

    for (int s = 0; s < songSeconds; ++s)
    {
        for (int i = 0; i < second.getNumSamples(); ++i)
        {
            const double t = s + i / sampleRate;
            const double beatPos = std::fmod (t, 0.5);
            const double kick = 0.5 * std::exp (-beatPos * 18.0) * std::sin (twoPi * (50.0 + 80.0 * std::exp (-beatPos * 30.0)) * beatPos);
            const double bass = 0.2 * std::sin (twoPi * (s % 8 < 4 ? 55.0 : 73.4) * t);
            const double pad = 0.05 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
            const double hat = 0.08 * std::exp (-std::fmod (t + 0.25, 0.5) * 60.0) * (random.nextFloat() * 2.0 - 1.0);
            second.setSample (0, i, (float) (kick + bass + pad + hat));
            second.setSample (1, i, (float) (kick + bass + 0.8 * pad - hat));
        }

        if (! writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples()))
            return false;
    }

    return true;
}

juce::String encodeMp3 (const juce::File& wav, const juce::File& mp3)
{
    // Debian's interpreter: the one that sees python3-soundfile.
    const juce::String script = "import sys, soundfile as sf\n"
                                "data, rate = sf.read(sys.argv[1], dtype='float32')\n"
                                "sf.write(sys.argv[2], data, rate, format='MP3', subtype='MPEG_LAYER_III')\n";
    juce::String output;
    const auto exitCode = hlc::test::runToEnd ({ "/usr/bin/python3", "-c", script, wav.getFullPathName(), mp3.getFullPathName() },
                                               output);

    if (exitCode != 0 || ! mp3.existsAsFile() || mp3.getSize() == 0)
        return "no MP3 encoder (python3-soundfile with MP3 support): " + output.trim().getLastCharacters (200);

    return {};
}

// Reads the whole file the way the analysis does, without analysing it.
double decodeOnly (juce::AudioFormatManager& formats, const juce::File& file, float& checksum)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return -1.0;

    const int channels = reader->numChannels >= 2 ? 2 : 1;
    juce::AudioBuffer<float> block (channels, blockSize);
    const juce::int64 length = std::max<juce::int64> (reader->lengthInSamples, 1);

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        const int n = (int) std::min<juce::int64> (length - position, blockSize);
        block.clear();

        if (! reader->read (&block, 0, n, position, true, channels == 2))
            return -1.0;

        checksum += block.getSample (0, n / 2);
    }

    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

double analyse (hlc::AnalysisWaveformComponent& view, const juce::File& file, size_t& columns)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    hlc::AnalysisWaveformComponent::WaveformData data;
    juce::String error;

    if (! view.analyseFile (file, data, error))
    {
        std::fprintf (stderr, "analysis failed: %s\n", error.toRawUTF8());
        return -1.0;
    }

    columns = data.amplitude.size();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

bool measure (const char* label, const juce::File& file, int repetitions)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    hlc::AnalysisWaveformComponent view;
    float checksum = 0.0f;
    size_t columns = 0;

    // Once each before timing, so the file is in the page cache for both.
    if (decodeOnly (formats, file, checksum) < 0.0 || analyse (view, file, columns) < 0.0)
    {
        std::fprintf (stderr, "%s: could not read %s\n", label, file.getFullPathName().toRawUTF8());
        return false;
    }

    std::vector<double> decodeTimes, analysisTimes;

    for (int r = 0; r < repetitions; ++r)
    {
        decodeTimes.push_back (decodeOnly (formats, file, checksum));
        analysisTimes.push_back (analyse (view, file, columns));
    }

    const double decode = median (decodeTimes);
    const double analysis = median (analysisTimes);
    static volatile float sink;
    sink = checksum; // keeps the decoding from being optimised away

    std::printf ("%-4s decode only %.3f s   analysis %.3f s   ratio %.2fx (goal <= 1.30x)   %zu columns\n",
                 label, decode, analysis, analysis / decode, columns);
    std::fflush (stdout);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("hlc-waveform-bench", "", false);
    folder.createDirectory();
    const auto wav = folder.getChildFile ("song.wav");
    const auto mp3 = folder.getChildFile ("song.mp3");
    int status = 0;

    std::printf ("4-minute stereo 44.1 kHz song, median of %d runs, read blocks of %d samples\n", repetitions, blockSize);

    if (! writeSong (wav) || ! measure ("WAV", wav, repetitions))
        status = 1;

    if (const auto problem = encodeMp3 (wav, mp3); problem.isNotEmpty())
        std::printf ("MP3  skipped: %s\n", problem.toRawUTF8());
    else if (! measure ("MP3", mp3, std::max (1, repetitions / 2)))
        status = 1;

    folder.deleteRecursively();
    return status;
}
