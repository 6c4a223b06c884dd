/*
 * Binds a processor instance to a document controller once, creating the role objects the host
 * asks for. It then passes preparation, block processing and release on to the playback renderer,
 * when there is one.
 */
#include "plugin/ara/layer/AudioProcessorARAExtension.h"
#include "plugin/ara/layer/DocumentController.h"
#include "plugin/ara/layer/EditorRenderer.h"
#include "plugin/ara/layer/EditorView.h"
#include "plugin/ara/layer/PlaybackRenderer.h"

namespace hlc::ara
{

AudioProcessorARAExtension::AudioProcessorARAExtension (const juce::AudioProcessor& owner) : processor (owner) {}

AudioProcessorARAExtension::~AudioProcessorARAExtension() = default;

bool AudioProcessorARAExtension::bindToARA (DocumentController& controller, int roles)
{
    // A second bind is refused, and the roles from the first one stay as they were.
    if (isBoundToARA())
        return false;

    if ((roles & playbackRendererRole) != 0)
        playbackRenderer = controller.createPlaybackRenderer();

    if ((roles & editorRendererRole) != 0)
        editorRenderer = controller.createEditorRenderer();

    if ((roles & editorViewRole) != 0)
        editorView = controller.createEditorView();

    // Stored last with release order, so a thread whose acquire load sees the instance as bound
    // also sees the role objects created above.
    documentController.store (&controller, std::memory_order_release);
    return true;
}

void AudioProcessorARAExtension::prepareToPlayForARA (double sampleRate, int samplesPerBlock, int numChannels,
                                                      juce::AudioProcessor::ProcessingPrecision precision)
{
    // Whether the renderer buffers its reads is decided here from the processor's non-realtime
    // state at prepare time.
    if (playbackRenderer != nullptr)
        playbackRenderer->prepareToPlay (sampleRate, samplesPerBlock, numChannels, precision,
                                         processor.isNonRealtime() ? AlwaysNonRealtime::yes : AlwaysNonRealtime::no);
}

bool AudioProcessorARAExtension::processBlockForARA (juce::AudioBuffer<float>& buffer,
                                                     juce::AudioProcessor::Realtime realtime,
                                                     const juce::AudioPlayHead::PositionInfo& positionInfo)
{
    // Without the playback role the block is left untouched and reported as handled.
    if (playbackRenderer == nullptr)
        return true;

    return playbackRenderer->processBlock (buffer, realtime, positionInfo);
}

bool AudioProcessorARAExtension::processBlockForARA (juce::AudioBuffer<float>& buffer,
                                                     juce::AudioProcessor::Realtime realtime,
                                                     juce::AudioPlayHead* playHead)
{
    // With no play head, or no position from it, the default position says not playing;
    // AraOriginalRenderer then clears the block and returns true.
    juce::AudioPlayHead::PositionInfo position;

    if (playHead != nullptr)
        if (const auto hostPosition = playHead->getPosition())
            position = *hostPosition;

    return processBlockForARA (buffer, realtime, position);
}

void AudioProcessorARAExtension::releaseResourcesForARA()
{
    if (playbackRenderer != nullptr)
        playbackRenderer->releaseResources();
}

} // namespace hlc::ara
