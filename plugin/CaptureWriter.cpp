/*
 * Records the plug-in's audio into a new, uniquely named 24-bit WAV file in the captures folder.
 * start() opens the file, wraps its stream so any failed write is noted in a shared flag, and
 * hands the WAV writer to a ThreadedWriter that drains a FIFO on writerThread. pushAudio() feeds
 * that FIFO through the activeWriter pointer under pushLock. endCapture() clears that pointer
 * before destroying the writer under writerLock, so no push can reach a writer that is going away.
 * Samples and rate are copied to the last* fields when a capture ends, for reporting afterwards.
 */
#include "plugin/CaptureWriter.h"
#include "platform/PluginFolders.h"

namespace hlc
{

namespace
{
// FIFO size of the ThreadedWriter; a block that does not fit is counted in droppedBlocks instead
// of being written.
constexpr int fifoSamples = 32768;
constexpr int flushIntervalSamples = 8192;
constexpr size_t streamBufferBytes = 32768;

// Forwards to the capture's file stream and remembers whether any write, flush or the final close failed,
// so that a truncated file is never taken for a complete capture.
class FailureTrackingStream final : public juce::OutputStream
{
public:
    // The flag is shared because the WAV writer owns and deletes this stream, while CaptureWriter
    // still reads the flag afterwards.
    FailureTrackingStream (std::unique_ptr<juce::FileOutputStream> s, std::shared_ptr<std::atomic<bool>> failed)
        : stream (std::move (s)), failedFlag (std::move (failed))
    {
    }

    // The last flush happens here, when the writer chain is torn down, so a failure while writing
    // out the tail is still recorded.
    ~FailureTrackingStream() override
    {
        stream->flush();
        noteStatus();
    }

    void flush() override
    {
        stream->flush();
        noteStatus();
    }

    bool setPosition (juce::int64 pos) override { return check (stream->setPosition (pos)); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return check (stream->write (data, numBytes)); }

    bool writeRepeatedByte (juce::uint8 byte, size_t numTimes) override
    {
        return check (stream->writeRepeatedByte (byte, numTimes));
    }

private:
    bool check (bool ok)
    {
        if (! ok)
            failedFlag->store (true);

        noteStatus();
        return ok;
    }

    void noteStatus()
    {
        if (stream->getStatus().failed())
            failedFlag->store (true);
    }

    std::unique_ptr<juce::FileOutputStream> stream;
    std::shared_ptr<std::atomic<bool>> failedFlag;
};
} // namespace

CaptureWriter::CaptureWriter()
{
    writerThread.startThread (juce::Thread::Priority::normal);
}

CaptureWriter::~CaptureWriter()
{
    endCapture();
    writerThread.stopThread (3000);
}

void CaptureWriter::endCapture()
{
    juce::AudioFormatWriter::ThreadedWriter* previous = nullptr;

    {
        const juce::ScopedLock sl (pushLock);
        // Cleared under pushLock, which pushAudio holds while writing, so once this returns no
        // audio call still uses the writer destroyed below.
        previous = activeWriter.exchange (nullptr);
    }

    // Only a capture that was running updates the last length and rate; a second stop keeps them.
    if (previous != nullptr)
    {
        lastCapturedSamples = capturedSamples.load();
        lastSampleRate = sampleRate.load();
    }

    const juce::ScopedLock sl (writerLock);
    threadedWriter.reset();
}

bool CaptureWriter::start (double newSampleRate, int numChannels, juce::String& error)
{
    endCapture();

    // Written as a negation so that NaN is rejected as well.
    if (! (newSampleRate > 0.0))
    {
        error = "The DAW has not supplied a valid sample rate yet.";
        return false;
    }

    if (numChannels != 1 && numChannels != 2)
    {
        error = "Capture currently supports mono or stereo tracks.";
        return false;
    }

    const auto file = makeCaptureFile();

    if (file == juce::File())
    {
        error = "A capture file could not be created.";
        return false;
    }

    // FileOutputStream appends to an existing file, so any file already there is removed first.
    file.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

    if (! fileStream->openedOk())
    {
        error = "The capture file could not be opened for writing.";
        return false;
    }

    auto failed = std::make_shared<std::atomic<bool>> (false);
    auto stream = std::make_unique<FailureTrackingStream> (std::move (fileStream), failed);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), newSampleRate, (unsigned int) numChannels, 24, {}, 0));

    if (writer == nullptr)
    {
        error = "The WAV writer could not be initialized.";
        return false;
    }

    // Released only on success; on every earlier return the unique_ptr still deletes the stream.
    stream.release(); // now owned by the WAV writer

    auto newThreaded = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), writerThread,
                                                                                  fifoSamples);
    newThreaded->setFlushInterval (flushIntervalSamples);
    auto* newActive = newThreaded.get();

    {
        const juce::ScopedLock sl (writerLock);
        lastCaptureFile = file.getFullPathName();
        threadedWriter = std::move (newThreaded);
        writeFailed = failed;
        droppedBlocks = 0;
        capturedSamples = 0;
        sampleRate = newSampleRate;
    }

    {
        // Counters and the failure flag are reset before the pointer is published, so pushes never
        // add to the previous capture's counts.
        const juce::ScopedLock sl (pushLock);
        activeChannels = numChannels;
        activeWriter = newActive;
    }

    error.clear();
    return true;
}

void CaptureWriter::stop()
{
    endCapture();
}

void CaptureWriter::pushAudio (const juce::AudioBuffer<float>& block)
{
    const juce::ScopedLock sl (pushLock);
    auto* writer = activeWriter.load();

    if (writer == nullptr)
        return;

    // A block with fewer channels than the capture is dropped; extra channels are ignored because
    // the writer was made for activeChannels.
    if (block.getNumChannels() < activeChannels)
    {
        droppedBlocks.fetch_add (1);
        return;
    }

    if (writer->write (block.getArrayOfReadPointers(), block.getNumSamples()))
        capturedSamples.fetch_add (block.getNumSamples());
    else
        droppedBlocks.fetch_add (1);
}

juce::File CaptureWriter::makeCaptureFile() const
{
    const auto folder = PluginFolders::getCapturesFolder();
    PluginFolders::createFolder (folder);

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
    auto candidate = folder.getChildFile ("HLC_Capture_" + stamp + ".wav");

    // Two captures in the same second become HLC_Capture_<stamp>.wav, then
    // HLC_Capture_<stamp>_1.wav.
    for (int n = 1; candidate.exists(); ++n)
        candidate = folder.getChildFile ("HLC_Capture_" + stamp + "_" + juce::String (n) + ".wav");

    return candidate;
}

bool CaptureWriter::didLastCaptureReachDisk() const
{
    const juce::ScopedLock sl (writerLock);
    return ! writeFailed->load();
}

juce::File CaptureWriter::getLastCaptureFile() const
{
    const juce::ScopedLock sl (writerLock);
    return lastCaptureFile.isEmpty() ? juce::File() : juce::File (lastCaptureFile);
}

double CaptureWriter::getCaptureDurationSeconds() const
{
    const bool running = isCapturing();
    // While running the live counters are used, otherwise the values saved by endCapture; 96000
    // samples at 48000 Hz gives 2.0 seconds.
    const auto samples = running ? capturedSamples.load() : lastCapturedSamples.load();
    const auto rate = running ? sampleRate.load() : lastSampleRate.load();
    return rate > 0.0 ? (double) samples / rate : 0.0;
}

} // namespace hlc
