// Speed of the stand-in engine's vocal separation on one core: a 4-minute stereo song at 44.1 kHz.
// Goal: at least 20x real time. Installs the stand-in engine into a temporary folder with engine/install.sh.
// Run: build/<dir>/benchmarks/stand_in_separation_speed
#include "tests/support/ProcessOutput.h"
#include "tests/support/StandInEngine.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>

namespace
{
// CPU seconds used by finished child processes so far.
double childCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1.0e6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec / 1.0e6;
}
} // namespace

int main()
{
    const auto temp = juce::File::createTempFile ("hlc-speed");
    temp.createDirectory();
    const auto root = temp.getChildFile ("engine");
    const auto song = temp.getChildFile ("song.wav");
    const auto project = temp.getChildFile ("job");
    project.createDirectory();
    juce::String output;

    if (! hlc::test::installStandInEngine (root, output))
    {
        std::cerr << output << "\n";
        temp.deleteRecursively();
        return 1;
    }

    const double seconds = 240.0;
    const juce::String makeSong = "import sys, numpy as np, soundfile as sf; r=44100; n=int(r*float(sys.argv[2])); "
                                  "t=np.arange(n)/r; g=np.random.default_rng(1); "
                                  "v=sum(0.2/k*np.sin(2*np.pi*220*k*t) for k in range(1,6)); d=0.1*g.standard_normal(n); "
                                  "sf.write(sys.argv[1], np.stack([v+d, v-0.5*d], 1).astype(np.float32), r, subtype='PCM_16')";

    if (hlc::test::runToEnd ({ "/usr/bin/python3", "-c", makeSong, song.getFullPathName(), juce::String (seconds) }, output) != 0)
    {
        std::cerr << output << "\n";
        temp.deleteRecursively();
        return 1;
    }

    // The runner on one core and no helper threads in numeric libraries.
    for (auto* name : { "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS" })
        setenv (name, "1", 1);

    const auto python = root.getChildFile ("runtimes/vocal-extraction-2.1.0/venv/bin/python3");
    const juce::StringArray runner { "/usr/bin/taskset", "-c", "0", python.getFullPathName(), "-X", "utf8", "-u",
                                     root.getChildFile ("extract_vocals_roformer.py").getFullPathName(),
                                     "--source", song.getFullPathName(), "--project", project.getFullPathName(),
                                     "--engine-root", root.getFullPathName(),
                                     "--device", "auto", "--onnx-accelerator", "off", "--passes", "2" };

    const auto cpuBefore = childCpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int result = hlc::test::runToEnd (runner, output);
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const double cpu = childCpuSeconds() - cpuBefore;

    // The runner is pinned to one core, so its CPU time is what it takes on an idle core; the wall time
    // also holds the waits for other processes on a shared machine.
    std::printf ("stand-in vocal separation of a %.0f s song on one core: %.2f s CPU = %.1fx real time "
                 "(wall %.2f s = %.1fx; goal: 20x)%s\n",
                 seconds, cpu, seconds / cpu, elapsed, seconds / elapsed, result == 0 ? "" : "  [runner failed]");
    temp.deleteRecursively();
    return result == 0 && seconds / cpu >= 20.0 ? 0 : 1;
}
