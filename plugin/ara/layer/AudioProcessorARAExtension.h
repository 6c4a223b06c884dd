#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace hlc::ara
{

class DocumentController;
class EditorRenderer;
class EditorView;
class PlaybackRenderer;

// The ARA side of an audio processor: whether the host has bound the instance to a document controller, and
// the roles it gave it (a playback renderer, an editor renderer and an editor view, each possibly absent).
// The processor forwards its preparation, block processing and release to the playback renderer through it.
class AudioProcessorARAExtension
{
public:
    explicit AudioProcessorARAExtension (const juce::AudioProcessor& owner);

    // Host side: binds the instance once, creating the roles (InstanceRole flags) the host assigns. False
    // when already bound.
    bool bindToARA (DocumentController& documentController, int assignedRoles);

    bool isBoundToARA() const noexcept { return documentController.load (std::memory_order_acquire) != nullptr; }
    DocumentController* getDocumentController() const noexcept { return documentController.load (std::memory_order_acquire); }

    bool isPlaybackRenderer() const noexcept { return playbackRenderer != nullptr; }
    bool isEditorRenderer() const noexcept { return editorRenderer != nullptr; }
    bool isEditorView() const noexcept { return editorView != nullptr; }

    template <typename Renderer = PlaybackRenderer>
    Renderer* getPlaybackRenderer() const noexcept { return static_cast<Renderer*> (playbackRenderer.get()); }
    EditorRenderer* getEditorRenderer() const noexcept { return editorRenderer.get(); }
    EditorView* getEditorView() const noexcept { return editorView.get(); }

protected:
    ~AudioProcessorARAExtension();

    void prepareToPlayForARA (double sampleRate, int samplesPerBlock, int numChannels,
                              juce::AudioProcessor::ProcessingPrecision precision);
    bool processBlockForARA (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                             const juce::AudioPlayHead::PositionInfo& positionInfo);
    bool processBlockForARA (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                             juce::AudioPlayHead* playHead);
    void releaseResourcesForARA();

private:
    const juce::AudioProcessor& processor;
    std::atomic<DocumentController*> documentController { nullptr };
    std::unique_ptr<PlaybackRenderer> playbackRenderer;
    std::unique_ptr<EditorRenderer> editorRenderer;
    std::unique_ptr<EditorView> editorView;

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorARAExtension)
};

} // namespace hlc::ara
