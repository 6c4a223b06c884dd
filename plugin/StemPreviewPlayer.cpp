/*
 * Plays a vocal stem and an optional instrumental stem in sync as a preview, each through its own
 * transport source fed by one shared read-ahead thread. The message thread loads, starts, pauses,
 * seeks and unloads. render, on the audio thread, pulls the vocal transport into the host block
 * and the instrumental into a scratch buffer, then mixes them by gain, mute and solo. The atomic
 * loaded, playing, instrumentalAttached and renderActive flags coordinate the two threads:
 * detachSources clears the flags, then spins until render has left, and only then tears down the
 * readers. prepareToPlay must run first, because the scratch size it sets caps the block length
 * render accepts.
 */
#include "plugin/StemPreviewPlayer.h"

#include <thread>

namespace hlc
{

namespace
{
// Samples each transport buffers ahead on the read-ahead thread, so disk reads stay off the audio
// thread.
constexpr int readAheadSamples = 65536;
// render mixes at most two instrumental channels, and the scratch buffer has exactly this many
// channels.
constexpr int maxPreviewChannels = 2;
// The scratch length is the larger of four blocks and this floor. For example, a 512-sample block
// gives 2048, so 8192 is used; a 4096-sample block gives 16384.
constexpr int minimumScratchSamples = 8192;
constexpr int scratchBlocks = 4;

// The rate is clamped to at least 1 so a reader reporting zero cannot divide by zero. An empty
// file yields 0 seconds, which loadInternal rejects.
double lengthInSeconds (const juce::AudioFormatReader& reader)
{
    return static_cast<double> (reader.lengthInSamples) / juce::jmax (reader.sampleRate, 1.0);
}
} // namespace

StemPreviewPlayer::StemPreviewPlayer()
{
    formatManager.registerBasicFormats();
    // Started once here and shared by both transports for every load. The destructor unloads
    // first, so the sources are detached before stopThread waits up to 4000 ms for the thread to
    // end.
    readAheadThread.startThread (juce::Thread::Priority::normal);
}

StemPreviewPlayer::~StemPreviewPlayer()
{
    unload();
    readAheadThread.stopThread (4000);
}

void StemPreviewPlayer::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // Falls back to 44100 Hz when the host reports a zero or negative rate, and keeps the block
    // size at 64 or more.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = juce::jmax (64, newBlockSize);

    const int scratchLength = juce::jmax (scratchBlocks * blockSize, minimumScratchSamples);

    // Reallocates only when the shape changes. The flags clear any new space and avoid
    // reallocating when the buffer is already big enough.
    if (scratch.getNumSamples() != scratchLength || scratch.getNumChannels() != maxPreviewChannels)
        scratch.setSize (maxPreviewChannels, scratchLength, false, true, true);

    // The transports are prepared for the largest block render accepts, not just the announced one: their
    // resampler would otherwise grow its buffer on the audio thread when a host sends a longer block.
    vocalTransport.prepareToPlay (scratchLength, sampleRate);
    instrumentalTransport.prepareToPlay (scratchLength, sampleRate);
}

void StemPreviewPlayer::releaseResources()
{
    // Stops the transports before clearing the playing flag, for the fade-out reason given in
    // stopTransports.
    stopTransports();
    playing.store (false);
    vocalTransport.releaseResources();
    instrumentalTransport.releaseResources();
}

bool StemPreviewPlayer::load (const juce::File& vocals, const juce::File& instrumental, juce::String& error)
{
    return loadInternal (vocals, instrumental, true, error);
}

bool StemPreviewPlayer::loadVocalOnly (const juce::File& vocals, juce::String& error)
{
    return loadInternal (vocals, juce::File(), false, error);
}

bool StemPreviewPlayer::loadInternal (const juce::File& vocals, const juce::File& instrumental,
                                      bool instrumentalRequired, juce::String& error)
{
    // Every check runs before detachSources, so any refusal leaves the current preview loaded and
    // playing unchanged.
    if (! vocals.existsAsFile() || (instrumentalRequired && ! instrumental.existsAsFile()))
    {
        error = instrumentalRequired ? "The preview vocal/instrumental WAV files are missing."
                                     : "The Voice Clone preview WAV file is missing.";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> vocalReader (formatManager.createReaderFor (vocals));
    std::unique_ptr<juce::AudioFormatReader> instrumentalReader;

    if (instrumental.existsAsFile())
    {
        instrumentalReader.reset (formatManager.createReaderFor (instrumental));

        // instrumentalRequired is reused to mean "required but unopenable". It stays true only
        // when an instrumental was demanded and no reader could be made, which the next check
        // turns into an error.
        if (instrumentalReader != nullptr)
            instrumentalRequired = false;
    }

    if (vocalReader == nullptr || instrumentalRequired)
    {
        error = "The preview audio could not be opened.";
        return false;
    }

    const double vocalDuration = lengthInSeconds (*vocalReader);
    double duration = vocalDuration;

    if (instrumentalReader != nullptr)
    {
        const double instrumentalDuration = lengthInSeconds (*instrumentalReader);

        // The negated comparison also rejects a NaN duration, which a plain <= 0.0 test would let
        // through.
        if (! (instrumentalDuration > 0.0))
        {
            error = "The instrumental preview has no playable audio duration.";
            return false;
        }

        // The preview lasts as long as the shorter stem. With 180 s of vocals and 179.5 s of
        // instrumental, seeking is capped at 179.5 s.
        duration = juce::jmin (vocalDuration, instrumentalDuration);
    }

    if (! (vocalDuration > 0.0))
    {
        error = "The preview vocal file has no playable audio duration.";
        return false;
    }

    // From here on nothing can fail: the current preview is replaced.
    detachSources();

    const double vocalRate = vocalReader->sampleRate;
    // The reader source takes ownership of the released reader and deletes it when the source is
    // destroyed.
    vocalReaderSource = std::make_unique<juce::AudioFormatReaderSource> (vocalReader.release(), true);
    vocalReaderSource->setLooping (false);
    // Passing the file's own sample rate lets the transport resample to the rate given in
    // prepareToPlay. Output is limited to two channels.
    vocalTransport.setSource (vocalReaderSource.get(), readAheadSamples, &readAheadThread, vocalRate,
                              maxPreviewChannels);
    vocalTransport.setPosition (0.0);

    if (instrumentalReader != nullptr)
    {
        const double instrumentalRate = instrumentalReader->sampleRate;
        instrumentalReaderSource = std::make_unique<juce::AudioFormatReaderSource> (instrumentalReader.release(),
                                                                                    true);
        instrumentalReaderSource->setLooping (false);
        instrumentalTransport.setSource (instrumentalReaderSource.get(), readAheadSamples, &readAheadThread,
                                         instrumentalRate, maxPreviewChannels);
        instrumentalTransport.setPosition (0.0);
        // Set only after the instrumental transport has its source, so render never pulls from an
        // instrumental transport that has none.
        instrumentalAttached.store (true);
    }

    {
        // The file getters may run on other threads, so the paths are swapped in under the lock.
        const juce::ScopedLock sl (fileLock);
        vocalsFile = vocals;
        instrumentalFile = instrumental;
    }

    durationSeconds.store (duration);
    // loaded is published last, so render sees it only once both sources are attached and the
    // duration is set.
    loaded.store (true);
    error.clear();
    return true;
}

void StemPreviewPlayer::unload()
{
    detachSources();

    juce::File oldVocals, oldInstrumental;

    {
        const juce::ScopedLock sl (fileLock);
        // Swapping moves the paths out under the lock. The old File objects are destroyed after
        // the lock is released.
        std::swap (oldVocals, vocalsFile);
        std::swap (oldInstrumental, instrumentalFile);
    }
}

void StemPreviewPlayer::stopTransports()
{
    // The transports are stopped while the preview still counts as playing: a transport's stop waits until
    // the audio thread has rendered its fade-out block, which render only does while the playing flag is set.
    vocalTransport.stop();
    instrumentalTransport.stop();
}

void StemPreviewPlayer::detachSources()
{
    stopTransports();
    playing.store (false);
    // loaded is cleared before the wait, so render's next call bails out early instead of touching
    // the transports.
    loaded.store (false);
    durationSeconds.store (0.0);

    waitForRenderToLeave();
    // Cleared only after render has left, so a render already in progress never sees the
    // instrumental vanish midway.
    instrumentalAttached.store (false);

    // Detaching the transports before resetting the reader sources ensures no transport points at
    // a destroyed source.
    vocalTransport.setSource (nullptr);
    instrumentalTransport.setSource (nullptr);
    vocalReaderSource.reset();
    instrumentalReaderSource.reset();
}

void StemPreviewPlayer::waitForRenderToLeave() const noexcept
{
    // Bounded by one block: render sees the cleared loaded flag on its next call.
    while (renderActive.load())
        std::this_thread::yield();
}

void StemPreviewPlayer::play()
{
    if (! loaded.load())
        return;

    const bool withInstrumental = instrumentalReaderSource != nullptr;

    // If either stem has run to its end, both rewind together so they stay aligned. Pressing play
    // after the preview has finished therefore restarts it from 0.
    if (vocalTransport.hasStreamFinished() || (withInstrumental && instrumentalTransport.hasStreamFinished()))
    {
        vocalTransport.setPosition (0.0);

        if (withInstrumental)
            instrumentalTransport.setPosition (0.0);
    }

    vocalTransport.start();

    if (withInstrumental)
        instrumentalTransport.start();

    // Set only after both transports have started.
    playing.store (true);
}

void StemPreviewPlayer::pause()
{
    stopTransports();
    playing.store (false);
}

void StemPreviewPlayer::stopAndRewind()
{
    stopTransports();
    playing.store (false);
    vocalTransport.setPosition (0.0);

    if (instrumentalReaderSource != nullptr)
        instrumentalTransport.setPosition (0.0);
}

void StemPreviewPlayer::setPositionSeconds (double seconds)
{
    if (! loaded.load())
        return;

    // Clamped to the shorter stem's duration, so both transports are always given the same, valid
    // position.
    const double clamped = juce::jlimit (0.0, durationSeconds.load(), seconds);
    vocalTransport.setPosition (clamped);

    if (instrumentalReaderSource != nullptr)
        instrumentalTransport.setPosition (clamped);
}

double StemPreviewPlayer::getPositionSeconds() const
{
    // The position is read from the vocal transport alone, since both transports are always seeked
    // together.
    return loaded.load() ? vocalTransport.getCurrentPosition() : 0.0;
}

juce::File StemPreviewPlayer::getVocalsFile() const
{
    const juce::ScopedLock sl (fileLock);
    return vocalsFile;
}

juce::File StemPreviewPlayer::getInstrumentalFile() const
{
    const juce::ScopedLock sl (fileLock);
    return instrumentalFile;
}

bool StemPreviewPlayer::render (juce::AudioBuffer<float>& block, bool hostPlaying, bool followHost,
                                float vocalGain, float instrumentalGain, bool vocalMute, bool instrumentalMute,
                                bool vocalSolo, bool instrumentalSolo)
{
    // Raised before loaded is read, so detachSources cannot clear the flags and start tearing down
    // while this call is still inside.
    renderActive.store (true);

    const int numChannels = block.getNumChannels();
    const int numSamples = block.getNumSamples();

    // Returns false, leaving the block untouched, when nothing is loaded or playing, or when
    // following the host while it is stopped. It also refuses an empty block or one longer than
    // the scratch buffer, which the transports were not prepared for.
    if (! loaded.load() || ! playing.load() || ! (hostPlaying || ! followHost) || numChannels < 1
        || numSamples < 1 || numSamples > scratch.getNumSamples())
    {
        renderActive.store (false);
        return false;
    }

    // The host block is overwritten with the vocal stem, so the input audio does not pass through
    // while the preview renders.
    block.clear();
    vocalTransport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));

    const bool withInstrumental = instrumentalAttached.load();

    if (withInstrumental)
    {
        // hasBeenCleared avoids clearing the whole scratch buffer again while it is still silent.
        if (! scratch.hasBeenCleared())
            scratch.clear();

        instrumentalTransport.getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, numSamples));
    }

    // Solo overrides mute. For example, with only the instrumental soloed, the vocal is silenced
    // and the instrumental plays even if it is muted. An instrumental solo is ignored when no
    // instrumental is attached, so it cannot silence a vocal-only preview.
    const bool anySolo = vocalSolo || (withInstrumental && instrumentalSolo);
    const bool vocalAudible = anySolo ? vocalSolo : ! vocalMute;
    const bool instrumentalAudible = withInstrumental && (anySolo ? instrumentalSolo : ! instrumentalMute);

    if (vocalAudible)
        block.applyGain (vocalGain);
    else
        block.clear();

    // Only the first two host channels receive the instrumental. A mono block gets just its first
    // channel.
    if (instrumentalAudible)
        for (int ch = 0; ch < juce::jmin (numChannels, maxPreviewChannels); ++ch)
            block.addFrom (ch, 0, scratch, ch, 0, numSamples, instrumentalGain);

    // Playback ends once every attached stream has finished, so the next play call rewinds both
    // stems.
    if (vocalTransport.hasStreamFinished() && (! withInstrumental || instrumentalTransport.hasStreamFinished()))
        playing.store (false);

    renderActive.store (false);
    return true;
}

} // namespace hlc
