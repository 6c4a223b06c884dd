#pragma once

#include "plugin/ara/layer/PlaybackRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <memory>

namespace hlc
{

namespace ara { class AudioSource; }

// Plays the assigned regions' original audio in place of the live input, converted to the host's rate
// with 4-point Catmull-Rom interpolation. Host edits make it silent rather than block the audio thread.
class AraOriginalRenderer final : public ara::PlaybackRenderer
{
public:
    struct Entry
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::BufferingAudioReader* bufferingReader = nullptr;
        juce::AudioBuffer<float> scratchBuffer;
    };

    AraOriginalRenderer (ara::DocumentController* controller, juce::ReadWriteLock& lock);
    ~AraOriginalRenderer() override;

    bool processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                       const juce::AudioPlayHead::PositionInfo& positionInfo) noexcept override;
    void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels,
                        juce::AudioProcessor::ProcessingPrecision precision,
                        ara::AlwaysNonRealtime alwaysNonRealtime) override;
    void releaseResources() override;

    // Sources the non-realtime path waits for before a buffered read gives up, in milliseconds.
    static constexpr int offlineReadTimeoutMs = 200;
    static constexpr double maximumRateRatio = 24.0;

private:
    bool renderRegion (const ara::PlaybackRegion& region, juce::AudioBuffer<float>& buffer, juce::int64 blockStart,
                       int readTimeoutMs) noexcept;

    juce::ReadWriteLock& editLock;
    juce::TimeSliceThread readAheadThread { "HLC ARA read ahead" };
    std::map<const ara::AudioSource*, std::unique_ptr<Entry>> entries;
    double sampleRate = 0.0;
    int maxBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (AraOriginalRenderer)
};

} // namespace hlc
