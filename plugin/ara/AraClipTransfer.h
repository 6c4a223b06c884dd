#pragma once

#include "plugin/ara/layer/AudioSourceReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace hlc
{

namespace ara { class AudioSource; }

// Copies one ARA clip's original audio from the host into a 24-bit WAV file in the captures folder, on a
// low-priority thread of its own, without the host having to play. The processor starts it, watches the
// reader's validity, and after the thread has ended reads the outcome and adopts the file or lets it go:
// the destructor deletes the file unless the processor has set keepFile.
class AraClipTransfer final : private juce::Thread
{
public:
    AraClipTransfer (ara::AudioSource& source, juce::int64 startSample, juce::int64 lengthSamples);
    ~AraClipTransfer() override;

    using juce::Thread::isThreadRunning;
    using juce::Thread::signalThreadShouldExit;
    using juce::Thread::startThread;

    static constexpr int blockSamples = 16384;

    std::unique_ptr<ara::AudioSourceReader> sourceReader;
    const juce::int64 startSample;
    const juce::int64 lengthSamples;
    juce::File targetFile;
    juce::String transferError;
    std::atomic<bool> completed { false };
    bool keepFile = false;

private:
    void run() override;
    bool finishFile (std::unique_ptr<juce::AudioFormatWriter> writer, juce::FileOutputStream& stream);

    JUCE_DECLARE_NON_COPYABLE (AraClipTransfer)
};

} // namespace hlc
