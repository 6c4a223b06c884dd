/*
 * Runs one external process per call on the caller's worker thread and polls its output until it
 * ends or the thread is asked to exit. It then kills what is left of it, drains the pipe and
 * returns the exit code, the full output and whether the run was cancelled. Decoded text goes both
 * to the full output and to a line buffer whose complete lines reach the line handler as they
 * arrive. runningChild, guarded by processLock, points at the process only while run is inside,
 * which lets killRunningProcess on another thread reach it.
 */
#include "bridges/EngineRunLoop.h"

#include "bridges/EngineOutputText.h"
#include "bridges/Utf8StreamDecoder.h"

#include <string>
#include <vector>

namespace hlc
{
namespace
{
// A null pointer means the caller does not track output time.
void touch (std::atomic<juce::int64>* lastOutputTime)
{
    if (lastOutputTime != nullptr)
        lastOutputTime->store (juce::Time::currentTimeMillis());
}

// Hands every complete line ("\n"-terminated, trailing white space removed) to the handler.
void handOverCompleteLines (std::string& lineBuffer, const std::function<void (const juce::String&)>& handler)
{
    // The unterminated rest stays in the buffer for the next read; the consumed prefix is erased
    // once at the end.
    size_t start = 0;

    for (;;)
    {
        const auto end = lineBuffer.find ('\n', start);

        if (end == std::string::npos)
            break;

        // trimEnd also removes the "\r" of a "\r\n" ending and trailing spaces.
        const auto line = juce::String::fromUTF8 (lineBuffer.data() + start, (int) (end - start)).trimEnd();
        start = end + 1;

        if (handler)
            handler (line);
    }

    if (start > 0)
        lineBuffer.erase (0, start);
}
} // namespace

EngineRunResult EngineRunLoop::run (juce::Thread& worker, const EngineRunSettings& settings)
{
    EngineRunResult result;
    // runningChild points at this local object, so each return path below clears it under the lock
    // first.
    SpawnedProcess process;

    {
        const juce::ScopedLock sl (processLock);
        runningChild = &process;
    }

    // Touched before launch, so a stall is timed from the start and not from an earlier job.
    touch (settings.lastOutputTime);

    if (settings.onStarting)
        settings.onStarting();

    juce::String startError;

    if (! process.start (settings.arguments, startError))
    {
        const juce::ScopedLock sl (processLock);
        runningChild = nullptr;

        // Runs while processLock is held, so the callback sees no concurrent kill.
        if (settings.onStartFailedUnderProcessLock)
            settings.onStartFailedUnderProcessLock();

        return result;
    }

    result.started = true;

    std::vector<char> buffer ((size_t) readBufferSize, 0);
    Utf8StreamDecoder decoder;
    std::string output, lineBuffer, decoded;
    bool outputEnded = false;

    // The decoder holds an incomplete UTF-8 sequence back until the next read completes it.
    auto take = [&] (int bytes)
    {
        decoded.clear();
        decoder.decode (buffer.data(), (size_t) bytes, decoded);
        output += decoded;
        lineBuffer += decoded;
    };

    // Ends on an exit request, on a poll timeout with the process gone, or when the process exits
    // after closing its output.
    while (! worker.threadShouldExit())
    {
        if (outputEnded)
        {
            // The output was closed but the process goes on: just wait for it.
            if (process.waitForExit (pollIntervalMs))
                break;

            continue;
        }

        int bytes = 0;
        const auto status = process.read (buffer.data(), readBufferSize, pollIntervalMs, bytes);

        if (status == SpawnedProcess::ReadStatus::data)
        {
            touch (settings.lastOutputTime);
            take (bytes);
            handOverCompleteLines (lineBuffer, settings.lineHandler);
        }
        else if (status == SpawnedProcess::ReadStatus::endOfOutput)
        {
            outputEnded = true;
        }
        else if (! process.isRunning())
        {
            // Timeout with the process gone: its output may still be open, which the drain below
            // handles.
            break;
        }
    }

    // Only an exit request kills a running process here; otherwise the bounded wait below lets it
    // finish.
    if (worker.threadShouldExit() && process.isRunning())
        process.kill();

    process.waitForExit (exitWaitMs);

    // Whatever the leader left behind in its group goes too, so no engine worker keeps the output open.
    process.kill();

    // Drain what is still in the pipe. The group is dead, so the end of the output follows at once; the
    // limit only guards against a process that left the group and still holds the pipe.
    const auto drainDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) drainLimitMs;

    // Skipped when the output has already ended.
    while (! outputEnded)
    {
        int bytes = 0;
        const auto status = process.read (buffer.data(), readBufferSize, pollIntervalMs, bytes);

        if (status == SpawnedProcess::ReadStatus::data)
        {
            if (settings.touchOutputTimeDuringDrain)
                touch (settings.lastOutputTime);

            take (bytes);
        }
        else if (status == SpawnedProcess::ReadStatus::endOfOutput
                 || juce::Time::getMillisecondCounter() >= drainDeadline)
        {
            break;
        }
    }

    process.closeOutput();

    // Bytes of an incomplete sequence still held by the decoder are released here.
    decoded.clear();
    decoder.flush (decoded);
    output += decoded;
    lineBuffer += decoded;

    // A last line without "\n" still reaches the handler.
    if (! lineBuffer.empty())
    {
        const auto rest = juce::String::fromUTF8 (lineBuffer.data(), (int) lineBuffer.size());

        for (const auto& line : EngineOutputText::splitLines (rest))
            if (settings.lineHandler)
                settings.lineHandler (line);
    }

    result.exitCode = process.finish();
    result.output = juce::String::fromUTF8 (output.data(), (int) output.size());

    // A default File means no log.
    if (settings.logFile != juce::File())
        EngineOutputText::writeLog (settings.logFile, result.output);

    {
        const juce::ScopedLock sl (processLock);
        runningChild = nullptr;
    }

    // The exit flag decides this, even when the process finished on its own.
    result.cancelled = worker.threadShouldExit();
    return result;
}

void EngineRunLoop::killRunningProcess()
{
    const juce::ScopedLock sl (processLock);

    // The lock keeps run from clearing runningChild between the check and the kill.
    if (runningChild != nullptr)
        runningChild->kill();
}

bool EngineRunLoop::hasRunningProcess() const
{
    const juce::ScopedLock sl (processLock);
    return runningChild != nullptr;
}

} // namespace hlc
