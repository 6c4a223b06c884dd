#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

/*  The per-user jobs folder and its job folders ("job_" + 32 lower-case hexadecimal digits).

    How a bridge uses it: only the vocal bridge creates job folders (createJobFolder, on the message thread
    inside its start) and prunes (pruneOldJobFolders, on its worker at the very end of a job). The MIDI and
    voice-clone bridges work inside the folder the vocal job created and never prune.
*/
struct JobFolders
{
    // HLC_PLUGIN_JOBS_ROOT when set and not blank, else <plug-in data folder>/Jobs. Worked out anew on every
    // call; not created here.
    static juce::File pluginJobsRoot();

    // Creates the jobs folder (with missing parents) and a fresh job folder in it; failures are not
    // reported here: the caller checks that the returned folder exists.
    static juce::File createJobFolder();

    // "job_" followed by exactly 32 lower-case hexadecimal digits.
    static bool isJobFolderName (const juce::String& name);

    // Keeps the ten most recently modified job folders (the current one always among them) and deletes
    // the older ones. Only folders with a job folder name are ever deleted; a symbolic link is removed as a
    // link, never followed. Reports nothing.
    static void pruneOldJobFolders (const juce::File& currentJobFolder);

    static constexpr int foldersKept = 10;
};

} // namespace hlc
