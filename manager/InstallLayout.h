#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace hlc::manager
{

/*  Where the suite lives on this system, as the installer puts it and uninstall.sh removes it.

    macOS keeps the plug-ins in the system plug-in folders and the engine under Application Support. On Linux
    the VST3 bundles go to /usr/local/lib/vst3 (scanned by every Linux VST3 host) and the engine to
    /opt/halcyra/engine. Audio Units exist only on macOS; their folder keeps its macOS value everywhere, so
    on Linux their rows read "Nicht gefunden" and their folder button opens nothing.

    Tests put every path under a root prefix of their own.
*/
struct InstallLayout
{
    static constexpr const char* macVst3Folder = "/Library/Audio/Plug-Ins/VST3";
    static constexpr const char* macAudioUnitFolder = "/Library/Audio/Plug-Ins/Components";
    static constexpr const char* macEngineFolder = "/Library/Application Support/Halcyra/engine";

    static constexpr const char* linuxVst3Folder = "/usr/local/lib/vst3";
    static constexpr const char* linuxEngineFolder = "/opt/halcyra/engine";

   #if JUCE_MAC
    static constexpr const char* vst3Folder = macVst3Folder;
    static constexpr const char* engineFolder = macEngineFolder;
   #else
    static constexpr const char* vst3Folder = linuxVst3Folder;
    static constexpr const char* engineFolder = linuxEngineFolder;
   #endif
    static constexpr const char* audioUnitFolder = macAudioUnitFolder;

    // Prepended to every path; empty for the real system.
    juce::String rootPrefix;

    juce::String vst() const { return rootPrefix + vst3Folder; }
    juce::String au() const { return rootPrefix + audioUnitFolder; }
    juce::String engine() const { return rootPrefix + engineFolder; }
};

// One row of the status box.
struct StatusItem
{
    juce::String id;
    juce::String title;
    juce::String path;
};

// What one row shows.
struct ItemStatus
{
    bool present = false;
    juce::String text;
};

// The five rows, in their order on screen.
std::vector<StatusItem> makeStatusItems (const InstallLayout& layout);

// Tests the path once and reads the bundle's version when there is one.
ItemStatus testItem (const StatusItem& item);

/*  The short version a bundle declares, when it declares one as a string.

    macOS keeps it in the bundle's Info.plist under CFBundleShortVersionString. A Linux VST3 bundle has no
    Info.plist; its information file is the VST3 module information, Contents/Resources/moduleinfo.json,
    whose "Version" is the module's version.
*/
std::optional<juce::String> readBundleShortVersion (const juce::File& bundle);

} // namespace hlc::manager
