#pragma once

#include "platform/SpawnAttributes.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>

namespace hlc
{

/*  One child process with its merged standard output and standard error: the only way our code starts a
    program (engine runners, the desktop launcher, the manager's privileged uninstall), always with an
    argument vector and never through a shell.

    How a bridge uses it: normally not directly — EngineRunLoop (bridges/EngineRunLoop.h) owns one of these
    on the worker's stack for each process run and does the reading. Use it directly only for a process
    that does not follow the engine line protocol.

    Why not juce::ChildProcess: on Linux it reports exit code 0 for a child killed by a signal, kills only
    the direct child (an engine's own worker processes keep the pipe open and the read never ends), lets the
    child inherit every open descriptor of the host, drops empty arguments, and its read blocks until 4096
    bytes or the end of the output have arrived.

    What this class does instead:
    - posix_spawn with the child as leader of its own process group (or, on request, of its own session,
      without the host's controlling terminal), standard input from /dev/null, standard output and
      standard error on one close-on-exec pipe, no other descriptor of ours inherited, default signal
      dispositions and an empty signal mask in the child (see SpawnAttributes); arguments are passed as
      given (empty ones included), the environment and working folder are the host's;
    - an executable that cannot be run gives a started process without output that ends at once with
      exit code 127 (not found) or 126 (any other exec failure); start() fails only when no process can be
      created at all;
    - read() waits on the pipe with poll() for at most the given time and returns what is there;
    - kill() signals the whole process group, and only while the leader has not been reaped, so a pid
      that may already belong to another process is never signalled; it may be called from any thread;
    - the exit status is observed without reaping (the leader stays a zombie, which keeps its group id
      reserved) until finish(), which kills what is left of the group, drains nothing, and reaps;
    - release() gives up on a leader that our signals cannot end (a program that has become another
      user): nothing waits for it any more, and the system reaps it once this process has ended;
    - exit codes: a normal exit gives its status, a death by signal gives 128 + the signal number.
*/
class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    ~SpawnedProcess();

    // Starts the process; arguments[0] is the executable's full path. Returns false (with an English
    // sentence in error) only when no process could be created.
    bool start (const juce::StringArray& arguments, juce::String& error,
                SpawnAttributes::Grouping grouping = SpawnAttributes::Grouping::ownGroup);

    bool wasStarted() const noexcept { return started; }

    // Result of one read.
    enum class ReadStatus
    {
        data,       // bytes were read
        timedOut,   // nothing arrived within the time-out; the output is still open
        endOfOutput // every writer has closed the pipe (or the process never ran)
    };

    // Waits up to timeoutMs for output and reads at most maxBytes of it into buffer.
    ReadStatus read (char* buffer, int maxBytes, int timeoutMs, int& bytesRead);

    // True while the group leader has not ended. Does not reap.
    bool isRunning();

    // Waits up to timeoutMs for the leader to end; true when it has ended.
    bool waitForExit (int timeoutMs);

    // Sends SIGKILL to the whole process group unless the leader has already been reaped.
    void kill();

    // Kills whatever is left of the process group and reaps the leader. Called once the leader has ended
    // (or been killed); safe to call again. Returns the exit code, -1 when the leader could not be reaped.
    int finish();

    // Stops caring about a leader that has not ended: closes the output and leaves the leader unreaped (so
    // its pid is never reused under our hands), and neither finish() nor the destructor waits for it.
    void release();

    // The exit code once the leader has ended: its status, or 128 + signal; -1 while unknown.
    int getExitCode();

    int getProcessId() const noexcept { return pid; }

    // Closes the read end of the pipe (after the drain, or to give up on a pipe held open elsewhere).
    void closeOutput();

private:
    bool pollExit();

    std::mutex processMutex; // guards pid, reaped and the exit fields between kill() and the reaping thread
    int pid = -1;
    int outputFd = -1;
    bool started = false;
    bool exited = false;
    bool reaped = false;
    bool released = false;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
};

} // namespace hlc
