#include "platform/SpawnedProcess.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace
{
using hlc::SpawnedProcess;

// Reads everything until the output ends (or the time-out passes).
std::string readAll (SpawnedProcess& p, int timeoutMs = 5000)
{
    std::string text;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        int n = 0;
        const auto status = p.read (buffer, (int) sizeof (buffer), 25, n);

        if (status == SpawnedProcess::ReadStatus::data)
            text.append (buffer, (size_t) n);
        else if (status == SpawnedProcess::ReadStatus::endOfOutput)
            break;
    }

    return text;
}

// Whether any process of the group is still alive (a killed, re-parented process may stay a zombie for a
// while until the system reaps it: that counts as gone).
bool groupHasLiveMembers (int pgid)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[2].getIntValue() == pgid && fields[0] != "Z" && fields[0] != "X")
            return true;
    }

    return false;
}

juce::StringArray shell (const juce::String& script)
{
    return { "/bin/sh", "-c", script };
}

TEST (SpawnedProcess, ExitCodesIncludingSignalDeath)
{
    struct Case { const char* script; int expected; };
    const Case cases[] = {
        { "exit 0", 0 },
        { "exit 3", 3 },
        { "kill -KILL $$", 128 + SIGKILL },
        { "kill -TERM $$", 128 + SIGTERM },
        { "kill -SEGV $$", 128 + SIGSEGV },
    };

    for (const auto& c : cases)
    {
        SpawnedProcess p;
        juce::String error;
        ASSERT_TRUE (p.start (shell (c.script), error)) << error;
        readAll (p);
        ASSERT_TRUE (p.waitForExit (5000));
        EXPECT_EQ (p.getExitCode(), c.expected) << c.script;
        EXPECT_EQ (p.finish(), c.expected) << c.script;
    }
}

TEST (SpawnedProcess, ExecFailureLooksLikeAStartedProcessWithoutOutput)
{
    hlc::test::TempFolder temp;
    const auto notExecutable = temp.file ("plain.txt");
    notExecutable.replaceWithText ("print('x')\n");

    struct Case { juce::String path; int expected; };
    const Case cases[] = { { "/nonexistent/bin/python3", 127 }, { notExecutable.getFullPathName(), 126 }, { "", 127 } };

    for (const auto& c : cases)
    {
        SpawnedProcess p;
        juce::String error;
        ASSERT_TRUE (p.start ({ c.path, "-u" }, error)) << c.path;
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (readAll (p), "");
        EXPECT_FALSE (p.isRunning());
        EXPECT_EQ (p.getExitCode(), c.expected) << c.path;
        EXPECT_EQ (p.finish(), c.expected);
    }
}

TEST (SpawnedProcess, MergesStandardErrorAndKeepsEmptyArguments)
{
    SpawnedProcess p;
    juce::String error;
    ASSERT_TRUE (p.start ({ "/bin/sh", "-c", "echo out; echo err >&2; printf '%s|' \"$#\" \"$1\" \"$2\"", "sh", "", "b c" }, error));
    EXPECT_EQ (readAll (p), "out\nerr\n2||b c|");
    EXPECT_EQ (p.finish(), 0);
}

TEST (SpawnedProcess, ChildInheritsNoDescriptorOfTheHostAndOwnsItsGroup)
{
    // A descriptor opened the plain way (no close-on-exec), as a careless host would.
    const int leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 3);

    SpawnedProcess p;
    juce::String error;
    ASSERT_TRUE (p.start (shell ("ls /proc/$$/fd; echo pgid=$(cut -d' ' -f5 /proc/$$/stat)"), error));
    const auto text = juce::String (readAll (p));
    ::close (leaked);

    juce::StringArray fds;
    fds.addTokens (text.upToFirstOccurrenceOf ("pgid=", false, false), "\n", "");
    fds.removeEmptyStrings();
    EXPECT_EQ (fds.joinIntoString (","), "0,1,2") << text;
    EXPECT_EQ (text.fromFirstOccurrenceOf ("pgid=", false, false).trim().getIntValue(), p.getProcessId());
    EXPECT_EQ (p.finish(), 0);
}

TEST (SpawnedProcess, KillEndsTheWholeGroupAndTheOutput)
{
    SpawnedProcess p;
    juce::String error;
    // The shell's own children keep the pipe open: killing only the shell would leave the read hanging.
    ASSERT_TRUE (p.start (shell ("sleep 30 & sleep 30 & echo ready; wait"), error));

    char buffer[64];
    int n = 0;
    ASSERT_EQ (p.read (buffer, (int) sizeof (buffer), 5000, n), SpawnedProcess::ReadStatus::data);

    const auto pgid = p.getProcessId();
    const auto before = juce::Time::getMillisecondCounter();
    p.kill();
    EXPECT_EQ (readAll (p, 2000), "");
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 500u);
    EXPECT_EQ (p.finish(), 128 + SIGKILL);
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! groupHasLiveMembers (pgid); }, 200));

    p.kill(); // after the reap: must be a harmless no-op
}

// The child leads a group of its own in our session, or on request a session of its own without our
// controlling terminal; killing it reaches its own children either way.
TEST (SpawnedProcess, OwnGroupOrOwnSessionAndKillReachesTheChildren)
{
    using Grouping = hlc::SpawnAttributes::Grouping;

    for (const auto grouping : { Grouping::ownGroup, Grouping::ownSession })
    {
        const bool ownSession = grouping == Grouping::ownSession;
        SCOPED_TRACE (ownSession ? "own session" : "own group");

        SpawnedProcess p;
        juce::String error;
        // Group, session and terminal (fields 5 to 7 of the stat line).
        ASSERT_TRUE (p.start (shell ("sleep 30 & cut -d' ' -f5-7 /proc/$$/stat; wait"), error, grouping)) << error;

        char buffer[128];
        int n = 0;
        ASSERT_EQ (p.read (buffer, (int) sizeof (buffer), 5000, n), SpawnedProcess::ReadStatus::data);
        const auto fields = juce::StringArray::fromTokens (juce::String (buffer, (size_t) n).trim(), " ", "");
        ASSERT_EQ (fields.size(), 3) << juce::String (buffer, (size_t) n);

        EXPECT_EQ (fields[0].getIntValue(), p.getProcessId());
        EXPECT_EQ (fields[1].getIntValue(), ownSession ? p.getProcessId() : (int) ::getsid (0));

        if (ownSession)
        {
            EXPECT_EQ (fields[2].getIntValue(), 0);
        }

        p.kill();
        EXPECT_EQ (readAll (p, 2000), "");
        EXPECT_EQ (p.finish(), 128 + SIGKILL);
        EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! groupHasLiveMembers (p.getProcessId()); }, 200));
    }
}

// A released process is neither signalled nor waited for any more: the destructor returns at once and the
// process runs to its end.
TEST (SpawnedProcess, ReleasedProcessIsLeftToFinish)
{
    hlc::test::TempFolder temp;
    const auto done = temp.file ("done");
    auto p = std::make_unique<SpawnedProcess>();
    juce::String error;
    ASSERT_TRUE (p->start (shell ("sleep 0.5; touch '" + done.getFullPathName() + "'"), error)) << error;
    p->release();
    EXPECT_EQ (p->finish(), -1);

    const auto before = juce::Time::getMillisecondCounter();
    p.reset();
    const auto destroyedAfter = juce::Time::getMillisecondCounter() - before;

    EXPECT_LT (destroyedAfter, 200u);
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return done.exists(); }, 5000));
}

TEST (SpawnedProcess, ReadReturnsOnTimeoutWhileSilent)
{
    SpawnedProcess p;
    juce::String error;
    ASSERT_TRUE (p.start (shell ("sleep 5"), error));
    char buffer[16];
    int n = 0;
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_EQ (p.read (buffer, (int) sizeof (buffer), 30, n), SpawnedProcess::ReadStatus::timedOut);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u);
    EXPECT_TRUE (p.isRunning());
    // The destructor kills and reaps.
}

} // namespace
