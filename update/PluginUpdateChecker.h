#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

struct PluginUpdateState
{
    bool checked = false;
    bool checking = false;
    bool pluginUpdateAvailable = false;
    bool engineUpdateAvailable = false;
    bool important = false;
    juce::String currentVersion { "11.0.184" };
    juce::String latestPluginVersion;
    juce::String latestEngineVersion;
    juce::String latestVocalRuntime;
    juce::String downloadUrl;
    juce::String releaseNotesUrl;
    juce::String statusText { "Update check pending" };
    juce::String errorText;
};

// Update checker. Unfinished: never checks.
class PluginUpdateChecker
{
public:
    PluginUpdateChecker() = default;

    void requestCheck (bool /*manual*/, const juce::String& /*engineVersion*/, const juce::String& /*vocalRuntime*/) {}
    PluginUpdateState getState() const { return {}; }
    void openDownload() {}

private:
    JUCE_DECLARE_NON_COPYABLE (PluginUpdateChecker)
};

} // namespace hlc
