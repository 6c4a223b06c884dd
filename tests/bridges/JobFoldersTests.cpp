/*
 * Checks how JobFolders finds its jobs root, how it names and creates job folders, and how it
 * prunes old job folders. The root comes from HLC_PLUGIN_JOBS_ROOT after trimming, and a blank
 * value falls back to the application data folder. JobsFixture points that variable at a temporary
 * folder. It also gives each added entry a later modification time than the one before, so the
 * pruning order is fixed. The pruning tests expect ten job folders to stay, with the current one
 * among them. Look-alike names, plain files and the targets of symbolic links must stay untouched.
 */
#include "bridges/JobFolders.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/time.h>

namespace
{
using hlc::JobFolders;
using hlc::test::ScopedEnvironmentVariable;

// Builds "job_" followed by i in hex, left-padded with zeros to 32 digits. For example, i = 255
// gives thirty zeros then "ff", the only name shape the pruning counts.
juce::String jobName (int i)
{
    return "job_" + juce::String::toHexString (i).paddedLeft ('0', 32);
}

// A jobs folder whose entries get distinct modification times: index 0 is the oldest.
struct JobsFixture
{
    hlc::test::TempFolder temp;
    juce::File root = temp.file ("jobs");
    // Declared after root, so root is already initialised when its path is copied in. The variable
    // stays set for the fixture's lifetime, so every JobFolders call inside a test sees this root.
    ScopedEnvironmentVariable env { "HLC_PLUGIN_JOBS_ROOT", root.getFullPathName() };
    int next = 0;

    JobsFixture() { root.createDirectory(); }

    juce::File add (const juce::String& name)
    {
        auto f = root.getChildFile (name);
        f.createDirectory();
        f.getChildFile ("stems").createDirectory();
        f.getChildFile ("engine.log").replaceWithText ("log");
        // Aging comes last because creating the children updates the folder's own modification
        // time.
        age (f);
        return f;
    }

    void age (const juce::File& f)
    {
        // Each call is one minute later than the one before. The first entry gets 1600000000000
        // ms, the second 1600000060000 ms, so index 0 is always the oldest.
        f.setLastModificationTime (juce::Time (1600000000000LL + 60000LL * next++));
    }

    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& e : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
            result.add (e.getFile().getFileName());
        // A case-sensitive ascending sort, which makes the listing independent of directory order.
        result.sort (false);
        return result;
    }
};

TEST (JobFolders, RootFromEnvironmentOrPluginFolder)
{
    {
        // Surrounding spaces are trimmed, but the inner space is kept.
        ScopedEnvironmentVariable env ("HLC_PLUGIN_JOBS_ROOT", "  /tmp/some jobs  ");
        EXPECT_EQ (JobFolders::pluginJobsRoot().getFullPathName(), "/tmp/some jobs");
    }
    {
        // A value made only of blanks counts as unset and selects the fallback below.
        ScopedEnvironmentVariable env ("HLC_PLUGIN_JOBS_ROOT", "   ");
        EXPECT_EQ (JobFolders::pluginJobsRoot(),
                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Halcyra/Plugin/Jobs"));
    }
}

TEST (JobFolders, CreatedFolderIsAFreshJobFolder)
{
    JobsFixture f;
    // With the root gone, createJobFolder has to create the missing parent itself.
    f.root.deleteRecursively();
    const auto a = JobFolders::createJobFolder();
    const auto b = JobFolders::createJobFolder();
    EXPECT_TRUE (a.isDirectory());
    EXPECT_EQ (a.getParentDirectory(), f.root);
    EXPECT_TRUE (JobFolders::isJobFolderName (a.getFileName())) << a.getFileName();
    EXPECT_NE (a, b);

    // Rejected cases, in order: no hex digits, uppercase hex, an uppercase prefix, 31 digits, 33
    // digits, a non-hex character, and a path separator inside the name.
    for (const auto* bad : { "job_", "job_0123456789abcdef0123456789ABCDEF", "JOB_0123456789abcdef0123456789abcdef",
                             "job_0123456789abcdef0123456789abcde", "job_0123456789abcdef0123456789abcdef0",
                             "job_0123456789abcdef0123456789abcdeg", "job_../0123456789abcdef0123456789a" })
        EXPECT_FALSE (JobFolders::isJobFolderName (bad)) << bad;
}

TEST (JobFolders, PruningKeepsTenWithTheCurrentOneAmongThem)
{
    // expectedGone holds indices into the created folders. currentDeleted removes the current
    // folder before pruning, to cover a current folder that no longer exists.
    struct Case { const char* name; int folders; int currentIndex; bool currentDeleted; std::vector<int> expectedGone; };
    // With 14 folders, ten stay, so the four oldest (0 to 3) go. When the current folder is the
    // oldest of eleven, it is spared and index 1 goes instead. With twelve folders and the current
    // one deleted, eleven remain and only 0 goes.
    const Case cases[] = {
        { "exactly ten, nothing deleted", 10, 9, false, {} },
        { "eleven, current the oldest", 11, 0, false, { 1 } },
        { "eleven, current the newest", 11, 10, false, { 0 } },
        { "current deleted by hand, eleven others", 12, 11, true, { 0 } },
        { "fourteen", 14, 13, false, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        JobsFixture f;
        juce::Array<juce::File> folders;
        for (int i = 0; i < c.folders; ++i)
            folders.add (f.add (jobName (i)));

        // Noise that must never be counted or touched.
        f.add ("_midi_runtime_cache");
        // A plain file with a job-like prefix and a plain file with an exact job name. Neither is
        // a folder, so pruning must neither count nor delete them.
        f.root.getChildFile ("job_plainfile").replaceWithText ("x");
        f.root.getChildFile (jobName (999)).replaceWithText ("a file, not a folder");

        const auto current = folders[c.currentIndex];
        if (c.currentDeleted)
            current.deleteRecursively();

        JobFolders::pruneOldJobFolders (current);

        for (int i = 0; i < c.folders; ++i)
        {
            // That folder was deleted on purpose, so checking it would prove nothing.
            if (c.currentDeleted && i == c.currentIndex)
                continue;
            const bool gone = std::find (c.expectedGone.begin(), c.expectedGone.end(), i) != c.expectedGone.end();
            EXPECT_EQ (folders[i].isDirectory(), ! gone) << c.name << " folder " << i;
        }

        EXPECT_TRUE (f.root.getChildFile ("_midi_runtime_cache").isDirectory()) << c.name;
        EXPECT_TRUE (f.root.getChildFile ("job_plainfile").existsAsFile()) << c.name;
        EXPECT_TRUE (f.root.getChildFile (jobName (999)).existsAsFile()) << c.name;
    }
}

TEST (JobFolders, PruningDeletesOnlyExactJobNamesAndNeverFollowsLinks)
{
    JobsFixture f;

    // Something valuable outside the jobs folder, reachable through links.
    const auto outside = f.temp.file ("precious");
    outside.createDirectory();
    outside.getChildFile ("keep.txt").replaceWithText ("keep");

    // Oldest first: two look-alike names, a link to the outside folder named like a job, a job folder that
    // holds a link to the outside folder, then eleven ordinary job folders.
    const auto lookAlike = f.add ("job_old-project");
    const auto upperCase = f.add ("job_" + juce::String::repeatedString ("A", 32));
    // Named exactly like a job, so only the link check keeps pruning from following it into the
    // outside folder.
    const auto link = f.root.getChildFile (jobName (500));
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    const auto withInnerLink = f.add (jobName (501));
    ASSERT_TRUE (outside.createSymbolicLink (withInnerLink.getChildFile ("inner"), true));
    // Reset after the link was created inside, so this folder stays older than the eleven recent
    // ones.
    f.age (withInnerLink); // adding the link made it new again

    // The link's age is that of its target; make the target the oldest of all.
    outside.setLastModificationTime (juce::Time (1500000000000LL));

    juce::Array<juce::File> recent;
    for (int i = 0; i < 11; ++i)
        recent.add (f.add (jobName (i)));

    // There are thirteen job-named entries: the link, withInnerLink and the eleven recent folders.
    // Keeping ten removes the three oldest: the link (aged through its target), withInnerLink and
    // recent[0].
    JobFolders::pruneOldJobFolders (recent.getLast());

    EXPECT_TRUE (lookAlike.isDirectory());
    EXPECT_TRUE (upperCase.isDirectory());
    // The link itself must be gone while its target survives, as the keep.txt check below
    // confirms.
    EXPECT_FALSE (link.exists() || link.isSymbolicLink());
    EXPECT_FALSE (withInnerLink.exists());
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
    EXPECT_FALSE (recent[0].isDirectory());
    for (int i = 1; i < 11; ++i)
        EXPECT_TRUE (recent[i].isDirectory()) << i;
}

TEST (JobFolders, PruningWithoutJobsFolderDoesNothing)
{
    hlc::test::TempFolder temp;
    ScopedEnvironmentVariable env ("HLC_PLUGIN_JOBS_ROOT", temp.file ("missing").getFullPathName());
    // An empty File as the current folder. The missing root must not be created.
    JobFolders::pruneOldJobFolders ({});
    EXPECT_FALSE (temp.file ("missing").exists());
}

} // namespace
