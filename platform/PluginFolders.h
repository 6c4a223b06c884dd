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

    // Makes the folder and its missing parents. Other threads (the update check, a second plug-in instance)
    // make the same parents at the same time, and juce::File::createDirectory gives up on the first parent
    // that appears under its hands; this tries again until the folder is there or a pass changes nothing.
    static bool createFolder (const juce::File& folder);
};

} // namespace hlc
