#pragma once

#include "platform/SpawnedProcess.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace hlc
{

/*  What differs between the bridges for one engine process run. Everything else is the same for all.

    | setting                      | vocal (EngineBridge)          | MIDI (per stage)               | voice clone                       |
    |------------------------------|-------------------------------|--------------------------------|-----------------------------------|
    | arguments                    | interpreter -X utf8 -u        | interpreter -X utf8 -u         | interpreter -X utf8 -u            |
    |                              |   <job>/hlc_python_utf8_...py |   <midi job>/_midi_stage_...py |   <runner> <options>              |
    |                              |   <runner> <options>          |   <stage script> <options>     |                                   |
    | lineHandler                  | parseEngineLine               | parseProgressLine              | parseEngineLine                   |
    | onStarting                   | Running, 0.01, "Starting ..." | Running, window start, label   | TestRunning/FullRunning, 0.02     |
    | lastOutputTime               | &member                       | nullptr (not kept)             | &member                           |
    | touchOutputTimeDuringDrain   | true                          | (irrelevant)                   | false                             |
    | logFile                      | <job>/engine.log              | empty: append result.output to | voice_clone_systemtest.log /      |
    |                              |   (then verdict lines with    |   the job's log text yourself  |   voice_clone_full.log            |
    |                              |   EngineOutputText)           |                                |                                   |
    | onStartFailedUnderProcessLock| empty (fail after run returns)| empty (log "Could not start: ")| set Failed status (takes the      |
    |                              |                               |                                |   status lock inside the process  |
    |                              |                               |                                |   lock, the one allowed nesting)  |

    Failure texts: EngineFailureTextRules in bridges/EngineOutputText.h.
*/
struct EngineRunSettings
{
    juce::StringArray arguments;

    // Called on the worker thread with each output line, before the next read.
    std::function<void (const juce::String&)> lineHandler;

    // Sets the bridge's "starting" state, progress and text; called right before the process is started.
    std::function<void()> onStarting;

    // The bridge's last-output time (milliseconds of juce::Time::currentTimeMillis), or null when not kept.
    std::atomic<juce::int64>* lastOutputTime = nullptr;
    bool touchOutputTimeDuringDrain = true;

    // When set, the whole output replaces this file once the process has ended.
    juce::File logFile;

    // Called while the process lock is still held when the process could not be created.
    std::function<void()> onStartFailedUnderProcessLock;
};

struct EngineRunResult
{
    bool started = false;   // false: no process could be created (nothing was read, no log written)
    bool cancelled = false; // the worker was asked to stop; judged once, after the log was written
    int exitCode = -1;      // the process's exit code; 128 + signal for a death by signal
    juce::String output;    // everything the process printed, decoded, in arrival order
};

/*  The engine process runner that the three bridges share. A bridge owns one as a member; it holds the
    bridge's process lock and the running-child pointer.

    How a bridge uses it:

        // worker thread (the bridge's juce::Thread::run):
        EngineRunSettings settings;
        settings.arguments = ...;
        settings.lineHandler = [this] (const juce::String& line) { parseEngineLine (line); };
        settings.onStarting = [this] { setStatus (Running, 0.01f, "Starting ..."); };
        settings.lastOutputTime = &lastOutputTime;
        settings.logFile = jobFolder.getChildFile ("engine.log");
        const auto result = runner.run (*this, settings);
        if (! result.started) ...; else if (result.cancelled) ...; else judge result.exitCode

        // message thread (cancel): set the cancelling state under the status lock, release it, then
        signalThreadShouldExit();
        runner.killRunningProcess();

    The loop reads with a 25 ms poll, so a line reaches the handler as soon as the engine prints it. When
    the worker is asked to stop it kills the process group; when the leader ends it also ends whatever is
    left of its group (so no engine worker keeps the output open), drains what is still in the pipe, hands
    the unfinished rest to the handler (split at "\n", "\r\n" or "\r"), reaps the leader and writes the log.
    The process lock is held only to store, clear or kill the running child; run() never takes it while
    calling back into the bridge, except for onStartFailedUnderProcessLock.
*/
class EngineRunLoop
{
public:
    EngineRunLoop() = default;

    // Worker thread. `worker` is the calling thread; its stop request ends the run.
    EngineRunResult run (juce::Thread& worker, const EngineRunSettings& settings);

    // Any thread (the bridge's cancel): kills the running process group, if a process is running.
    void killRunningProcess();

    // True between the start of a run and the moment its process was reaped.
    bool hasRunningProcess() const;

    static constexpr int readBufferSize = 4096;
    static constexpr int pollIntervalMs = 25;
    static constexpr int exitWaitMs = 5000;
    static constexpr int drainLimitMs = 1000;

private:
    juce::CriticalSection processLock;
    SpawnedProcess* runningChild = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EngineRunLoop)
};

} // namespace hlc
