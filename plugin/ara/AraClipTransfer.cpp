#include "plugin/ara/AraClipTransfer.h"
#include "platform/PluginFolders.h"
#include "plugin/ara/layer/AudioSource.h"

namespace hlc
{

namespace
{
constexpr int outputBufferBytes = 32768;
constexpr int bitsPerSample = 24;
} // namespace

AraClipTransfer::AraClipTransfer (ara::AudioSource& source, juce::int64 start, juce::int64 length)
    : juce::Thread ("HLC ARA clip transfer"),
      sourceReader (std::make_unique<ara::AudioSourceReader> (source)),
      startSample (start),
      lengthSamples (length)
{
    const auto folder = PluginFolders::getCapturesFolder();

    // A folder that cannot be made shows up as a file that cannot be created.
    PluginFolders::createFolder (folder);
    targetFile = folder.getChildFile ("HLC_ARA_" + juce::Uuid().toString() + ".wav");
}

AraClipTransfer::~AraClipTransfer()
{
    // The copy checks for this request before every block, so the wait lasts one block at most.
    signalThreadShouldExit();
    stopThread (-1);

    if (! keepFile)
        targetFile.deleteFile();
}

void AraClipTransfer::run()
{
    auto stream = std::make_unique<juce::FileOutputStream> (targetFile, outputBufferBytes);

    if (stream->failedToOpen())
    {
        transferError = "Could not create ARA source WAV.";
        return;
    }

    auto& streamRef = *stream;
    const int channels = (int) sourceReader->numChannels;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), sourceReader->sampleRate, (unsigned int) channels,
                                                bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        transferError = "Could not initialise ARA WAV writer.";
        return;
    }

    stream.release(); // the writer owns the stream now

    juce::AudioBuffer<float> buffer (channels, blockSamples);
    juce::int64 position = 0;

    while (position < lengthSamples)
    {
        if (threadShouldExit())
            return;

        const int n = (int) juce::jmin ((juce::int64) blockSamples, lengthSamples - position);

        if (! sourceReader->read (&buffer, 0, n, startSample + position, true, true))
        {
            transferError = "ARA host denied sample access or the source changed during transfer.";
            return;
        }

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            transferError = "Could not write ARA source WAV.";
            return;
        }

        position += n;
    }

    if (! finishFile (std::move (writer), streamRef))
    {
        transferError = "Could not write ARA source WAV.";
        return;
    }

    completed.store (true, std::memory_order_release);
}

bool AraClipTransfer::finishFile (std::unique_ptr<juce::AudioFormatWriter> writer, juce::FileOutputStream& stream)
{
    // The writer reports no error when it closes, and the stream reports a write cut short by the disk as
    // success; so the header and the buffered tail are pushed out here, and the closed file must then be
    // as long as what was written and read back as the clip's format and length.
    const bool flushed = writer->flush();
    stream.flush();
    const bool streamOk = flushed && stream.getStatus().wasOk();
    const auto bytesWritten = stream.getPosition();
    writer.reset();

    if (! streamOk || targetFile.getSize() < bytesWritten)
        return false;

    auto input = targetFile.createInputStream();

    if (input == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatReader> check (juce::WavAudioFormat().createReaderFor (input.release(), true));

    return check != nullptr && check->lengthInSamples == lengthSamples
        && check->numChannels == sourceReader->numChannels && check->sampleRate == sourceReader->sampleRate
        && check->bitsPerSample == (unsigned int) bitsPerSample;
}

} // namespace hlc
