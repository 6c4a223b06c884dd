// Measures how fast the vocal bridge follows its engine:
//   1. from the moment the engine prints a progress line to the moment getStatusText()/getProgress() show it;
//   2. from cancelExtraction() to the moment no engine process (the runner and a worker it started) is alive.
// The engine is a small Python runner in a temporary engine folder. Run: build/<dir>/benchmarks/engine_bridge_latency
#include "bridges/EngineBridge.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const char* runnerSource = R"PY(
import os, random, subprocess, sys, time
project = sys.argv[sys.argv.index("--project") + 1]
worker = subprocess.Popen(["/bin/sleep", "60"])
with open(os.path.join(project, "pids.txt"), "w") as f:
    f.write("%d %d\n" % (os.getpid(), worker.pid))
lines = int(os.environ.get("HLC_BENCH_LINES", "0"))
for i in range(lines):
    time.sleep(random.uniform(0.01, 0.03))
    print("PROGRESS|%d|t%d" % (i % 99, time.time_ns()), flush=True)
if lines == 0:
    print("PROGRESS|1|waiting", flush=True)
    time.sleep(60)
)PY";

// CLOCK_REALTIME is the same epoch clock as Python's time.time_ns, so stamps from the runner can
// be subtracted from it.
juce::int64 realtimeNs()
{
    timespec ts {};
    clock_gettime (CLOCK_REALTIME, &ts);
    return (juce::int64) ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The state letter is taken after the last ')' because the command name may contain spaces or
// parentheses; zombie (Z) and dead (X) count as gone, as does an unreadable stat file.
bool alive (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    if (stat.isEmpty())
        return false;
    const auto s = stat.fromLastOccurrenceOf (")", false, false).trimStart()[0];
    return s != 'Z' && s != 'X';
}

// Takes a copy and sorts it; with 20 values the median is index 10 and p95 is index 19, which
// equals the max. Callers pass a non-empty vector.
void report (const char* what, std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    double sum = 0;
    for (auto v : ms)
        sum += v;
    std::printf ("%-40s n=%zu  mean=%.2f ms  median=%.2f ms  p95=%.2f ms  max=%.2f ms\n", what, ms.size(),
                 sum / (double) ms.size(), ms[ms.size() / 2], ms[(ms.size() * 95) / 100], ms.back());
}

// Builds an engine folder whose manifest names runtime 1 and model m, matching the venv and model
// paths created below; the venv's python3 is a link to the system interpreter.
juce::File makeEngine (const juce::File& root)
{
    root.createDirectory();
    root.getChildFile ("engine_manifest.json").replaceWithText (
        R"({"engineVersion":"bench","components":{"vocalExtractionRuntime":"1","vocalExtractionModel":"m"}})");
    auto bin = root.getChildFile ("runtimes/vocal-extraction-1/venv/bin");
    bin.createDirectory();
    juce::File ("/usr/bin/python3").createSymbolicLink (bin.getChildFile ("python3"), true);
    root.getChildFile ("vocal_models/m").createDirectory();
    root.getChildFile ("vocal_models/m/vocals_mel_band_roformer.ckpt").replaceWithText ("x");
    root.getChildFile ("extract_vocals_roformer.py").replaceWithText (runnerSource);
    return root;
}
} // namespace

int main()
{
    const auto temp = juce::File::createTempFile ("hlc-bench");
    temp.createDirectory();
    // Both environment variables are set before any bridge is constructed.
    makeEngine (temp.getChildFile ("engine"));
    ::setenv ("HLC_ENGINE_ROOT", temp.getChildFile ("engine").getFullPathName().toRawUTF8(), 1);
    ::setenv ("HLC_PLUGIN_JOBS_ROOT", temp.getChildFile ("jobs").getFullPathName().toRawUTF8(), 1);

    auto song = temp.getChildFile ("song.wav");
    // 8192 zero bytes are enough, since the runner never reads the song.
    song.replaceWithData (juce::HeapBlock<char> (8192, true).get(), 8192);

    int status = 0;

    {
        // 1. Printed line to visible progress.
        ::setenv ("HLC_BENCH_LINES", "200", 1);
        hlc::EngineBridge bridge;
        juce::String error;

        if (! bridge.startExtraction (song, error))
        {
            std::printf ("could not start: %s\n", error.toRawUTF8());
            return 1;
        }

        std::vector<double> latencies;
        juce::String last;

        while (bridge.isBusy())
        {
            const auto text = bridge.getStatusText();
            // Only texts that changed and start with 't' are stamps, so lines overwritten between
            // polls are not counted; 1.5 ms between stamp and poll records 1.5.
            if (text != last && text.startsWithChar ('t'))
                latencies.push_back ((double) (realtimeNs() - text.substring (1).getLargeIntValue()) / 1.0e6);
            last = text;
            juce::Thread::sleep (0);
        }

        if (latencies.empty())
            status = 1;
        else
            report ("engine line -> getStatusText()", latencies);
    }

    {
        // 2. Cancel to no process left.
        ::setenv ("HLC_BENCH_LINES", "0", 1);
        std::vector<double> times;

        for (int round = 0; round < 20; ++round)
        {
            hlc::EngineBridge bridge;
            juce::String error;
            if (! bridge.startExtraction (song, error))
                return 1;

            const auto pids = bridge.getArtifacts().jobDirectory.getChildFile ("pids.txt");
            // Waits until the runner's progress is visible and pids.txt is written, so both pids
            // are known before cancelling.
            while (bridge.getProgress() < 0.005f || pids.getSize() == 0)
                juce::Thread::sleep (1);

            juce::StringArray ids;
            ids.addTokens (pids.loadFileAsString().trim(), " ", "");
            const int runner = ids[0].getIntValue(), worker = ids[1].getIntValue();

            const auto start = juce::Time::getHighResolutionTicks();
            bridge.cancelExtraction();
            // Spins with yield rather than sleep so the measured time is not rounded up to a sleep
            // period.
            while (alive (runner) || alive (worker))
                juce::Thread::yield();
            times.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0);

            // Each bridge is left to go idle before it is destroyed and the next round starts.
            while (bridge.isBusy())
                juce::Thread::sleep (1);
        }

        report ("cancelExtraction() -> no engine process", times);
    }

    temp.deleteRecursively();
    return status;
}
