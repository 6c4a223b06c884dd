/*
 * Builds the per-user plug-in data folder path and its Captures subfolder path; neither call
 * creates anything on disk.
 */
#include "plugin/PluginFolders.h"

namespace hlc
{

juce::File PluginFolders::getPluginDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halcyra")
        .getChildFile ("Plugin");
}

juce::File PluginFolders::getCapturesFolder()
{
    return getPluginDataFolder().getChildFile ("Captures");
}

} // namespace hlc
