/*
 * Builds the plug-in's per-user data and captures folders, and creates a folder with repeated
 * attempts.
 */
#include "platform/PluginFolders.h"

namespace hlc
{

juce::File PluginFolders::getPluginDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halcyra")
        .getChildFile ("Plugin");
}

bool PluginFolders::createFolder (const juce::File& folder)
{
    // At most eight passes; a failed create still succeeds when the folder now exists.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;
    }

    return folder.isDirectory();
}

juce::File PluginFolders::getCapturesFolder()
{
    return getPluginDataFolder().getChildFile ("Captures");
}

} // namespace hlc
