/*
 * Tests the uninstall path from the manager down to the real script. UninstallRunner::invoke
 * checks a script path, hands the script to a configurable runner and turns the runner's exit
 * status and merged output into a success flag and a message. chooseCleanupNotice then picks a
 * notice from a successful run's message. Each test builds a fresh ManagerTestFolder holding the
 * script, a runner and a runner record; tests expect the record only when the runner was started.
 * The probe executable repeats a run in a process of its own, and the last tests run the real
 * uninstall.sh below a temporary root prefix.
 */
#include "manager/ManagerTexts.h"
#include "manager/UninstallRunner.h"
#include "platform/SpawnedProcess.h"
#include "tests/manager/ManagerTestFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace
{
using namespace hlc::manager;
using hlc::manager::test::ManagerTestFolder;
using hlc::test::waitUntil;

// Appends s to an empty string times times, so a count of zero or less gives an empty string; it
// builds the expected 1600-character tails below.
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
    // The kept output is at most the last 1600 characters. For example, a marker followed by 1600
    // x's keeps only the x's, so the marker is lost.
    const juce::String tail1600 = repeat ("x", 1600);

    // In "marker cut by the limit" the 34-character marker is printed without a newline and is
    // followed by 1590 x's, 1624 characters in all. Only the marker's last 10 characters survive,
    // so no whole marker remains and the notice is noticeCleaned. The two non-UTF-8 cases expect
    // an empty message, so their success case also falls back to noticeCleaned. In the "both" case
    // stdout and stderr arrive merged in order, and DEFERRED still wins although SKIPPED comes
    // first. The 300000-byte case writes more than a default Linux pipe buffer holds, so the run
    // keeps only the last 1600 characters of the output.
    const struct Case
    {
        const char* name;
        juce::String body;
        bool success;
        juce::String message;
        // Left empty for failures, because the notice is only compared when success is true.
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
        // A new folder per case, so no script, runner record or output carries over from an
        // earlier case.
        ManagerTestFolder folder;
        folder.writeScript (c.body);

        const auto result = UninstallRunner::invoke (folder.script().getFullPathName(), folder.settings());
        EXPECT_EQ (result.success, c.success);
        EXPECT_EQ (result.message, c.message);
        // The record exists in every case, failures included: each of these scripts passed the
        // checks and was handed to the runner.
        EXPECT_TRUE (folder.runnerRecord().exists());

        if (c.success)
        {
            // The notice is chosen from the message alone. A message that was emptied because its
            // output was not UTF-8 therefore reads as having no marker.
            EXPECT_EQ (UninstallRunner::chooseCleanupNotice (result.message), c.notice);
        }
    }
}

// A script that is missing, cannot be run, or could have been changed by someone else is never handed to
// the privileged runner.
TEST (UninstallRunner, ScriptThatIsMissingOrNotTrustedIsNotRun)
{
    // none and absent both leave the script unwritten. The other setups write a script that would
    // run, so only the checked property makes the run fail.
    enum class Setup { none, absent, mode, folderMode, link, linkedFolder, emptyPath, relativePath };

    const struct Case
    {
        const char* name;
        Setup setup;
        // Read only by the mode and folderMode setups; it is the file's mode for mode and the
        // resource folder's mode for folderMode.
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
        { "a good script in a folder reached through a link", Setup::linkedFolder, 0 },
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
                // The file exists, yet the path is relative and is refused as it stands.
                path = "resources/uninstall.sh";
                break;
            case Setup::mode:
                folder.writeScript ("exit 0", c.mode);
                break;
            // The script itself has the default mode; only its containing folder becomes writable
            // by the group or by others.
            case Setup::folderMode:
                folder.writeScript ("exit 0");
                ::chmod (folder.resources().getFullPathName().toRawUTF8(), c.mode);
                break;
            case Setup::link:
            {
                // The script path becomes a symbolic link to a well-formed executable script
                // beside it. The link is refused even though its target would pass every check.
                const auto real = folder.resources().getChildFile ("real.sh");
                ManagerTestFolder::writeExecutable (real, "#!/bin/bash\nexit 0\n");
                real.createSymbolicLink (folder.script(), true);
                break;
            }
            case Setup::linkedFolder:
            {
                // Whoever may replace the link swaps the whole folder, however well the target is guarded.
                const auto real = folder.folder.file ("real resources");
                real.createDirectory();
                ::chmod (real.getFullPathName().toRawUTF8(), 0755);
                ManagerTestFolder::writeExecutable (real.getChildFile (UninstallSettings::scriptName), "#!/bin/bash\nexit 0\n");
                // The real resource folder is replaced by a link to a separate folder with mode
                // 0755. The script path then resolves through that link.
                ASSERT_TRUE (folder.resources().deleteRecursively());
                ASSERT_TRUE (real.createSymbolicLink (folder.resources(), true));
                // Confirms the script is reachable, so any refusal comes from the link and not
                // from a missing file.
                ASSERT_TRUE (folder.script().existsAsFile());
                break;
            }
        }

        // Every setup must give the same result: failure with the scriptMissing text, and no
        // runner record, so the runner was never started.
        const auto result = UninstallRunner::invoke (path, folder.settings());
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.message, texts::scriptMissing);
        EXPECT_FALSE (folder.runnerRecord().exists());
    }
}

TEST (UninstallRunner, ScriptOwnedBySomeoneElseIsNotRun)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give the script to another owner";

    ManagerTestFolder folder;
    folder.writeScript ("exit 0");
    // The script now belongs to a user and group other than the test process's own, so the owner
    // check has to refuse it.
    ASSERT_EQ (::chown (folder.script().getFullPathName().toRawUTF8(), 65534, 65534), 0);

    const auto result = UninstallRunner::invoke (folder.script().getFullPathName(), folder.settings());
    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, texts::scriptMissing);
    EXPECT_FALSE (folder.runnerRecord().exists());
}

TEST (UninstallRunner, RunnerThatCannotStartOrIsRefused)
{
    ManagerTestFolder folder;
    folder.writeScript ("echo FL_DATABASE_CLEANUP_RESULT=SKIPPED");

    // No runner at all: the system's reason, naming the runner.
    auto settings = folder.settings();
    // The path names nothing. The message is expected to be the runner path, then ": ", then the
    // system's error text.
    settings.runner = folder.folder.file ("no-such-runner").getFullPathName();
    auto result = UninstallRunner::invoke (folder.script().getFullPathName(), settings);
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.message.startsWith (settings.runner + ": ")) << result.message;
    EXPECT_TRUE (result.message.containsIgnoreCase ("no such file")) << result.message;

    // The user refuses (or no authentication agent runs): the runner's own words and status, script not run.
    settings.runner = folder.folder.file ("refusing-runner").getFullPathName();
    // The refusing runner prints its own text and exits with 127 without running its arguments.
    ManagerTestFolder::writeExecutable (juce::File (settings.runner),
                                        "#!/bin/bash\necho 'Error executing command as another user: Not authorized'\nexit 127\n");
    result = UninstallRunner::invoke (folder.script().getFullPathName(), settings);
    EXPECT_FALSE (result.success);
    // The message is exactly the runner's output, without the script's SKIPPED line. This shows
    // the script never ran and that the runner's words pass through unchanged.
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
    // The recording runner prints its argument count, then each argument on its own line.
    ManagerTestFolder::writeExecutable (juce::File (settings.runner), "#!/bin/bash\nprintf '%s\\n' \"$#\" \"$@\"\n");

    const auto result = UninstallRunner::invoke (script.getFullPathName(), settings);
    EXPECT_TRUE (result.success);
    // Exactly two arguments arrive, /bin/bash and the unaltered path. The quote, $(...) and ; in
    // the folder name reach the runner as plain text.
    EXPECT_EQ (result.message, "2\n/bin/bash\n" + script.getFullPathName() + "\n");
    // No file was created in the working directory, so no shell expanded the command substitution
    // in the path.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (UninstallRunner, AbandonedRunStopsWaiting)
{
    ManagerTestFolder folder;
    folder.writeScript ("sleep 30");
    std::atomic<bool> abandon { false };

    // Sets the abandon flag after 300 ms while the script still sleeps for 30 s; invoke has to
    // notice the flag while it waits.
    std::thread owner ([&abandon] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); abandon = true; });
    const auto start = juce::Time::getMillisecondCounter();
    const auto result = UninstallRunner::invoke (folder.script().getFullPathName(), folder.settings(), &abandon);
    owner.join();
    EXPECT_FALSE (result.success);
    // The 10-second bound sits well below the 30-second sleep, so passing means the wait was cut
    // short rather than finished.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);
}

// Reads everything the process writes until its output ends or the time-out passes.
std::string readToEnd (hlc::SpawnedProcess& process, int timeoutMs)
{
    std::string output;
    char buffer[1024];
    // The deadline is taken from the millisecond counter. Each read waits at most 100 ms, so the
    // deadline is checked again at least that often.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        int n = 0;
        const auto status = process.read (buffer, (int) sizeof (buffer), 100, n);

        if (status == hlc::SpawnedProcess::ReadStatus::data)
            output.append (buffer, (size_t) n);
        else if (status == hlc::SpawnedProcess::ReadStatus::endOfOutput)
            break;
    }

    // When the deadline passes first, whatever arrived so far is returned without any sign of the
    // time-out.
    return output;
}

// Without a graphical authentication agent pkexec asks for the password on the terminal the manager was
// started from. The run, done here by a stand-in manager on a pseudo-terminal of its own, must end with
// the runner's failure instead of being stopped for good in the background.
TEST (UninstallRunner, RunnerThatAsksOnTheTerminalEndsWithItsFailure)
{
    ManagerTestFolder folder;
    folder.writeScript ("echo FL_DATABASE_CLEANUP_RESULT=SKIPPED");
    const auto runner = folder.folder.file ("asking-runner");
    const auto runnerPid = folder.folder.file ("asking-runner.pid");
    // The asking runner records its pid so a stuck run can be killed later. It tries stty on
    // /dev/tty: on failure it prints its message and exits 127; on success it restores echo and
    // execs the script command it was given.
    ManagerTestFolder::writeExecutable (runner, "#!/bin/bash\necho $$ > \"" + runnerPid.getFullPathName() + "\"\n"
                                                "if ! stty -echo < /dev/tty; then echo 'asking-runner: no terminal to ask on'; exit 127; fi\n"
                                                "stty echo < /dev/tty\nexec \"$@\"\n");

    // HLC_UNINSTALL_PROBE is the probe executable's path, supplied by the build.
    const std::string probe (HLC_UNINSTALL_PROBE), script (folder.script().getFullPathName().toStdString()),
        runnerPath (runner.getFullPathName().toStdString());

    int terminal = -1;
    // forkpty starts the child in a new session with the pseudo-terminal as its controlling
    // terminal; terminal receives the master side.
    const pid_t child = ::forkpty (&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE (child, 0) << std::strerror (errno);

    if (child == 0)
    {
        ::execl (probe.c_str(), probe.c_str(), "invoke", script.c_str(), runnerPath.c_str(), (char*) nullptr);
        ::_exit (127);
    }

    std::string output;
    int status = 0;
    bool ended = false;
    // Reads one chunk from the master if data arrives within timeoutMs. It returns false on
    // time-out, on a read error or on end of output, so a loop calling it stops once the terminal
    // is drained.
    const auto drain = [&] (int timeoutMs)
    {
        pollfd p { terminal, POLLIN, 0 };
        char buffer[512];

        if (::poll (&p, 1, timeoutMs) <= 0)
            return false;

        const auto n = ::read (terminal, buffer, sizeof (buffer));

        if (n <= 0)
            return false;

        output.append (buffer, (size_t) n);
        return true;
    };

    // Drains the terminal in 50 ms steps so the probe never blocks on a full terminal buffer. It
    // reaps the child without blocking until the child ends or the own-session time-out passes.
    for (const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) hlc::test::ownSessionTimeoutMs;
         ! ended && juce::Time::getMillisecondCounter() < deadline;)
    {
        drain (50);
        ended = ::waitpid (child, &status, WNOHANG) == child;
    }

    if (ended)
    {
        // After the exit, reads whatever output remains without waiting for more.
        while (drain (0)) {}
    }
    else
    {
        // Stuck: the stand-in and the runner stopped in its background group go, so nothing is left behind.
        ::kill (-child, SIGKILL);
        ::kill (runnerPid.loadFileAsString().trim().getIntValue(), SIGKILL);
        ::waitpid (child, &status, 0);
    }

    ::close (terminal);
    ASSERT_TRUE (ended) << "the run did not end; output so far: " << output;
    // invoke always exits with 0, so any other status means the probe crashed or was killed.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << output;
    EXPECT_NE (output.find ("success=0"), std::string::npos) << output;
    // The runner found no terminal to ask on, so it failed at once. The run reports success=0
    // instead of waiting for a password.
    EXPECT_NE (output.find ("asking-runner: no terminal to ask on"), std::string::npos) << output;
}

// Closing the window during a run that already runs as administrator: the manager's signals cannot reach the
// script (here every kill of the stand-in manager fails as it would), so the window must not wait for it,
// and the script finishes on its own.
TEST (UninstallRun, ClosingDuringARunThatCannotBeSignalledReturnsAtOnceAndTheScriptFinishes)
{
    ManagerTestFolder folder;
    const auto finished = folder.folder.file ("script-finished");
    // The script needs about 3 s and leaves a marker file only when it completes.
    folder.writeScript ("sleep 3\ntouch \"" + finished.getFullPathName() + "\"");

    hlc::SpawnedProcess probe;
    juce::String error;
    // The runner record doubles as the file whose appearance tells the probe the runner has
    // started.
    ASSERT_TRUE (probe.start ({ HLC_UNINSTALL_PROBE, "abandon", folder.script().getFullPathName(), folder.runner().getFullPathName(),
                                folder.runnerRecord().getFullPathName() },
                              error))
        << error;

    // Reads until the probe closes its output; 30 s is only an upper bound for a hung run.
    const auto output = juce::String (readToEnd (probe, 30000));
    ASSERT_TRUE (probe.waitForExit (5000)) << output;
    ASSERT_EQ (probe.finish(), 0) << output;
    ASSERT_TRUE (output.startsWith ("abandoned_ms=")) << output;
    // Destroying the run took under 1000 ms, although the script still had seconds left and every
    // kill the probe tried failed.
    EXPECT_LT (output.fromFirstOccurrenceOf ("=", false, false).getIntValue(), 1000) << output;
    // The script is still running when the probe has already returned.
    EXPECT_FALSE (finished.exists()); // the stand-in ended before the script did
    // The runner was started exactly once, so destroying the run did not start it again.
    EXPECT_EQ (folder.runnerStarts(), 1);
    // The unsignalled script finishes by itself after the probe is gone.
    EXPECT_TRUE (waitUntil ([&] { return finished.exists(); }, hlc::test::ownSessionTimeoutMs));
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
    // Neighbours in the same folders that the script must leave in place.
    const char* kept[] = {
        "/usr/local/lib/vst3/Other.vst3/Contents/x86_64-linux/Other.so",
        "/usr/local/share/applications/other.desktop",
    };

    for (auto* path : installed)
        folder.makeFile (path);

    for (auto* path : kept)
        folder.makeFile (path);

    // The manager's view of the same layout before and after.
    ManagerView before (folder.environment());
    // Before the run the manager sees the vst, vstfx and engine rows as present, so a later
    // notFound comes from the removal.
    for (auto* id : { "vst", "vstfx", "engine" })
        EXPECT_TRUE (before.findRow (id)->getStatus().present) << id;

    hlc::SpawnedProcess process;
    juce::String error;
    // The root prefix is the script's only argument; every removal must stay below it.
    ASSERT_TRUE (process.start ({ "/bin/bash", script.getFullPathName(), folder.root().getFullPathName() }, error)) << error;
    std::string output;
    char buffer[1024];
    int n = 0;

    // Reads until the output ends; each read may wait up to 5 s.
    while (process.read (buffer, (int) sizeof (buffer), 5000, n) != hlc::SpawnedProcess::ReadStatus::endOfOutput)
        output.append (buffer, (size_t) n);

    ASSERT_TRUE (process.waitForExit (10000));
    EXPECT_EQ (process.finish(), 0) << output;
    EXPECT_NE (output.find ("FL_DATABASE_CLEANUP_RESULT=SKIPPED"), std::string::npos) << output;
    // The script reports each removal on a "removed: " line carrying the full prefixed path.
    EXPECT_NE (output.find ("removed: " + folder.root().getFullPathName().toStdString() + "/opt/halcyra/engine"), std::string::npos);

    // Whole bundles and the whole /opt/halcyra folder are gone, not just the files created inside
    // them.
    for (auto* path : { "/usr/local/lib/vst3/Halcyra.vst3", "/usr/local/lib/vst3/Halcyra FX.vst3", "/opt/halcyra",
                        "/usr/local/share/applications/com.corvath.halcyra.manager.desktop" })
        EXPECT_FALSE (juce::File (folder.root().getFullPathName() + path).exists()) << path;

    for (auto* path : kept)
        EXPECT_TRUE (juce::File (folder.root().getFullPathName() + path).exists()) << path;

    ManagerView after (folder.environment());
    // After the run every row, including au and aufx, which were never installed here, reports
    // notFound.
    for (auto* id : { "vst", "vstfx", "au", "aufx", "engine" })
        EXPECT_EQ (after.findRow (id)->getStatus().text, texts::notFound) << id;
}

// Runs the real script below the prefix and returns its exit code.
int runUninstallScript (const juce::File& prefix, std::string& output)
{
    hlc::SpawnedProcess process;
    juce::String error;

    if (! process.start ({ "/bin/bash", HLC_SOURCE_DIR "/manager/resources/uninstall.sh", prefix.getFullPathName() }, error))
        return -1;

    output = readToEnd (process, 10000);
    return process.waitForExit (10000) ? process.finish() : -1;
}

// Whatever of the suite is a link to somewhere else: the link goes, what it points to stays untouched.
TEST (UninstallScript, RemovesLinksButNotWhatTheyPointTo)
{
    // isFolder decides whether the link target is a folder holding a nested file or a single file.
    const struct Case
    {
        const char* installed;
        bool isFolder;
    } cases[] = {
        { "/opt/halcyra/engine", true },
        { "/opt/halcyra/manager", true },
        { "/usr/local/lib/vst3/Halcyra.vst3", true },
        { "/usr/local/lib/vst3/Halcyra FX.vst3", true },
        { "/usr/local/share/applications/com.corvath.halcyra.manager.desktop", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.installed);
        ManagerTestFolder folder;
        const auto outside = folder.folder.file ("elsewhere").getChildFile ("target");
        // For folders the kept file sits two levels below the target, so a recursive delete
        // through the link would reach it.
        const auto outsideFile = c.isFolder ? outside.getChildFile ("sub").getChildFile ("manifest.json") : outside;
        outsideFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (outsideFile.replaceWithText ("keep"));

        const juce::File link (folder.root().getFullPathName() + c.installed);
        link.getParentDirectory().createDirectory();
        // The installed path itself becomes a link to a target outside the root prefix.
        ASSERT_TRUE (outside.createSymbolicLink (link, true));

        std::string output;
        EXPECT_EQ (runUninstallScript (folder.root(), output), 0) << output;
        // exists() follows the link, so isSymbolicLink() is also checked to catch a link left
        // behind with a missing target.
        EXPECT_FALSE (link.exists() || link.isSymbolicLink()) << output;
        // The target's content is unchanged, so the script removed the link without writing
        // through it.
        EXPECT_EQ (outsideFile.loadFileAsString(), "keep");

        if (c.isFolder)
        {
            EXPECT_TRUE (outside.isDirectory());
        }
    }
}

// A manager closed during the run no longer reads the output: the script goes on and removes everything.
TEST (UninstallScript, GoesOnWhenNobodyReadsItsOutputAnyMore)
{
    ManagerTestFolder folder;
    const char* installed[] = {
        "/usr/local/lib/vst3/Halcyra.vst3/Contents/x86_64-linux/Halcyra.so",
        "/usr/local/lib/vst3/Halcyra FX.vst3/Contents/x86_64-linux/Halcyra FX.so",
        "/opt/halcyra/engine/manifest.json",
        "/opt/halcyra/manager/resources/uninstall.sh",
        "/usr/local/share/applications/com.corvath.halcyra.manager.desktop",
    };

    for (auto* path : installed)
        folder.makeFile (path);

    hlc::SpawnedProcess process;
    juce::String error;
    ASSERT_TRUE (process.start ({ "/bin/bash", HLC_SOURCE_DIR "/manager/resources/uninstall.sh", folder.root().getFullPathName() }, error));
    // From here on nobody reads the script's output. The script must still exit with 0 and finish
    // every removal, not stop at its first write.
    process.closeOutput();
    ASSERT_TRUE (process.waitForExit (10000));
    EXPECT_EQ (process.finish(), 0);

    for (auto* path : { "/usr/local/lib/vst3/Halcyra.vst3", "/usr/local/lib/vst3/Halcyra FX.vst3", "/opt/halcyra",
                        "/usr/local/share/applications/com.corvath.halcyra.manager.desktop" })
        EXPECT_FALSE (juce::File (folder.root().getFullPathName() + path).exists()) << path;
}

TEST (UninstallScript, RefusesABadPrefix)
{
    ManagerTestFolder folder;
    const auto engine = folder.makeFolder ("/opt/halcyra/engine");

    // One relative prefix and one absolute prefix that does not exist; both must be refused.
    for (const juce::String& prefix : { juce::String ("relative/root"), folder.root().getFullPathName() + "/missing" })
    {
        hlc::SpawnedProcess process;
        juce::String error;
        ASSERT_TRUE (process.start ({ "/bin/bash", HLC_SOURCE_DIR "/manager/resources/uninstall.sh", prefix }, error));
        char buffer[512];
        int n = 0;
        // Discards the output until it ends, so the script is never blocked on a full pipe before
        // it exits.
        while (process.read (buffer, (int) sizeof (buffer), 5000, n) != hlc::SpawnedProcess::ReadStatus::endOfOutput) {}
        ASSERT_TRUE (process.waitForExit (10000));
        // The script exits with 2 for a bad prefix.
        EXPECT_EQ (process.finish(), 2) << prefix;
    }

    // The engine folder under the real test root survives both refused runs.
    EXPECT_TRUE (engine.isDirectory());
}
} // namespace
