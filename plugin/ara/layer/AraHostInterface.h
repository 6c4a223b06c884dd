#pragma once

#include <juce_core/juce_core.h>

namespace hlc::ara
{

// The host's own handle for one of its audio sources; the plug-in side only passes it back.
using HostAudioSourceRef = void*;

// What the host offers for reading an audio source's samples. The host implements it; reads may come from
// any thread, one read at a time per reader, and the host answers false when it cannot deliver the range.
class HostAudioAccessController
{
public:
    virtual ~HostAudioAccessController() = default;

    // Fills one buffer per source channel with samplesPerChannel samples from samplePosition on; a null
    // buffer means the caller does not want that channel.
    virtual bool readAudioSamples (HostAudioSourceRef source, juce::int64 samplePosition,
                                   juce::int64 samplesPerChannel, float* const* channelBuffers) = 0;
};

// The host instance a document controller is created for: the host's interfaces it may call back.
struct HostInstance
{
    HostAudioAccessController* audioAccessController = nullptr;
};

// The host's settings when it starts using the factory.
struct InterfaceConfiguration
{
    int desiredApiGeneration = 0;
};

struct DocumentProperties
{
    juce::String name;
};

struct AudioSourceProperties
{
    juce::String name;
    double sampleRate = 0.0;
    int channelCount = 0;
    juce::int64 sampleCount = 0;
};

struct AudioModificationProperties
{
    juce::String name;
};

// Times in seconds, as the host describes a region: where it plays on the timeline and which stretch of
// its audio modification it plays.
struct PlaybackRegionProperties
{
    double startInModificationTime = 0.0;
    double durationInModificationTime = 0.0;
    double startInPlaybackTime = 0.0;
    double durationInPlaybackTime = 0.0;
    double headTime = 0.0;
    double tailTime = 0.0;
};

// Sample position of a time at a rate, rounded to the nearest sample (halves upwards).
inline juce::int64 samplePositionAtTime (double timeInSeconds, double sampleRate) noexcept
{
    return (juce::int64) std::floor (timeInSeconds * sampleRate + 0.5);
}

enum class AlwaysNonRealtime
{
    no,
    yes
};

// Roles the host gives a plug-in instance when it binds it to a document controller.
enum InstanceRole : int
{
    playbackRendererRole = 1 << 0,
    editorRendererRole = 1 << 1,
    editorViewRole = 1 << 2
};

} // namespace hlc::ara
