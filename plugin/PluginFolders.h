#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

// The per-user folder that both plug-in builds share: the update state, the captures and the job folders
// live below it. On macOS this is ~/Library/Halcyra/Plugin; elsewhere JUCE's user application-data folder
// takes the place of ~/Library.
struct PluginFolders
{
    static juce::File getPluginDataFolder();
    static juce::File getCapturesFolder();
};

} // namespace hlc
