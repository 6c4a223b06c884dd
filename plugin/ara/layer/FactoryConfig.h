#pragma once

#include <juce_core/juce_core.h>

namespace hlc::ara
{

// What a host learns about the plug-in's ARA side before it creates anything.
struct FactoryConfig
{
    juce::String factoryID;
    juce::String plugInName;
    juce::String manufacturerName;
    juce::String informationURL;
    juce::String version;
    juce::String documentArchiveID;
    juce::StringArray compatibleDocumentArchiveIDs;
    juce::Array<int> analyzeableContentTypes;
    juce::uint32 supportedPlaybackTransformationFlags = 0;
    int lowestSupportedApiGeneration = 0;
    int highestSupportedApiGeneration = 0;
    bool supportsStoringAudioFileChunks = false;
};

} // namespace hlc::ara
