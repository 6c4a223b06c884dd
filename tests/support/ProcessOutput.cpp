/*
 * Runs a helper program through SpawnedProcess and gathers all it writes, in reads of up to 4096
 * bytes that wait 100 ms each, into a memory stream. Gathering stops when the output ends or the
 * deadline passes. A program that ends its output is waited on and its exit code comes from
 * finish(); one that runs past the deadline is killed and reaped, and a note goes after its
 * output.
 */
#include "tests/support/ProcessOutput.h"

#include "platform/SpawnedProcess.h"

namespace hlc::test
{

int runToEnd (const juce::StringArray& arguments, juce::String& output, int timeoutMs)
{
    SpawnedProcess process;
    juce::String error;

    if (! process.start (arguments, error))
    {
        output = error;
        return -1;
    }

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    juce::MemoryOutputStream stream;
    char buffer[4096];
    bool endOfOutput = false;

    // A negative timeoutMs skips the deadline test, so only the end of output stops the loop.
    while (! endOfOutput && (timeoutMs < 0 || juce::Time::getMillisecondCounterHiRes() < deadline))
    {
        int bytes = 0;
        const auto status = process.read (buffer, (int) sizeof (buffer), 100, bytes);

        if (status == SpawnedProcess::ReadStatus::data)
            stream.write (buffer, (size_t) bytes);
        else if (status == SpawnedProcess::ReadStatus::endOfOutput)
            endOfOutput = true;
    }

    output = stream.toString();

    if (! endOfOutput)
    {
        process.kill();
        process.waitForExit (10000);
        process.finish();
        // The partial output stays, so a test's failure message shows how far the helper got.
        output << "\n[" << arguments[0] << " did not end within " << timeoutMs << " ms and was killed]";
        return -1;
    }

    // A program that closed its output but goes on running is given a while, then killed with what it started.
    process.waitForExit (10000);
    return process.finish();
}

} // namespace hlc::test
