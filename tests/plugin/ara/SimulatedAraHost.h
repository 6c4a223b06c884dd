/*
 * The SourceData pointer serves as each audio source's host reference, so readAudioSamples, called
 * on the plug-in's reader threads, finds the samples and the gate, failure and delay settings
 * through it. Document changes go through the controller inside beginEditing and endEditing, while
 * sample access is switched outside any edit. The two maps keyed by audio source keep each
 * source's data and modification until destroySource or the host's destruction. The destructor
 * opens every gate before destroying the controller, so reads waiting at a closed gate are
 * released first.
 */
#pragma once

// A host for tests: it creates a document controller through the module's ARA factory, builds documents from
// in-memory sources, drives edit cycles, changes sources under the plug-in's feet and serves (or refuses,
// or holds back) sample reads. Header-only, so the processor tests can use it too.

#include "plugin/ara/AraDocumentController.h"
#include "plugin/ara/layer/AraLayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace hlc::test
{

class SimulatedAraHost final : public hlc::ara::HostAudioAccessController
{
public:
    // The host's data behind one audio source.
    struct SourceData
    {
        // Guards audio, gateOpen and readsBeforeFailure, which test calls and reads on other
        // threads both touch; the condition variable waits on it.
        std::mutex mutex;
        std::condition_variable gateChanged;
        juce::AudioBuffer<float> audio;
        bool gateOpen = true;
        int readsBeforeFailure = -1; // -1: reads never fail
        // Milliseconds each read sleeps before taking the mutex.
        std::atomic<int> readDelayMs { 0 };
        std::atomic<int> readCount { 0 };
        // How many reads are blocked at a closed gate right now.
        std::atomic<int> readsWaitingAtGate { 0 };
    };

    SimulatedAraHost()
    {
        factory = createARAFactory();
        // Must come before creating the controller; 4 is the only generation the factory accepts.
        factory->initializeARAWithConfiguration ({ 4 });

        hlc::ara::HostInstance instance;
        // Registers this object as the audio access controller, so the plug-in's sample reads
        // arrive in readAudioSamples.
        instance.audioAccessController = this;
        controller = factory->createDocumentControllerWithDocument (instance, { "Simulated document" });
    }

    ~SimulatedAraHost() override
    {
        // Releases any read blocked in readAudioSamples before the controller that issued it is
        // destroyed.
        for (auto& entry : data)
            openGate (*entry.second);

        factory->destroyDocumentController (controller);
    }

    hlc::ara::DocumentController& documentController() { return *controller; }
    // The factory test shows that the controller's specialisation is an AraDocumentController.
    hlc::AraDocumentController& araController() { return *controller->getSpecialisation<hlc::AraDocumentController>(); }

    //==========================================================================
    // Model building and changes, each in an edit cycle of its own.
    hlc::ara::AudioSource* addSource (const juce::AudioBuffer<float>& audio, double sampleRate, bool sampleAccess = true)
    {
        // Its address is given to the controller as the host reference of both source and
        // modification, and readAudioSamples casts it back.
        auto sourceData = std::make_unique<SourceData>();
        sourceData->audio = audio;

        controller->beginEditing();
        auto* source = controller->createAudioSource (sourceData.get(),
                                                      { "source", sampleRate, audio.getNumChannels(), audio.getNumSamples() });
        // One modification per source, which addRegion looks up by source.
        modifications[source] = controller->createAudioModification (source, sourceData.get(), { "modification" });
        controller->endEditing();

        // Moving the unique_ptr into the map keeps the heap object, so the address handed to the
        // controller stays valid.
        data[source] = std::move (sourceData);
        // Access is switched after the edit cycle has ended.
        controller->enableAudioSourceSamplesAccess (source, sampleAccess);
        return source;
    }

    // A region that plays `length` source samples from `modificationStart` on, placed at `playbackStart`
    // (in samples at `hostRate`); unstretched unless a playback length is given.
    hlc::ara::PlaybackRegion* addRegion (hlc::ara::AudioSource* source, double hostRate, juce::int64 playbackStart,
                                         juce::int64 modificationStart, juce::int64 length, juce::int64 playbackLength = -1)
    {
        controller->beginEditing();
        auto* region = controller->createPlaybackRegion (modifications.at (source), nullptr,
                                                         regionProperties (source, hostRate, playbackStart,
                                                                           modificationStart, length, playbackLength));
        controller->endEditing();
        return region;
    }

    hlc::ara::PlaybackRegionProperties regionProperties (hlc::ara::AudioSource* source, double hostRate,
                                                         juce::int64 playbackStart, juce::int64 modificationStart,
                                                         juce::int64 length, juce::int64 playbackLength = -1) const
    {
        // Modification times use the source rate and playback times the host rate:
        // modificationStart 9600 at 96 kHz and playbackStart 4800 at 48 kHz are both 0.1 s.
        const double sourceRate = source->getSampleRate();
        hlc::ara::PlaybackRegionProperties props;
        props.startInModificationTime = (double) modificationStart / sourceRate;
        props.durationInModificationTime = (double) length / sourceRate;
        props.startInPlaybackTime = (double) playbackStart / hostRate;
        // Without a playback length the playback duration equals the modification duration, so the
        // region is not stretched.
        props.durationInPlaybackTime = playbackLength >= 0 ? (double) playbackLength / hostRate : (double) length / sourceRate;
        return props;
    }

    void moveRegion (hlc::ara::PlaybackRegion* region, const hlc::ara::PlaybackRegionProperties& props)
    {
        controller->beginEditing();
        controller->updatePlaybackRegionProperties (region, props);
        controller->endEditing();
    }

    void destroyRegion (hlc::ara::PlaybackRegion* region)
    {
        controller->beginEditing();
        controller->destroyPlaybackRegion (region);
        controller->endEditing();
    }

    // New samples of the same format, as after a destructive edit in the host.
    void replaceSamples (hlc::ara::AudioSource* source, const juce::AudioBuffer<float>& audio)
    {
        controller->beginEditing();
        // The change is announced inside the edit, and the buffer is swapped under the source
        // mutex, so a concurrent read copies either the old samples or the new ones.
        controller->updateAudioSourceContent (source, true);
        {
            auto& d = *data.at (source);
            const std::lock_guard<std::mutex> lock (d.mutex);
            d.audio = audio;
        }
        controller->endEditing();
    }

    void changeSampleCount (hlc::ara::AudioSource* source, juce::int64 newCount)
    {
        // Name, rate and channel count stay the same, so only the length changes.
        auto props = hlc::ara::AudioSourceProperties { source->getName(), source->getSampleRate(),
                                                       source->getChannelCount(), newCount };
        controller->beginEditing();
        controller->updateAudioSourceProperties (source, props);
        controller->endEditing();
    }

    void destroySource (hlc::ara::AudioSource* source)
    {
        controller->beginEditing();
        controller->destroyAudioSource (source);
        controller->endEditing();
        // The host's data is dropped only after the controller has destroyed the source and the
        // edit has ended.
        data.erase (source);
        modifications.erase (source);
    }

    void setSampleAccess (hlc::ara::AudioSource* source, bool enabled)
    {
        controller->enableAudioSourceSamplesAccess (source, enabled);
    }

    SourceData& sourceData (hlc::ara::AudioSource* source) { return *data.at (source); }

    void failReadsAfter (hlc::ara::AudioSource* source, int successfulReads)
    {
        auto& d = sourceData (source);
        const std::lock_guard<std::mutex> lock (d.mutex);
        // Together with the reset count below, the next successfulReads reads pass and every later
        // one fails.
        d.readsBeforeFailure = successfulReads;
        d.readCount = 0;
    }

    void setReadDelay (hlc::ara::AudioSource* source, int milliseconds)
    {
        sourceData (source).readDelayMs = milliseconds;
    }

    // While the gate is closed, reads of the source wait in the host.
    void closeGate (hlc::ara::AudioSource* source)
    {
        auto& d = sourceData (source);
        const std::lock_guard<std::mutex> lock (d.mutex);
        d.gateOpen = false;
    }

    void openGate (hlc::ara::AudioSource* source) { openGate (sourceData (source)); }

    //==========================================================================
    bool readAudioSamples (hlc::ara::HostAudioSourceRef ref, juce::int64 samplePosition, juce::int64 samplesPerChannel,
                           float* const* channelBuffers) override
    {
        // The reference is the SourceData pointer given when the source was created.
        auto& d = *static_cast<SourceData*> (ref);

        // A slow host: the delay is spent outside the lock, so that the test can change the source meanwhile.
        if (const int delay = d.readDelayMs.load(); delay > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (delay));

        std::unique_lock<std::mutex> lock (d.mutex);

        ++d.readsWaitingAtGate;
        // Waits while the gate is closed; the wait releases the mutex, so openGate can take it and
        // notify.
        d.gateChanged.wait (lock, [&d] { return d.gateOpen; });
        --d.readsWaitingAtGate;

        // Counted after the gate, so a read held there counts only once it passes.
        const int count = ++d.readCount;

        // With readsBeforeFailure 2, reads 1 and 2 succeed and read 3 onwards fail.
        if (d.readsBeforeFailure >= 0 && count > d.readsBeforeFailure)
            return false;

        // Requests past either end fail rather than being clamped: 100 samples from 950 of a
        // 1000-sample source are refused, so a reader that pads with zeros must not ask for them.
        if (samplePosition < 0 || samplePosition + samplesPerChannel > d.audio.getNumSamples())
            return false;

        // Channels whose pointer is null are skipped, so a caller can ask for some channels only;
        // the loop runs over the host's channel count.
        for (int ch = 0; ch < d.audio.getNumChannels(); ++ch)
            if (channelBuffers[ch] != nullptr)
                juce::FloatVectorOperations::copy (channelBuffers[ch], d.audio.getReadPointer (ch, (int) samplePosition),
                                                   (int) samplesPerChannel);

        return true;
    }

private:
    static void openGate (SourceData& d)
    {
        {
            const std::lock_guard<std::mutex> lock (d.mutex);
            d.gateOpen = true;
        }
        // Notifies after the mutex is released; notify_all wakes every read waiting at the gate.
        d.gateChanged.notify_all();
    }

    const hlc::ara::Factory* factory = nullptr;
    hlc::ara::DocumentController* controller = nullptr;
    // Heap-held entries, so the pointers handed out as host references survive later inserts and
    // erases.
    std::map<hlc::ara::AudioSource*, std::unique_ptr<SourceData>> data;
    std::map<hlc::ara::AudioSource*, hlc::ara::AudioModification*> modifications;
};

// Deterministic noise, so that every sample of a reproduction can be compared.
inline juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::int64 seed)
{
    juce::AudioBuffer<float> audio (channels, samples);
    // Seeded, so the same seed gives the same samples; nextFloat lies in [0, 1), so every sample
    // lies in [-0.8, 0.8).
    juce::Random random (seed);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);

    return audio;
}

inline juce::AudioPlayHead::PositionInfo playingAt (juce::int64 timeInSamples)
{
    // Only the playing flag and the time are set; the silence tests clear one of them to reach an
    // early return.
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setTimeInSamples (timeInSamples);
    return position;
}

} // namespace hlc::test
