#include "manager/ManagerTexts.h"
#include "manager/UninstallRunner.h"
#include "platform/SpawnedProcess.h"
#include "tests/manager/ManagerTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{
using namespace hlc::manager;
using hlc::manager::test::ManagerTestFolder;

juce::String repeat (const juce::String& s, int times)
{
    juce::String out;

    for (int i = 0; i < times; ++i)
        out << s;

    return out;
}

// Exit status and output decide the result; a success's output picks the notice.
TEST (UninstallRunner, ResultOfTheScript)
{
    const juce::String tail1600 = repeat ("x", 1600);

    const struct Case
    {
        const char* name;
        juce::String body;
        bool success;
        juce::String message;
        juce::String notice; // only for a success
    } cases[] = {
        { "deferred", "echo removed: a\necho FL_DATABASE_CLEANUP_RESULT=DEFERRED", true,
          "removed: a\nFL_DATABASE_CLEANUP_RESULT=DEFERRED\n", texts::noticeDeferred },
        { "skipped", "echo FL_DATABASE_CLEANUP_RESULT=SKIPPED", true, "FL_DATABASE_CLEANUP_RESULT=SKIPPED\n", texts::noticeSkipped },
        { "both: deferred wins", "echo FL_DATABASE_CLEANUP_RESULT=SKIPPED\necho FL_DATABASE_CLEANUP_RESULT=DEFERRED >&2", true,
          "FL_DATABASE_CLEANUP_RESULT=SKIPPED\nFL_DATABASE_CLEANUP_RESULT=DEFERRED\n", texts::noticeDeferred },
        { "neither", "echo done", true, "done\n", texts::noticeCleaned },
        { "marker outside the last 1600 characters", "printf 'FL_DATABASE_CLEANUP_RESULT=DEFERRED'\nprintf 'x%.0s' {1..1600}", true,
          tail1600, texts::noticeCleaned },
        { "marker cut by the limit", "printf 'FL_DATABASE_CLEANUP_RESULT=SKIPPED'\nprintf 'x%.0s' {1..1590}", true,
          juce::String ("FL_DATABASE_CLEANUP_RESULT=SKIPPED").getLastCharacters (10) + repeat ("x", 1590), texts::noticeCleaned },
        { "failure shows the merged output", "echo out\necho err >&2\necho out2\nexit 3", false, "out\nerr\nout2\n", {} },
        { "failure without output", "exit 1", false, "", {} },
        { "failure with output that is not UTF-8", "printf 'FL_DATABASE_CLEANUP_RESULT=SKIPPED\\n\\xff'\nexit 1", false, "", {} },
        { "success with output that is not UTF-8", "printf 'FL_DATABASE_CLEANUP_RESULT=SKIPPED\\n\\xff'", true, "", texts::noticeCleaned },
        { "death by signal is a failure", "echo going\nkill -KILL $$", false, "going\n", {} },
        { "more output than a pipe holds, then failure", "head -c 300000 /dev/zero | tr '\\0' 'y'\nexit 1", false, repeat ("y", 1600), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerTestFolder folder;
        folder.writeScript (c.body);

        const auto result = UninstallRunner::invoke (folder.script().getFullPathName(), folder.settings());
        EXPECT_EQ (result.success, c.success);
        EXPECT_EQ (result.message, c.message);
        EXPECT_TRUE (folder.runnerRecord().exists());

        if (c.success)
        {
            EXPECT_EQ (UninstallRunner::chooseCleanupNotice (result.message), c.notice);
        }
    }
}

// A script that is missing, cannot be run, or could have been changed by someone else is never handed to
// the privileged runner.
TEST (UninstallRunner, ScriptThatIsMissingOrNotTrustedIsNotRun)
{
    enum class Setup { none, absent, mode, folderMode, link, otherOwner, emptyPath, relativePath };

    const struct Case
    {
        const char* name;
        Setup setup;
        mode_t mode;
    } cases[] = {
        { "no script", Setup::absent, 0 },
        { "no resource folder (empty path)", Setup::emptyPath, 0 },
        { "relative path", Setup::relativePath, 0 },
        { "not executable", Setup::mode, 0644 },
        { "writable by others", Setup::mode, 0757 },
        { "writable by the group", Setup::mode, 0775 },
        { "folder writable by others", Setup::folderMode, 0777 },
        { "folder writable by the group", Setup::folderMode, 0775 },
        { "a link to a good script", Setup::link, 0 },
        { "owned by someone else", Setup::otherOwner, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerTestFolder folder;
        auto path = folder.script().getFullPathName();

        switch (c.setup)
        {
            case Setup::none:
            case Setup::absent:
                break;
            case Setup::emptyPath:
                path = {};
                break;
            case Setup::relativePath:
                folder.writeScript ("exit 0");
                path = "resources/uninstall.sh";
                break;
            case Setup::mode:
                folder.writeScript ("exit 0", c.mode);
                break;
            case Setup::folderMode:
                folder.writeScript ("exit 0");
                ::chmod (folder.resources().getFullPathName().toRawUTF8(), c.mode);
                break;
            case Setup::link:
            {
                const auto real = folder.resources().getChildFile ("real.sh");
                ManagerTestFolder::writeExecutable (real, "#!/bin/bash\nexit 0\n");
                real.createSymbolicLink (folder.script(), true);
                break;
            }
            case Setup::otherOwner:
                folder.writeScript ("exit 0");

                if (::getuid() != 0)
                    continue; // only root can give a file away

                ASSERT_EQ (::chown (folder.script().getFullPathName().toRawUTF8(), 65534, 65534), 0);
                break;
        }

        const auto result = UninstallRunner::invoke (path, folder.settings());
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.message, texts::scriptMissing);
        EXPECT_FALSE (folder.runnerRecord().exists());
    }
}

TEST (UninstallRunner, RunnerThatCannotStartOrIsRefused)
{
    ManagerTestFolder folder;
    folder.writeScript ("echo FL_DATABASE_CLEANUP_RESULT=SKIPPED");

    // No runner at all: the system's reason, naming the runner.
    auto settings = folder.settings();
    settings.runner = folder.folder.file ("no-such-runner").getFullPathName();
    auto result = UninstallRunner::invoke (folder.script().getFullPathName(), settings);
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.message.startsWith (settings.runner + ": ")) << result.message;
    EXPECT_TRUE (result.message.containsIgnoreCase ("no such file")) << result.message;

    // The user refuses (or no authentication agent runs): the runner's own words and status, script not run.
    settings.runner = folder.folder.file ("refusing-runner").getFullPathName();
    ManagerTestFolder::writeExecutable (juce::File (settings.runner),
                                        "#!/bin/bash\necho 'Error executing command as another user: Not authorized'\nexit 127\n");
    result = UninstallRunner::invoke (folder.script().getFullPathName(), settings);
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "Error executing command as another user: Not authorized\n");
}

TEST (UninstallRunner, RunnerGetsBashAndTheScriptPathAsSeparateArguments)
{
    ManagerTestFolder folder;
    // A folder name a shell would split and expand.
    const auto odd = folder.folder.file ("it's $(touch pwned) a;b");
    odd.createDirectory();
    ::chmod (odd.getFullPathName().toRawUTF8(), 0755);
    const auto script = odd.getChildFile ("uninstall.sh");
    ManagerTestFolder::writeExecutable (script, "#!/bin/bash\nexit 0\n");

    auto settings = folder.settings();
    settings.runner = folder.folder.file ("recording-runner").getFullPathName();
    ManagerTestFolder::writeExecutable (juce::File (settings.runner), "#!/bin/bash\nprintf '%s\\n' \"$#\" \"$@\"\n");

    const auto result = UninstallRunner::invoke (script.getFullPathName(), settings);
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.message, "2\n/bin/bash\n" + script.getFullPathName() + "\n");
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (UninstallRunner, AbandonedRunStopsWaiting)
{
    ManagerTestFolder folder;
    folder.writeScript ("sleep 30");
    std::atomic<bool> abandon { false };

    std::thread owner ([&abandon] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); abandon = true; });
    const auto start = juce::Time::getMillisecondCounter();
    const auto result = UninstallRunner::invoke (folder.script().getFullPathName(), folder.settings(), &abandon);
    owner.join();
    EXPECT_FALSE (result.success);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);
}

// The real script, confined to a root prefix, removes what the installer puts there and nothing else.
TEST (UninstallScript, RemovesTheSuiteBelowARootPrefix)
{
    ManagerTestFolder folder;
    const auto script = juce::File (HLC_SOURCE_DIR "/manager/resources/uninstall.sh");
    ASSERT_TRUE (script.existsAsFile());

    const char* installed[] = {
        "/usr/local/lib/vst3/Halcyra.vst3/Contents/x86_64-linux/Halcyra.so",
        "/usr/local/lib/vst3/Halcyra FX.vst3/Contents/Resources/moduleinfo.json",
        "/opt/halcyra/engine/manifest.json",
        "/opt/halcyra/manager/Halcyra Manager",
        "/opt/halcyra/manager/resources/uninstall.sh",
        "/usr/local/share/applications/com.corvath.halcyra.manager.desktop",
    };
    const char* kept[] = {
        "/usr/local/lib/vst3/Other.vst3/Contents/x86_64-linux/Other.so",
        "/usr/local/share/applications/other.desktop",
    };

    for (auto* path : installed)
    {
        const juce::File f (folder.root().getFullPathName() + path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
    }

    for (auto* path : kept)
    {
        const juce::File f (folder.root().getFullPathName() + path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
    }

    // The manager's view of the same layout before and after.
    ManagerView before (folder.environment());
    for (auto* id : { "vst", "vstfx", "engine" })
        EXPECT_TRUE (before.findRow (id)->getStatus().present) << id;

    hlc::SpawnedProcess process;
    juce::String error;
    ASSERT_TRUE (process.start ({ "/bin/bash", script.getFullPathName(), folder.root().getFullPathName() }, error)) << error;
    std::string output;
    char buffer[1024];
    int n = 0;

    while (process.read (buffer, (int) sizeof (buffer), 5000, n) != hlc::SpawnedProcess::ReadStatus::endOfOutput)
        output.append (buffer, (size_t) n);

    ASSERT_TRUE (process.waitForExit (10000));
    EXPECT_EQ (process.finish(), 0) << output;
    EXPECT_NE (output.find ("FL_DATABASE_CLEANUP_RESULT=SKIPPED"), std::string::npos) << output;
    EXPECT_NE (output.find ("removed: " + folder.root().getFullPathName().toStdString() + "/opt/halcyra/engine"), std::string::npos);

    for (auto* path : { "/usr/local/lib/vst3/Halcyra.vst3", "/usr/local/lib/vst3/Halcyra FX.vst3", "/opt/halcyra",
                        "/usr/local/share/applications/com.corvath.halcyra.manager.desktop" })
        EXPECT_FALSE (juce::File (folder.root().getFullPathName() + path).exists()) << path;

    for (auto* path : kept)
        EXPECT_TRUE (juce::File (folder.root().getFullPathName() + path).exists()) << path;

    ManagerView after (folder.environment());
    for (auto* id : { "vst", "vstfx", "au", "aufx", "engine" })
        EXPECT_EQ (after.findRow (id)->getStatus().text, texts::notFound) << id;
}

TEST (UninstallScript, RefusesABadPrefix)
{
    ManagerTestFolder folder;
    const auto engine = folder.makeFolder ("/opt/halcyra/engine");

    for (const juce::String& prefix : { juce::String ("relative/root"), folder.root().getFullPathName() + "/missing" })
    {
        hlc::SpawnedProcess process;
        juce::String error;
        ASSERT_TRUE (process.start ({ "/bin/bash", HLC_SOURCE_DIR "/manager/resources/uninstall.sh", prefix }, error));
        char buffer[512];
        int n = 0;
        while (process.read (buffer, (int) sizeof (buffer), 5000, n) != hlc::SpawnedProcess::ReadStatus::endOfOutput) {}
        ASSERT_TRUE (process.waitForExit (10000));
        EXPECT_EQ (process.finish(), 2) << prefix;
    }

    EXPECT_TRUE (engine.isDirectory());
}
} // namespace
