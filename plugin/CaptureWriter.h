#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <atomic>
#include <memory>

namespace hlc
{

// Records the track's audio to a 24-bit WAV file. The audio thread only copies blocks into the threaded
// writer's FIFO; the "HLC Capture Writer" thread does the disk work.
class CaptureWriter
{
public:
    CaptureWriter();
    ~CaptureWriter();

    bool start (double sampleRate, int numChannels, juce::String& error);
    void stop();

    // Audio thread. A block that does not fit into the FIFO, or that has fewer channels than the capture,
    // is dropped whole and counted.
    void pushAudio (const juce::AudioBuffer<float>& block);

    juce::File makeCaptureFile() const;
    juce::File getLastCaptureFile() const;
    double getCaptureDurationSeconds() const;

    // False when the file of the current or last capture could not be written in full (write error, full
    // disk); such a capture must not be used as a song.
    bool didLastCaptureReachDisk() const;

    bool isCapturing() const noexcept { return activeWriter.load() != nullptr; }
    juce::int64 getDroppedBlockCount() const noexcept { return droppedBlocks.load(); }

private:
    void endCapture();

    juce::TimeSliceThread writerThread { "HLC Capture Writer" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    std::atomic<juce::int64> droppedBlocks { 0 };
    std::atomic<juce::int64> capturedSamples { 0 };
    std::atomic<juce::int64> lastCapturedSamples { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<double> lastSampleRate { 0.0 };
    int activeChannels = 0;
    juce::CriticalSection writerLock;
    juce::CriticalSection pushLock;
    juce::String lastCaptureFile;

    // Set by the file stream of the current or last capture, from the writer thread or when the file is
    // closed; replaced under the writer lock by each successful start.
    std::shared_ptr<std::atomic<bool>> writeFailed = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE (CaptureWriter)
};

} // namespace hlc
