// The effect's audio thread under full load, as a host drives it: 64-sample stereo blocks at 48 kHz, one
// block every 1.33 ms of real time, on a thread of its own (real-time priority when the system allows it).
// Three runs:
//   - the stem preview plays 44.1 kHz stems, so both transports resample;
//   - the MIDI preview plays chords of 40 notes, more than its 24 voices, so every chord steals voices;
//   - a capture is written while the host plays, with the MIDI preview sounding as well.
// For each run the median, the 99.9th percentile and the longest block time are printed, also as a share of
// the block's real-time budget.
//
//   AudioThreadLoadBenchmark [seconds per run, default 15]
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 64;
constexpr double budgetMicroseconds = 1.0e6 * blockSize / hostRate;

class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePosition);
        return info;
    }

    juce::int64 samplePosition = 0;
};

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> tone (double seconds, double rate, double frequency, float level)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (i + 17 * ch) / rate));

    return audio;
}

// Chords of 40 notes every 1/8 s, each held for 3/8 s.
bool writeDenseMidi (const juce::File& file, double seconds)
{
    constexpr int ticksPerQuarter = 960; // 120 BPM: 1920 ticks per second
    juce::MidiMessageSequence sequence;

    for (int chord = 0; chord * 0.125 < seconds; ++chord)
    {
        for (int note = 36; note < 76; ++note)
        {
            sequence.addEvent (juce::MidiMessage::noteOn (1 + note % 3, note, (juce::uint8) 90), chord * 240.0);
            sequence.addEvent (juce::MidiMessage::noteOff (1 + note % 3, note), chord * 240.0 + 720.0);
        }
    }

    sequence.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (sequence);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midi.writeTo (out);
}

struct Figures
{
    double median, p999, longest;
};

// Calls processBlock once per block period on its own thread and returns each block's duration in µs.
std::vector<double> runAudioThread (HalcyraAudioProcessor& processor, PlayingHost& host, int blocks, bool& realtimePriority)
{
    std::vector<double> durations ((size_t) blocks);
    std::atomic<bool> priorityGranted { false };

    std::thread audio ([&]
    {
        sched_param param {};
        param.sched_priority = 70;
        priorityGranted.store (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto input = tone (1.0, hostRate, 330.0, 0.3f);
        const auto period = std::chrono::duration<double, std::micro> (budgetMicroseconds);
        auto next = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            std::this_thread::sleep_until (next);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);

            const int offset = (int) ((b * blockSize) % (input.getNumSamples() - blockSize));
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, offset, blockSize);

            midi.clear();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            const auto end = std::chrono::steady_clock::now();
            host.samplePosition += blockSize;
            durations[(size_t) b] = std::chrono::duration<double, std::micro> (end - start).count();
        }
    });

    audio.join();
    realtimePriority = priorityGranted.load();
    return durations;
}

Figures summarise (std::vector<double> durations)
{
    // The first second warms caches and lets the read-ahead threads fill their buffers.
    const auto warmUp = std::min (durations.size() / 10, (size_t) (hostRate / blockSize));
    durations.erase (durations.begin(), durations.begin() + (long) warmUp);
    std::sort (durations.begin(), durations.end());
    const auto at = [&durations] (double q) { return durations[std::min (durations.size() - 1, (size_t) (q * (double) durations.size()))]; };
    return { at (0.5), at (0.999), durations.back() };
}

void report (const char* name, const Figures& f, size_t blocks)
{
    std::printf ("%-58s %7zu blocks   median %6.1f us (%5.2f %%)   99.9th %6.1f us (%5.2f %%)   max %7.1f us (%6.2f %%)\n",
                 name, blocks, f.median, 100.0 * f.median / budgetMicroseconds, f.p999, 100.0 * f.p999 / budgetMicroseconds,
                 f.longest, 100.0 * f.longest / budgetMicroseconds);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (2.0, std::atof (argv[1])) : 15.0;
    const int blocks = (int) (seconds * hostRate / blockSize);

    // Captures go to the user's folder: keep them in a temporary home, and find no engine.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("hlc-audio-load", "", false);
    temp.createDirectory();
    ::setenv ("HOME", temp.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("HLC_ENGINE_ROOT", temp.getChildFile ("no engine").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;

    const auto vocals = temp.getChildFile ("vocals.wav");
    const auto instrumental = temp.getChildFile ("instrumental.wav");
    const auto dense = temp.getChildFile ("dense.mid");

    if (! writeWav (vocals, tone (seconds + 5.0, 44100.0, 440.0, 0.2f), 44100.0)
        || ! writeWav (instrumental, tone (seconds + 5.0, 44100.0, 110.0, 0.2f), 44100.0)
        || ! writeDenseMidi (dense, seconds + 5.0))
    {
        std::fprintf (stderr, "could not write the test files\n");
        temp.deleteRecursively();
        return 1;
    }

    std::printf ("processBlock, %d-sample stereo blocks at %.0f Hz; budget %.1f us per block\n", blockSize, hostRate,
                 budgetMicroseconds);

    bool realtimePriority = false;
    juce::String error;

    enum class Load { stemPreview, midiPreview, captureAndMidiPreview };
    const std::pair<Load, const char*> runs[] = {
        { Load::stemPreview, "stem preview, 44.1 kHz stems resampled" },
        { Load::midiPreview, "MIDI preview, 40-note chords (voice stealing)" },
        { Load::captureAndMidiPreview, "capture written while playing + MIDI preview" },
    };

    for (const auto& [load, name] : runs)
    {
        HalcyraAudioProcessor processor;
        PlayingHost host;
        processor.setPlayHead (&host);
        processor.prepareToPlay (hostRate, blockSize);

        bool ready = true;

        if (load == Load::stemPreview)
        {
            ready = processor.stemPreviewPlayer.load (vocals, instrumental, error);
            processor.stemPreviewPlayer.play();
        }
        else
        {
            if (load == Load::captureAndMidiPreview)
                ready = processor.startCapture (error);

            ready = ready && processor.midiPreviewPlayer.toggle (dense, error);
        }

        if (! ready)
        {
            std::fprintf (stderr, "%s: %s\n", name, error.toRawUTF8());
            continue;
        }

        const auto durations = runAudioThread (processor, host, blocks, realtimePriority);
        report (name, summarise (durations), durations.size());

        // Stopping a playing stem transport waits for one more rendered block.
        std::atomic<bool> stop { false };
        std::thread drain ([&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                processor.processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

        processor.stopCapture();
        processor.stemPreviewPlayer.unload();
        processor.midiPreviewPlayer.unload();
        stop.store (true);
        drain.join();
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    std::printf ("audio thread at real-time priority: %s\n", realtimePriority ? "yes" : "no (ordinary scheduling)");
    temp.deleteRecursively();
    return 0;
}
