// Speed of the stand-in engine's vocal separation on one core: a 4-minute stereo song at 44.1 kHz.
// Goal: at least 20x real time. Installs the stand-in engine into a temporary folder with engine/install.sh.
// Run: build/<dir>/benchmarks/stand_in_separation_speed
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''") + "'";
}

int run (const juce::String& command)
{
    return std::system (command.toRawUTF8());
}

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
    const auto repo = juce::File (HLC_SOURCE_DIR);
    const auto temp = juce::File::createTempFile ("hlc-speed");
    temp.createDirectory();
    const auto root = temp.getChildFile ("engine");
    const auto song = temp.getChildFile ("song.wav");
    const auto project = temp.getChildFile ("job");
    project.createDirectory();

    if (run ("bash " + quoted (repo.getChildFile ("engine/install.sh")) + " " + quoted (root) + " > /dev/null") != 0)
        return 1;

    const double seconds = 240.0;
    const auto makeSong = juce::String ("/usr/bin/python3 -c \"import numpy as np, soundfile as sf; r=44100; n=int(r*")
                        + juce::String (seconds) + "); t=np.arange(n)/r; g=np.random.default_rng(1); "
                          "v=sum(0.2/k*np.sin(2*np.pi*220*k*t) for k in range(1,6)); d=0.1*g.standard_normal(n); "
                          "sf.write('" + song.getFullPathName() + "', np.stack([v+d, v-0.5*d], 1).astype(np.float32), r, subtype='PCM_16')\"";
    if (run (makeSong) != 0)
        return 1;

    const auto python = root.getChildFile ("runtimes/vocal-extraction-2.1.0/venv/bin/python3");
    const auto command = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 taskset -c 0 " + quoted (python)
                       + " -X utf8 -u " + quoted (root.getChildFile ("extract_vocals_roformer.py"))
                       + " --source " + quoted (song) + " --project " + quoted (project) + " --engine-root " + quoted (root)
                       + " --device auto --onnx-accelerator off --passes 2 > /dev/null";

    const auto cpuBefore = childCpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int result = run (command);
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
