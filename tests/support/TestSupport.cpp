/*
 * Test helpers for the JUCE message thread and for audio files. waitUntil polls a condition and
 * pumps messages between polls, so work posted to the message thread can run. TempFolder ties a
 * fresh temporary folder to an object's lifetime. makeSine and writeWav make test audio and store
 * it as WAV.
 */
#include "tests/support/TestSupport.h"

#include <cmath>

namespace hlc::test
{

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        // Past the deadline the condition is asked once more, so a change made during the last 5
        // ms pump still counts.
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();

        pumpMessages (5);
    }

    return true;
}

TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("hlc-test", "", false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // FileOutputStream appends to a file that exists, so an older file is removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    // Once createWriterFor succeeds the writer owns the stream and deletes it, so the unique_ptr
    // has to let go; on failure the stream stays here and is freed.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float level)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}

} // namespace hlc::test
