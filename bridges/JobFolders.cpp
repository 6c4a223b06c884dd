#include "bridges/JobFolders.h"

#include "platform/PluginFolders.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace hlc
{

juce::File JobFolders::pluginJobsRoot()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("HLC_PLUGIN_JOBS_ROOT", {}).trim();

    if (configured.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (configured);

    return PluginFolders::getPluginDataFolder().getChildFile ("Jobs");
}

juce::File JobFolders::createJobFolder()
{
    const auto root = pluginJobsRoot();

    // juce::Uuid is a random version-4 UUID; toString() gives its 16 bytes as 32 lower-case hex digits.
    const auto folder = root.getChildFile ("job_" + juce::Uuid().toString());
    PluginFolders::createFolder (folder);
    return folder;
}

bool JobFolders::isJobFolderName (const juce::String& name)
{
    if (name.length() != 36 || ! name.startsWith ("job_"))
        return false;

    for (int i = 4; i < 36; ++i)
    {
        const auto c = name[i];

        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }

    return true;
}

void JobFolders::pruneOldJobFolders (const juce::File& currentJobFolder)
{
    namespace fs = std::filesystem;

    const auto root = pluginJobsRoot();

    if (! root.isDirectory())
        return;

    struct Entry
    {
        fs::path path;
        juce::String name;
        fs::file_time_type modified;
    };

    std::vector<Entry> entries;
    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    std::error_code ec;

    for (fs::directory_iterator it (fs::path (root.getFullPathName().toStdString()), ec), end; ! ec && it != end;
         it.increment (ec))
    {
        std::error_code entryError;

        // is_directory follows links: a link to a folder is listed like a folder (and counted).
        if (! it->is_directory (entryError))
            continue;

        const auto name = juce::String::fromUTF8 (it->path().filename().c_str());

        if (! name.matchesWildcard ("job_*", ignoreCase))
            continue;

        const auto modified = fs::last_write_time (it->path(), entryError);
        entries.push_back ({ it->path(), name, entryError ? fs::file_time_type::min() : modified });
    }

    if ((int) entries.size() <= foldersKept)
        return;

    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b) { return a.modified > b.modified; });

    const bool currentExists = currentJobFolder.isDirectory();
    const auto currentPath = currentJobFolder.getFullPathName();
    int othersToKeep = currentExists ? foldersKept - 1 : foldersKept;

    for (const auto& entry : entries)
    {
        const auto fullPath = juce::String::fromUTF8 (entry.path.c_str());

        if (currentExists && fullPath.equalsIgnoreCase (currentPath))
            continue;

        if (othersToKeep > 0)
        {
            --othersToKeep;
            continue;
        }

        // The jobs folder may be any folder the user pointed us at: only our own job folders go.
        if (! isJobFolderName (entry.name))
            continue;

        std::error_code removeError;

        if (fs::is_symlink (fs::symlink_status (entry.path, removeError)))
            fs::remove (entry.path, removeError); // the link only, never what it points at
        else
            fs::remove_all (entry.path, removeError); // does not follow links inside
    }
}

} // namespace hlc
