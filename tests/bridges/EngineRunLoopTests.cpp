/*
 * Runs real child processes through EngineRunLoop on a worker thread and checks what reaches the
 * line handler, the log file and the EngineRunResult. LoopFixture builds settings that collect
 * lines under a mutex, count onStarting calls and track the last output time. It then starts a
 * FunctionThread that calls run and sets finished. Cancellation is done by flagging the thread to
 * exit and then calling killRunningProcess. Fake runner scripts report their pid, process group
 * and grandchildren, so /proc can confirm the whole group is gone.
 */
#include "bridges/EngineRunLoop.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

namespace
{
using hlc::EngineRunLoop;
using hlc::EngineRunResult;
using hlc::EngineRunSettings;
using hlc::test::FunctionThread;

// Runs one process through the shared loop on a worker thread and collects what the handler saw.
struct LoopFixture
{
    EngineRunLoop loop;
    std::mutex linesMutex;
    juce::StringArray lines;
    std::atomic<juce::int64> lastOutput { 0 };
    std::atomic<bool> finished { false };
    std::atomic<int> startingCalls { 0 };
    EngineRunResult result;
    std::unique_ptr<FunctionThread> worker;

    EngineRunSettings settingsFor (const juce::StringArray& args, const juce::File& log = {})
    {
        EngineRunSettings s;
        s.arguments = args;
        // The handler runs on the worker thread while the test thread reads through seen(), hence
        // the mutex.
        s.lineHandler = [this] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> l (linesMutex);
            lines.add (line);
        };
        s.onStarting = [this] { ++startingCalls; };
        s.lastOutputTime = &lastOutput;
        s.logFile = log;
        return s;
    }

    void start (EngineRunSettings settings, bool stopBeforeRunning = false)
    {
        // Settings are captured by value so they outlive this call; result is written here and
        // read by the test only after finished turns true.
        worker = std::make_unique<FunctionThread> ([this, settings, stopBeforeRunning] (juce::Thread& t)
        {
            // Flagging the thread before run lets a test cancel a job that has not yet launched.
            if (stopBeforeRunning)
                t.signalThreadShouldExit();

            result = loop.run (t, settings);
            finished = true;
        });
        worker->startThread();
    }

    bool waitFinished (int ms = 10000) { return hlc::test::waitUntil ([this] { return finished.load(); }, ms); }

    juce::StringArray seen()
    {
        const std::lock_guard<std::mutex> l (linesMutex);
        return lines;
    }
};

juce::StringArray shell (const juce::String& script) { return { "/bin/sh", "-c", script }; }

// A killed grandchild is re-parented and may stay a zombie until the system reaps it: that counts as gone.
bool isAlive (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

    if (stat.isEmpty())
        return false;

    // The state letter follows the last ')', since the command name in parentheses may contain
    // spaces or ')'.
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart()[0];
    return state != 'Z' && state != 'X';
}

TEST (EngineRunLoop, LineReachesHandlerWhileTheEngineIsStillSilent)
{
    LoopFixture f;
    f.start (f.settingsFor (shell ("echo 'PROGRESS|10|first'; sleep 3; echo late")));

    // The line must arrive long before the process ends or prints more (no 4096-byte batching).
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return f.seen().size() == 1; }, 1500));
    EXPECT_EQ (f.seen()[0], "PROGRESS|10|first");
    EXPECT_FALSE (f.finished.load());
    // lastOutput was stamped when the line arrived.
    EXPECT_GT (f.lastOutput.load(), 0);

    // Cancel order used throughout: flag the thread, then kill the process it is waiting on.
    f.worker->signalThreadShouldExit();
    f.loop.killRunningProcess();
    ASSERT_TRUE (f.waitFinished());
    EXPECT_TRUE (f.result.cancelled);
}

TEST (EngineRunLoop, LineEndsUtf8AndTheUnterminatedLastLine)
{
    struct Case
    {
        const char* name;
        juce::String script;
        juce::StringArray expectedLines;
        juce::String expectedLog;
    };

    const auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };

    // The handler gets lines split at CRLF, LF and lone CR, and a trailing line break adds no
    // call. The log turns CRLF into LF and drops lone CRs ('twothree'). A UTF-8 character split
    // across reads is joined, and each invalid byte (\377, \300, \257) becomes U+FFFD. A sequence
    // cut short by the end of output gives one U+FFFD.
    const Case cases[] = {
        { "crlf and unterminated last line", "printf 'a\\r\\nb \\r\\nPROGRESS|5|x'",
          { "a", "b", "PROGRESS|5|x" }, "a\nb \nPROGRESS|5|x" },
        { "lone carriage return in the rest", "printf 'one\\n'; printf 'two\\rthree'",
          { "one", "two", "three" }, "one\ntwothree" },
        { "text ending in a line break gives no extra handler call in the loop", "printf 'x\\ny\\n'",
          { "x", "y" }, "x\ny\n" },
        { "utf-8 split between two reads", "printf 'gr\\303'; sleep 0.2; printf '\\274n\\n'",
          { u ("gr\xc3\xbcn") }, u ("gr\xc3\xbcn\n") },
        { "invalid bytes are replaced", "printf 'a\\377b\\300\\257c\\n'",
          { u ("a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd" "c") }, u ("a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd" "c\n") },
        { "sequence cut short by the end of the output", "printf 'end\\342\\202'",
          { u ("end\xef\xbf\xbd") }, u ("end\xef\xbf\xbd") },
    };

    for (const auto& c : cases)
    {
        hlc::test::TempFolder temp;
        const auto log = temp.file ("engine.log");
        LoopFixture f;
        f.start (f.settingsFor (shell (c.script), log));
        ASSERT_TRUE (f.waitFinished()) << c.name;

        EXPECT_TRUE (f.result.started);
        EXPECT_FALSE (f.result.cancelled);
        EXPECT_EQ (f.result.exitCode, 0);
        EXPECT_EQ (f.seen().joinIntoString ("<>"), c.expectedLines.joinIntoString ("<>")) << c.name;
        EXPECT_EQ (log.loadFileAsString(), c.expectedLog) << c.name;
    }
}

TEST (EngineRunLoop, SignalDeathAndExecFailureGiveNonZeroExitCodes)
{
    {
        LoopFixture f;
        f.start (f.settingsFor (shell ("echo before; kill -KILL $$")));
        ASSERT_TRUE (f.waitFinished());
        // A child killed by a signal reports 128 plus the signal number, 137 for SIGKILL, and
        // output up to that point is kept.
        EXPECT_EQ (f.result.exitCode, 128 + SIGKILL);
        EXPECT_EQ (f.result.output, "before\n");
    }
    {
        hlc::test::TempFolder temp;
        const auto log = temp.file ("engine.log");
        LoopFixture f;
        // A missing interpreter still counts as started, gives a non-zero exit code and an
        // existing empty log, and onStarting runs once.
        f.start (f.settingsFor ({ temp.file ("missing/python3").getFullPathName(), "-X", "utf8" }, log));
        ASSERT_TRUE (f.waitFinished());
        EXPECT_TRUE (f.result.started);
        EXPECT_NE (f.result.exitCode, 0);
        EXPECT_TRUE (f.result.output.isEmpty());
        EXPECT_TRUE (log.existsAsFile());
        EXPECT_EQ (log.getSize(), 0);
        EXPECT_EQ (f.startingCalls.load(), 1);
    }
}

TEST (EngineRunLoop, CancelWhileSilentEndsTheGroupQuickly)
{
    hlc::test::TempFolder temp;
    hlc::test::FakeEngineFolder engine (temp.file ("engine"));
    engine.installFakeRunner ("runner.py", R"({"steps":[{"print":"PROGRESS|3|go"},{"grandchild":30},{"hang":true}]})");

    LoopFixture f;
    f.start (f.settingsFor ({ hlc::test::FakeEngineFolder::pythonInterpreter().getFullPathName(), "-X", "utf8", "-u",
                              engine.getRoot().getChildFile ("runner.py").getFullPathName() },
                            temp.file ("engine.log")));

    ASSERT_TRUE (hlc::test::waitUntil ([&]
    {
        const auto r = engine.readRecord ("runner.py");
        return r.isObject() && r["grandchildren"].size() == 1 && f.seen().size() == 1;
    }, 10000));

    const auto record = engine.readRecord ("runner.py");
    const int pgid = record["pgid"];
    const int grandchild = record["grandchildren"][0];
    // The runner leads its own process group, so killing the group also reaches the grandchild.
    EXPECT_EQ (pgid, (int) record["pid"]);

    const auto before = juce::Time::getMillisecondCounter();
    f.worker->signalThreadShouldExit();
    f.loop.killRunningProcess();
    ASSERT_TRUE (f.waitFinished (5000));
    const auto elapsed = juce::Time::getMillisecondCounter() - before;

    // The kill must not wait out the grandchild's 30 s; the exit code is that of SIGKILL.
    EXPECT_LT (elapsed, 200u);
    EXPECT_TRUE (f.result.cancelled);
    EXPECT_EQ (f.result.exitCode, 128 + SIGKILL);
    EXPECT_FALSE (isAlive (pgid));
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! isAlive (grandchild); }, 200));
    // The log holds only the engine's own output.
    EXPECT_EQ (temp.file ("engine.log").loadFileAsString(), "PROGRESS|3|go\n");
    EXPECT_FALSE (f.loop.hasRunningProcess());
}

TEST (EngineRunLoop, CancelBeforeTheRunStartsStillKillsTheProcess)
{
    hlc::test::TempFolder temp;
    const auto marker = temp.file ("started");
    LoopFixture f;
    // The thread is flagged before run starts, yet the process is still launched and then killed.
    f.start (f.settingsFor (shell ("touch '" + marker.getFullPathName() + "'; sleep 30")), true);
    ASSERT_TRUE (f.waitFinished (5000));
    EXPECT_TRUE (f.result.started);
    EXPECT_TRUE (f.result.cancelled);
    EXPECT_FALSE (f.loop.hasRunningProcess());
}

TEST (EngineRunLoop, LeaderExitEndsTheRunEvenWhenAWorkerHoldsTheOutput)
{
    hlc::test::TempFolder temp;
    hlc::test::FakeEngineFolder engine (temp.file ("engine"));
    // The grandchild keeps the output pipe open for 30 s after the runner exits with code 4.
    engine.installFakeRunner ("runner.py", R"({"steps":[{"grandchild":30},{"print":"done"}],"exit":4})");

    LoopFixture f;
    const auto before = juce::Time::getMillisecondCounter();
    f.start (f.settingsFor ({ hlc::test::FakeEngineFolder::pythonInterpreter().getFullPathName(), "-u",
                              engine.getRoot().getChildFile ("runner.py").getFullPathName() }));
    ASSERT_TRUE (f.waitFinished (10000));
    // The run ends on the leader's exit, long before the grandchild's 30 s are up.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);
    EXPECT_FALSE (f.result.cancelled);
    EXPECT_EQ (f.result.exitCode, 4);
    EXPECT_EQ (f.seen().joinIntoString ("|"), "done");

    const int grandchild = engine.readRecord ("runner.py")["grandchildren"][0];
    // The grandchild left holding the output is killed once the run ends.
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! isAlive (grandchild); }, 500));
}

} // namespace
