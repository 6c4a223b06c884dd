// Times the stand-in engine's four MIDI stages, each run through the plug-in's stage runner as a job would,
// on a generated song (the rendered test song with drums, bass, melody and chords, repeated), pinned to
// one core. Prints the seconds and the real-time factor of each stage; exits 1 when a stage fails.
//
//     build/dev/benchmarks/MidiStagesBenchmark [engine/midi folder] [song seconds]
//     (defaults: engine/midi of the sources, 180 s)

#include "tests/support/ProcessOutput.h"

#include <juce_core/juce_core.h>

#include <sched.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>

using hlc::test::runToEnd;

int main (int argc, char** argv)
{
    // The build-time macro HLC_SOURCE_DIR is the root from which the default engine folder, the
    // song generator in tests/engine and the stage runner in bridges/resources are all resolved.
    const juce::File sources (HLC_SOURCE_DIR);
    const auto engine = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]))
                                 : sources.getChildFile ("engine/midi");
    // A second argument that does not parse as a number yields 0 from getDoubleValue, so it is
    // worth checking that the song length actually printed matches what was asked for.
    const auto seconds = argc > 2 ? juce::String (argv[2]).getDoubleValue() : 180.0;
    const auto python = juce::String ("/usr/bin/python3");

    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("hlc-midi-benchmark", "", false);
    // Every stage is given this same job folder, so later stages run in the folder that earlier
    // stages wrote into.
    const auto job = temp.getChildFile ("jobs/job_00000000000000000000000000000000/midi_extraction");
    job.createDirectory();
    const auto song = temp.getChildFile ("song.wav");

    // One core for every stage (children inherit the affinity) and no helper threads in numeric libraries.
    cpu_set_t one;
    CPU_ZERO (&one);
    // The core is chosen from the clock modulo the CPU count, so it varies from run to run; with 8
    // CPUs and a clock ending in 13 ms, core 5 is used.
    CPU_SET ((int) (juce::Time::currentTimeMillis() % juce::SystemStats::getNumCpus()), &one);
    sched_setaffinity (0, sizeof (one), &one);
    // These are set before any child is started so that every Python process inherits them.
    for (auto* name : { "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS" })
        setenv (name, "1", 1);

    juce::String output;
    // The script renders the MIDI fixture song, tiles it to exactly seconds × rate frames (180 s
    // gives 7,938,000), and duplicates a mono result into two channels before writing 16-bit PCM.
    const auto makeSong = juce::String (
        "import sys, numpy as np, soundfile as sf\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import midi_fixtures\n"
        "part = sys.argv[2] + '.part.wav'\n"
        "midi_fixtures.render(midi_fixtures.song_midi(), part, 44100)\n"
        "x, rate = sf.read(part, always_2d=True)\n"
        "n = int(float(sys.argv[3]) * rate)\n"
        "x = np.tile(x, (n // len(x) + 1, 1))[:n]\n"
        "sf.write(sys.argv[2], np.repeat(x[:, :1], 2, axis=1) if x.shape[1] == 1 else x, rate, subtype='PCM_16')\n");

    if (runToEnd ({ python, "-c", makeSong, sources.getChildFile ("tests/engine").getFullPathName(),
                    song.getFullPathName(), juce::String (seconds) },
                  output)
        != 0)
    {
        std::cerr << "could not write the test song:\n" << output << "\n";
        // The temporary folder is removed on this early exit too, so a failed setup leaves nothing
        // behind.
        temp.deleteRecursively();
        return 1;
    }

    const auto runner = job.getChildFile ("_midi_stage_runner.py");
    const auto staged = job.getChildFile ("_midi_separate_runtime.py");
    sources.getChildFile ("bridges/resources/_midi_stage_runner.py").copyFileTo (runner);
    // Stage 1 runs this renamed copy inside the job folder, not the file in the engine folder; the
    // helper script is copied next to it under its own name.
    engine.getChildFile ("separate.py").copyFileTo (staged);
    engine.getChildFile ("prepare_vocal_ffmpeg.py").copyFileTo (job.getChildFile ("prepare_vocal_ffmpeg.py"));

    const auto jobPath = job.getFullPathName();
    struct Stage
    {
        const char* name;
        juce::StringArray arguments;
    };
    const Stage stages[] = {
        { "1 stems", { staged.getFullPathName(), "--source", song.getFullPathName(), "--output", jobPath, "--quality",
                       "Hoch", "--device", "auto", "--stem-mode", "detail" } },
        { "2 drums", { engine.getChildFile ("analyze_midi.py").getFullPathName(), "--project", jobPath } },
        { "3 tonal", { engine.getChildFile ("analyze_tonal.py").getFullPathName(), "--project", jobPath, "--bass",
                       "--vocals", "--chords" } },
        { "4 multi", { engine.getChildFile ("midi_multi_engine.py").getFullPathName(), "--project", jobPath } },
    };

    std::printf ("stand-in MIDI stages, %.0f s stereo song at 44.1 kHz on one core (%s)\n", seconds,
                 engine.getFullPathName().toRawUTF8());
    double total = 0.0;
    int result = 0;

    for (const auto& stage : stages)
    {
        // Each stage starts as the runner with -X utf8 and -u, followed by the stage's own
        // arguments, so the stage script's path always comes first.
        juce::StringArray arguments { python, "-X", "utf8", "-u", runner.getFullPathName() };
        arguments.addArray (stage.arguments);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto exitCode = runToEnd (arguments, output);
        // The time includes interpreter start-up; the real-time factor is song length over time,
        // so a 180 s song finished in 12 s prints 15.0x.
        const auto taken = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        total += taken;
        std::printf ("  stage %s: %7.2f s  (%5.1fx real time)\n", stage.name, taken, seconds / taken);

        // Success needs both exit code 0 and this marker in the output, built from the script's
        // file name; for stage 1 that is MIDI_STAGE_SUCCESS|_midi_separate_runtime.py.
        const auto marker = "MIDI_STAGE_SUCCESS|" + juce::File (stage.arguments[0]).getFileName();

        if (exitCode != 0 || ! output.contains (marker))
        {
            std::cerr << "stage " << stage.name << " failed (exit " << exitCode << "):\n" << output << "\n";
            result = 1;
            // The first failure ends the loop, so the total below covers only the stages that ran,
            // including the failed one.
            break;
        }
    }

    std::printf ("  all stages: %7.2f s  (%5.1fx real time)\n", total, seconds / total);
    temp.deleteRecursively();
    return result;
}
