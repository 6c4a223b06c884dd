/*
 * Renders the assigned playback regions' source audio into each block in place of the input.
 * prepareToPlay builds one Entry per distinct audio source: a scratch buffer plus a reader,
 * buffered by the read-ahead thread unless rendering is always non-realtime. processBlock, while
 * holding a try-read of the controller's edit lock, asks renderRegion for each region.
 * renderRegion reads the needed source span into the scratch buffer and resamples it into the
 * block, adding to what earlier regions wrote. Entries are rebuilt only in prepareToPlay.
 */
#include "plugin/ara/AraOriginalRenderer.h"
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/AudioSource.h"
#include "plugin/ara/layer/AudioSourceReader.h"
#include "plugin/ara/layer/PlaybackRegion.h"

#include <cmath>

namespace hlc
{

AraOriginalRenderer::AraOriginalRenderer (ara::DocumentController* controller, juce::ReadWriteLock& lock)
    : ara::PlaybackRenderer (controller), editLock (lock)
{
    // Started once here, so buffering readers made by any later prepareToPlay can register with it
    // straight away.
    readAheadThread.startThread (juce::Thread::Priority::normal);
}

AraOriginalRenderer::~AraOriginalRenderer()
{
    // Each buffering reader leaves the thread as it goes; the thread then ends after the slice it is in.
    entries.clear();
    // A timeout of -1 waits for the thread however long it takes.
    readAheadThread.stopThread (-1);
}

void AraOriginalRenderer::prepareToPlay (double newSampleRate, int maximumSamplesPerBlock, int,
                                         juce::AudioProcessor::ProcessingPrecision,
                                         ara::AlwaysNonRealtime alwaysNonRealtime)
{
    // Old readers go first, leaving the read-ahead thread before new ones join it.
    entries.clear();
    sampleRate = newSampleRate;
    maxBlockSize = maximumSamplesPerBlock;

    // juce::ReadWriteLock shrinks its list of reading threads when the first reader leaves; that reallocation
    // happens here rather than in the first block. A host editing right now has done it already.
    if (editLock.tryEnterRead())
        editLock.exitRead();

    // Both cases leave no entries; processBlock returns before it would look at them.
    if (getPlaybackRegions().empty() || ! (sampleRate > 0.0))
        return;

    for (auto* region : getPlaybackRegions())
    {
        auto& source = region->getAudioModification().getAudioSource();

        // Regions that share a source share one entry and one reader.
        if (entries.count (&source) != 0)
            continue;

        const double sourceRate = source.getSampleRate();
        const int channels = source.getChannelCount();

        // A skipped source has no entry, so each of its regions makes processBlock return false.
        // For example, a 192 kHz source at an 8 kHz host rate gives a ratio of exactly 24 and is
        // still accepted.
        if (! (sourceRate > 0.0) || channels < 1 || sourceRate / sampleRate > maximumRateRatio || channels > 2)
            continue;

        auto entry = std::make_unique<Entry>();

        // Enough source samples for the largest block at this ratio, plus the interpolation's margin.
        const int scratchLength = (int) std::ceil (sourceRate * maxBlockSize / sampleRate) + 8;
        // For example, a 48 kHz source at 44.1 kHz with 512-sample blocks needs ceil(557.3) = 558
        // samples, so 566 frames per channel.
        entry->scratchBuffer.setSize (channels, scratchLength);

        auto sourceReader = std::make_unique<ara::AudioSourceReader> (source);

        if (alwaysNonRealtime == ara::AlwaysNonRealtime::yes)
        {
            // Always non-realtime: reads go straight to the host and bufferingReader stays null,
            // so no timeout is ever set.
            entry->reader = std::move (sourceReader);
        }
        else
        {
            // Buffers four scratch lengths or two seconds of source, whichever is more; for a 48
            // kHz source that is max(2264, 96000) = 96000.
            const int samplesToBuffer = juce::jmax (4 * scratchLength, (int) std::lround (2.0 * sourceRate));
            auto buffering = std::make_unique<juce::BufferingAudioReader> (sourceReader.release(), readAheadThread,
                                                                           samplesToBuffer);
            // Non-owning; the buffering reader is owned through entry->reader and is kept here
            // only to set its read timeout.
            entry->bufferingReader = buffering.get();
            entry->reader = std::move (buffering);
        }

        entries.emplace (&source, std::move (entry));
    }
}

void AraOriginalRenderer::releaseResources()
{
    entries.clear();
}

bool AraOriginalRenderer::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                                        const juce::AudioPlayHead::PositionInfo& positionInfo) noexcept
{
    // Whatever happens below, the live input is gone.
    buffer.clear();

    // Never wait for the host's edit: the block stays silent instead. The scoped lock is left on every
    // return below; a read lock kept by the audio thread would block the host's next edit cycle for ever.
    const juce::ScopedTryReadLock readLock (editLock);

    // An edit is under way: the block stays silent and still counts as rendered.
    if (! readLock.isLocked())
        return true;

    const int numSamples = buffer.getNumSamples();

    // A block longer than the prepared maximum could need more source than the scratch buffer
    // holds, so it is left silent.
    if (! positionInfo.getIsPlaying() || ! (sampleRate > 0.0) || numSamples > maxBlockSize)
        return true;

    const auto timeInSamples = positionInfo.getTimeInSamples();

    // Without a timeline position no region can be placed; the block is already cleared.
    if (! timeInSamples.hasValue())
        return false;

    if (getPlaybackRegions().empty())
        return true;

    // Realtime reads wait 0 ms for buffered data; offline reads wait up to offlineReadTimeoutMs.
    const int readTimeoutMs = realtime == juce::AudioProcessor::Realtime::no ? offlineReadTimeoutMs : 0;

    // There are regions, but none has an entry: either the renderer is unprepared or every source
    // was skipped.
    if (entries.empty())
        return false;

    bool result = true;

    // Every region is tried even after one fails, and all of them add into the same buffer, so
    // overlapping regions mix.
    for (auto* region : getPlaybackRegions())
        if (! renderRegion (*region, buffer, *timeInSamples, readTimeoutMs))
            result = false;

    return result;
}

bool AraOriginalRenderer::renderRegion (const ara::PlaybackRegion& region, juce::AudioBuffer<float>& buffer,
                                        juce::int64 blockStart, int readTimeoutMs) noexcept
{
    const auto& source = region.getAudioModification().getAudioSource();
    const auto found = entries.find (&source);

    if (found == entries.end())
        return false;

    auto& entry = *found->second;
    const int numSamples = buffer.getNumSamples();
    const auto range = region.getSampleRange (sampleRate, ara::PlaybackRegion::IncludeHeadAndTail::no);
    // Clip the region to the block: a block from 1000 to 1512 and a region from 1200 to 5000 give
    // 312 samples starting at 1200.
    const juce::int64 renderStart = juce::jmax (blockStart, range.getStart());
    const juce::int64 renderEnd = juce::jmin (range.getEnd(), blockStart + numSamples);
    const juce::int64 numToRender = renderEnd - renderStart;

    if (numToRender <= 0)
        return true;

    // q is source samples per output sample, and p0 is the source position at renderStart. For
    // example, 48000/44100 gives q ≈ 1.0884; at the region's start with modificationStart 4800, p0
    // = 4800.
    const double q = source.getSampleRate() / sampleRate;
    const auto modificationStart = region.getStartInAudioModificationSamples();
    const auto modificationEnd = region.getEndInAudioModificationSamples();
    const double p0 = (double) (renderStart - range.getStart()) * q + (double) modificationStart;

    // One sample before floor(p0) supplies y0, and the exclusive end of +3 covers y2 for the last
    // position; both ends are clamped to the source.
    const juce::int64 readStart = juce::jmax ((juce::int64) std::floor (p0) - 1, (juce::int64) 0);
    const juce::int64 readEnd = juce::jmin ((juce::int64) std::floor ((double) (numToRender - 1) * q + p0) + 3,
                                            source.getSampleCount());
    const juce::int64 readLength = readEnd - readStart;

    if (entry.bufferingReader != nullptr)
        entry.bufferingReader->setReadTimeout (readTimeoutMs);

    // A span too long for the scratch buffer, or a failed read, leaves this region unwritten and
    // reports failure.
    if (readLength < 1 || readLength > entry.scratchBuffer.getNumSamples()
        || ! entry.reader->read (&entry.scratchBuffer, 0, (int) readLength, readStart, true, true))
        return false;

    const int scratchChannels = entry.scratchBuffer.getNumChannels();
    const int outputOffset = (int) (renderStart - blockStart);
    const juce::int64 last = readLength - 1;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // Output channels beyond the source's reuse its last channel, so a mono source feeds both
        // sides of a stereo block.
        const float* in = entry.scratchBuffer.getReadPointer (juce::jmin (c, scratchChannels - 1));
        float* out = buffer.getWritePointer (c, outputOffset);

        // Indices are clamped to the span that was read, so at the source's edges the first or
        // last sample repeats.
        const auto sampleAt = [in, last] (juce::int64 index) { return in[juce::jlimit ((juce::int64) 0, last, index)]; };

        for (juce::int64 j = 0; j < numToRender; ++j)
        {
            const double p = (double) j * q + p0;

            // A region stretched beyond its audio falls silent where the audio ends.
            if (p >= (double) modificationEnd)
                break;

            // x is the position relative to the scratch start; i is its whole part and t is the
            // fraction between y1 and y2.
            const double x = p - (double) readStart;
            const auto i = (juce::int64) std::floor (x);
            const float t = (float) (x - (double) i);
            const float y0 = sampleAt (i - 1), y1 = sampleAt (i), y2 = sampleAt (i + 1), y3 = sampleAt (i + 2);

            // At t = 0 this gives y1 exactly and at t = 1 it gives y2, so adjacent segments join
            // without jumps.
            out[j] += y1 + 0.5f * t * ((y2 - y0) + t * ((2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3)
                                                         + t * (3.0f * (y1 - y2) + y3 - y0)));
        }
    }

    return true;
}

} // namespace hlc
