#pragma once

#include "plugin/ara/layer/AraHostInterface.h"

#include <memory>
#include <vector>

namespace hlc::ara
{

class AudioSource;
class DocumentController;

// The host's document as the plug-in sees it: its audio sources, each with its modifications and regions.
class Document
{
public:
    Document (DocumentController& controller, const DocumentProperties& props);
    ~Document();

    DocumentController& getDocumentController() const noexcept { return documentController; }
    const juce::String& getName() const noexcept { return properties.name; }
    const std::vector<std::unique_ptr<AudioSource>>& getAudioSources() const noexcept { return audioSources; }

private:
    friend class DocumentController;

    DocumentController& documentController;
    DocumentProperties properties;
    std::vector<std::unique_ptr<AudioSource>> audioSources;

    JUCE_DECLARE_NON_COPYABLE (Document)
};

} // namespace hlc::ara
