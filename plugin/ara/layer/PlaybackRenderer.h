#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace hlc::ara
{

class DocumentController;
class PlaybackRegion;

// The role of a plug-in instance that plays the regions the host assigns to it. The host changes the
// assignment only while the instance is not rendering, so the audio thread reads the list without a lock.
class PlaybackRenderer
{
public:
    explicit PlaybackRenderer (DocumentController* documentController);
    virtual ~PlaybackRenderer();

    // Fills the block for the given host position; false when some region could not be rendered.
    virtual bool processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                               const juce::AudioPlayHead::PositionInfo& positionInfo) noexcept;
    virtual void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels,
                                juce::AudioProcessor::ProcessingPrecision precision,
                                AlwaysNonRealtime alwaysNonRealtime);
    virtual void releaseResources();

    DocumentController* getDocumentController() const noexcept { return documentController; }
    const std::vector<PlaybackRegion*>& getPlaybackRegions() const noexcept { return playbackRegions; }

    // Host side.
    void addPlaybackRegion (PlaybackRegion* region);
    void removePlaybackRegion (PlaybackRegion* region);

private:
    DocumentController* documentController;
    std::vector<PlaybackRegion*> playbackRegions;

    JUCE_DECLARE_NON_COPYABLE (PlaybackRenderer)
};

} // namespace hlc::ara
