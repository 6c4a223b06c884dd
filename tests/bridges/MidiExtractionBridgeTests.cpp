/*
 * Checks MidiExtractionBridge, which runs four engine stages for a vocal job inside that job's
 * midi_extraction subfolder. MidiTestEngine supplies a fake engine whose stage scripts follow JSON
 * scenarios. Each stage records its argv, process group and grandchildren so the tests can inspect
 * them. The fixture creates the vocal job folder, writes an 8192-byte source file and installs the
 * runtime and all stages. start() and waitForEnd() wrap startExtraction and poll isBusy. The tests
 * cover the order of refusal checks, exact command lines and log order, prepare-script staging,
 * failure wording, output file checks, progress and heartbeat, cancelling, quick restarts,
 * refusals while busy, and destruction during a stage.
 */
#include "bridges/MidiExtractionBridge.h"

#include "tests/bridges/support/MidiTestEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace hlc
{
namespace
{
using test::MidiTestEngine;

// File name of the runner script copied into the MIDI job folder. A later-stage failure is
// expected to leave it in place.
const juce::String stageRunnerName = "_midi_stage_runner.py";

class MidiBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vocalJob.createDirectory();
        // 8192 bytes sits above the 4096-byte minimum that the refusal test probes.
        writeBytes (song, 8192);
        engine.installRuntime();
        engine.installAllStages();
    }

    static void writeBytes (const juce::File& file, size_t size)
    {
        // true makes the block zero-filled, so only the size matters to the bridge.
        juce::MemoryBlock block (size, true);
        // Creating the parent lets callers write nested paths such as midi/bass.mid in one call.
        file.getParentDirectory().createDirectory();
        file.replaceWithData (block.getData(), block.getSize());
    }

    bool start (juce::String& error, const juce::String& version = MidiTestEngine::version)
    {
        // The engine root is passed as a path string. The version defaults to the one the fake
        // engine installed a runtime for.
        return bridge->startExtraction (song, vocalJob, engine.getRoot().getFullPathName(), version, error);
    }

    void startOrFail()
    {
        juce::String error;
        ASSERT_TRUE (start (error)) << error;
        EXPECT_TRUE (error.isEmpty());
    }

    bool waitForEnd (int timeoutMs = 30000)
    {
        // Polls until the worker has finished. It returns false if the job is still busy after 30
        // s by default.
        return test::waitUntil ([this] { return ! bridge->isBusy(); }, timeoutMs);
    }

    juce::File midiJob() const { return vocalJob.getChildFile ("midi_extraction"); }
    juce::File inJob (const char* path) const { return midiJob().getChildFile (path); }
    juce::String logText() const { return inJob ("midi_engine.log").loadFileAsString(); }

    // A stage that has started records its process; waits for that record.
    juce::var waitForRecord (const juce::String& script)
    {
        juce::var record;
        // Polls for up to 20 s. If the stage never started, a non-object var comes back, so
        // callers must check isObject.
        test::waitUntil ([&] { record = engine.readRecord (script); return record.isObject(); }, 20000);
        return record;
    }

    // Every process of the stage's group has ended. An orphaned grandchild may stay a zombie for a while
    // (init reaps it), so zombies count as ended.
    static bool groupGone (const juce::var& record)
    {
        // A missing or zero pgid reads as 0 and makes the check fail rather than pass vacuously.
        const int pgid = record["pgid"];
        // Allows one second for the group to die out after the bridge reports the end.
        return pgid > 0 && test::waitUntil ([pgid] { return test::liveProcessesInGroup (pgid) == 0; }, 1000);
    }

    test::TempFolder temp;
    juce::File jobs = temp.file ("jobs");
    // The folder name has the exact job form (32 lowercase hex digits) that startExtraction
    // expects of the vocal job.
    juce::File vocalJob = jobs.getChildFile ("job_00112233445566778899aabbccddeeff");
    juce::File song = temp.file ("song.wav");
    MidiTestEngine engine { temp.file ("engine folder") };
    // Held in a unique_ptr so DestroyedDuringAStageLeavesNoProcess can destroy the bridge mid-run
    // with reset().
    std::unique_ptr<MidiExtractionBridge> bridge = std::make_unique<MidiExtractionBridge>();
};

// Each refusal must leave the bridge idle with its ready text. It must also keep the earlier
// midi/bass.mid, which shows that the checks run before anything in the job folder is removed.
TEST_F (MidiBridgeTest, StartsIdleAndRefusesInOrderWithoutTouchingAnything)
{
    EXPECT_EQ (bridge->getState(), MidiExtractionState::Idle);
    EXPECT_EQ (bridge->getStatusText(), "MIDI extraction ready");

    // An earlier MIDI job folder stays until a start gets past every check.
    writeBytes (inJob ("midi/bass.mid"), 30);

    auto expectRefusal = [&] (const juce::String& expected, const juce::String& version = MidiTestEngine::version)
    {
        juce::String error;
        EXPECT_FALSE (start (error, version));
        EXPECT_EQ (error, expected);
        EXPECT_EQ (bridge->getState(), MidiExtractionState::Idle);
        EXPECT_EQ (bridge->getStatusText(), "MIDI extraction ready");
        EXPECT_TRUE (inJob ("midi/bass.mid").existsAsFile());
    };

    // One byte below the 4096-byte minimum for the source audio.
    writeBytes (song, 4095);
    expectRefusal ("The source audio file is missing or too small.");

    // 4096 bytes pass; the next check refuses.
    writeBytes (song, 4096);
    {
        juce::String error;
        // A well-named job folder that does not exist is refused with the vocal-extraction hint.
        EXPECT_FALSE (bridge->startExtraction (song, temp.file ("jobs/job_ffffffffffffffffffffffffffffffff"),
                                               engine.getRoot().getFullPathName(), MidiTestEngine::version, error));
        EXPECT_EQ (error, "Run Vocal Extraction first. MIDI Extraction is attached to the current plug-in job.");
    }

    // A version made only of whitespace makes the engine count as unavailable.
    expectRefusal ("The AI engine is not available for MIDI Extraction.", "  \t");
    {
        juce::String error;
        // An engine path that names a file instead of a folder gets the same refusal.
        EXPECT_FALSE (bridge->startExtraction (song, vocalJob, song.getFullPathName(), MidiTestEngine::version, error));
        EXPECT_EQ (error, "The AI engine is not available for MIDI Extraction.");
    }

    const auto runtimes = engine.getRoot().getChildFile ("runtimes");
    // The version " other " is trimmed before the runtime path is built. The message names
    // venv/bin/python under runtimes/other.
    expectRefusal ("The private MIDI/AI Python runtime is missing: " + runtimes.getFullPathName() + "/other/venv/bin/python",
                   " other ");

    // A version that climbs out of runtimes never reaches the interpreter that lies there.
    const auto escape = engine.getRoot().getChildFile ("outside");
    escape.getChildFile ("venv/bin").createDirectory();
    // A real interpreter waits at the escaped location. The refusal still names the path under
    // runtimes, which shows the escaped candidate is not used.
    juce::File ("/usr/bin/python3").createSymbolicLink (escape.getChildFile ("venv/bin/python3"), true);
    expectRefusal ("The private MIDI/AI Python runtime is missing: " + runtimes.getFullPathName()
                       + "/../outside/venv/bin/python",
                   "../outside");

    const char* scripts[] = { "separate.py", "analyze_midi.py", "analyze_tonal.py", "midi_multi_engine.py" };

    // All four scripts are removed, then restored one at a time. Each round therefore reports the
    // first missing script in this list, which pins the order of the script checks.
    for (const auto* script : scripts)
        engine.getRoot().getChildFile (script).deleteFile();

    for (const auto* script : scripts)
    {
        expectRefusal ("The MIDI engine script is missing: " + juce::String (script));
        engine.installStage (script, MidiTestEngine::successScenario (script));
    }
}

TEST_F (MidiBridgeTest, CompletedJobRunsFourStagesAndLeavesOnlyTheMidiFiles)
{
    startOrFail();
    // Busy right after the start, and the earlier midi/bass.mid is already gone.
    EXPECT_TRUE (bridge->isBusy());
    EXPECT_FALSE (inJob ("midi/bass.mid").exists());
    ASSERT_TRUE (waitForEnd());

    ASSERT_EQ (bridge->getState(), MidiExtractionState::Completed) << bridge->getStatusText();
    EXPECT_EQ (bridge->getProgress(), 1.0f);
    EXPECT_EQ (bridge->getStatusText(), "MIDI extraction complete - five MIDI files are ready");

    const auto artifacts = bridge->getArtifacts();
    EXPECT_EQ (artifacts.jobDirectory, midiJob());
    EXPECT_EQ (artifacts.midiDirectory, inJob ("midi"));
    EXPECT_EQ (artifacts.drumsMidiFile, inJob ("midi/drums_type1.mid"));
    EXPECT_EQ (artifacts.bassMidiFile, inJob ("midi/bass.mid"));
    EXPECT_EQ (artifacts.vocalMelodyMidiFile, inJob ("midi/vocal_melody.mid"));
    EXPECT_EQ (artifacts.chordsMidiFile, inJob ("midi/chords.mid"));
    EXPECT_EQ (artifacts.completeMidiFile, inJob ("midi/complete_type1.mid"));
    EXPECT_EQ (artifacts.logFile, inJob ("midi_engine.log"));

    for (const auto& file : { artifacts.drumsMidiFile, artifacts.bassMidiFile, artifacts.vocalMelodyMidiFile,
                              artifacts.chordsMidiFile, artifacts.completeMidiFile })
        EXPECT_TRUE (MidiExtractionBridge::isValidMidiFile (file)) << file.getFullPathName();

    // Staged scripts and intermediate folders must all be removed after a successful job.
    for (const auto* gone : { "stems", "midi_temp", "_midi_tmp", "work", "runtime", "_midi_stage_runner.py",
                              "_midi_separate_runtime.py", "prepare_vocal_ffmpeg.py" })
        EXPECT_FALSE (inJob (gone).exists()) << gone;

    // The shared runtime cache sits in the jobs folder, outside the MIDI job, and must survive
    // cleanup.
    EXPECT_TRUE (jobs.getChildFile ("_midi_runtime_cache").isDirectory());

    // Exact command line of every stage, as the process saw it.
    const auto interpreter = engine.getRoot().getChildFile ("runtimes").getChildFile (MidiTestEngine::version)
                                 .getChildFile ("venv/bin/python3").getFullPathName();
    const auto runner = inJob ("_midi_stage_runner.py").getFullPathName();
    const auto job = midiJob().getFullPathName();
    const auto root = engine.getRoot();

    struct Stage
    {
        const char* script;
        juce::StringArray expectedTail;
    };

    // The first stage runs a staged copy named _midi_separate_runtime.py inside the job, not the
    // engine's separate.py. It gets fixed quality, device and stem-mode arguments. The other three
    // stages run straight from the engine root against the MIDI job folder.
    const Stage stages[] = {
        { "separate.py", { inJob ("_midi_separate_runtime.py").getFullPathName(), "--source", song.getFullPathName(),
                           "--output", job, "--quality", "Hoch", "--device", "auto", "--stem-mode", "detail" } },
        { "analyze_midi.py", { root.getChildFile ("analyze_midi.py").getFullPathName(), "--project", job } },
        { "analyze_tonal.py", { root.getChildFile ("analyze_tonal.py").getFullPathName(), "--project", job, "--bass",
                                "--vocals", "--chords" } },
        { "midi_multi_engine.py", { root.getChildFile ("midi_multi_engine.py").getFullPathName(), "--project", job } },
    };

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.script);
        const auto record = engine.readRecord (stage.script);
        ASSERT_TRUE (record.isObject());
        juce::StringArray argv;

        for (const auto& arg : *record["orig_argv"].getArray())
            argv.add (arg.toString());

        // Every stage is started through the same interpreter with -X utf8 -u and the runner
        // script, followed by the stage's own arguments.
        juce::StringArray expected { interpreter, "-X", "utf8", "-u", runner };
        expected.addArray (stage.expectedTail);
        EXPECT_EQ (argv, expected);
        // No live process may remain in the stage's process group once the job has completed.
        EXPECT_TRUE (groupGone (record));
    }

    // One log: every stage's output with its marker, then the verdict.
    const auto log = logText();
    EXPECT_FALSE (log.containsChar ('\r'));
    int position = 0;

    for (const auto* line : { "PROGRESS:1:Private MIDI runtime started", "PROGRESS|50|separating",
                              "MIDI_STAGE_SUCCESS|_midi_separate_runtime.py", "MIDI_STAGE_SUCCESS|analyze_midi.py",
                              "MIDI_STAGE_SUCCESS|analyze_tonal.py", "MIDI_STAGE_SUCCESS|midi_multi_engine.py",
                              "\nMIDI_VALIDATION|PASS|drums|bass|vocal_melody|chords|complete\n" })
    {
        // Searching from the last match onward checks the order of the markers, not just that they
        // are present. jmax keeps position from moving back when a search fails and returns -1.
        const auto at = log.indexOf (position, line);
        EXPECT_GE (at, 0) << line;
        position = juce::jmax (position, at);
    }

    // The validation verdict must be the last line, with nothing after it.
    EXPECT_TRUE (log.endsWith ("MIDI_VALIDATION|PASS|drums|bass|vocal_melody|chords|complete\n"));
}

TEST_F (MidiBridgeTest, PrepareScriptIsStagedWhenPresentAndRequiredWhenMentioned)
{
    const auto mention = juce::String ("import prepare_vocal_ffmpeg  # noqa");

    struct Case
    {
        bool engineHasPrepare;
        bool separationMentionsIt;
    };

    for (const auto c : { Case { true, true }, Case { true, false }, Case { false, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String ("has prepare ") + (c.engineHasPrepare ? "yes" : "no") + ", mentioned "
                      + (c.separationMentionsIt ? "yes" : "no"));
        // Each case starts clean. Deleting the old record makes the no-record check in the failing
        // case meaningful.
        engine.getRoot().getChildFile ("prepare_vocal_ffmpeg.py").deleteFile();
        engine.getRoot().getChildFile ("fake_stages/separate.record.json").deleteFile();

        if (c.engineHasPrepare)
            engine.installPrepareScript();

        // The separation stage proves what it found next to itself by copying it into the MIDI folder.
        const auto separation = MidiTestEngine::successScenario ("separate.py");
        // Prepends a copy step to the scenario's steps. Copying the file into midi proves the
        // prepare script lay next to the staged separation script.
        const auto scenario = c.engineHasPrepare
                                ? separation.replace (R"("steps":[)", R"("steps":[{"copy":{"from":"{arg:--output}/prepare_vocal_ffmpeg.py","to":"{arg:--output}/midi/prepare_seen.py"}},)")
                                : separation;
        // The last argument adds text to the stage's source. The import line is the mention that
        // makes the prepare script required.
        engine.installStage ("separate.py", scenario, true, c.separationMentionsIt ? mention : juce::String());

        startOrFail();
        ASSERT_TRUE (waitForEnd());

        // A mentioned but missing prepare script fails the job before launch: nothing is staged,
        // no log is written and the stage never records.
        if (! c.engineHasPrepare && c.separationMentionsIt)
        {
            EXPECT_EQ (bridge->getState(), MidiExtractionState::Failed);
            EXPECT_EQ (bridge->getProgress(), 0.0f);
            EXPECT_EQ (bridge->getStatusText(), "The shared AI engine is incomplete: prepare_vocal_ffmpeg.py is "
                                                "missing. Repair or update Halcyra.");
            EXPECT_FALSE (inJob ("_midi_separate_runtime.py").exists());
            EXPECT_FALSE (inJob ("midi_engine.log").exists());
            EXPECT_FALSE (engine.readRecord ("separate.py").isObject());
            continue;
        }

        EXPECT_EQ (bridge->getState(), MidiExtractionState::Completed) << bridge->getStatusText();

        if (c.engineHasPrepare)
        {
            EXPECT_EQ (inJob ("midi/prepare_seen.py").loadFileAsString(),
                       engine.getRoot().getChildFile ("prepare_vocal_ffmpeg.py").loadFileAsString());
        }
    }
}

TEST_F (MidiBridgeTest, StageFailuresAreWordedFromTheLog)
{
    struct Case
    {
        const char* description;
        const char* script;
        juce::String scenario;
        bool markerFromRunner;
        juce::String expectedStatus;
        float expectedProgress;
    };

    // In case one, exit 0 without a runner-printed marker is still a failure, reported as exit -1
    // with the last output line. In case three, 137 is 128 plus signal 9, and that code alone
    // makes up the message.
    const Case cases[] = {
        { "exit 0 without marker, earlier stage printed this stage's marker", "analyze_midi.py",
          R"({"steps":[{"print":"PROGRESS|50|half"},{"print":"drums written, I think"}],"exit":0})", false,
          "Drum MIDI analysis failed (exit -1): drums written, I think", 0.54f },
        { "error report and exit 3", "analyze_tonal.py",
          R"({"steps":[{"print":"PROGRESS|20|x"},{"stderr":"RuntimeError: pitch tracker broke"},{"print":"HEARTBEAT|3|analyze_tonal.py"}],"exit":3})",
          true, "Tonal MIDI analysis failed (exit 3): RuntimeError: pitch tracker broke", 0.68f },
        { "death by signal", "midi_multi_engine.py", R"({"steps":[{"print":"PROGRESS|50|x"},{"signal":9}]})", true,
          "Multi-engine MIDI comparison failed with exit code 137.", 0.95f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        engine.installAllStages();
        // Stage 1 prints stage 2's marker: it must not count for stage 2.
        engine.installStage ("separate.py",
                             MidiTestEngine::successScenario ("separate.py")
                                 .replace (R"("steps":[)", R"("steps":[{"print":"MIDI_STAGE_SUCCESS|analyze_midi.py"},)"));
        // markerFromRunner decides whether the runner prints the stage's success marker. In the
        // first case it does not, so only the stage's output could supply the marker.
        engine.installStage (c.script, c.scenario, c.markerFromRunner);

        startOrFail();
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (bridge->getState(), MidiExtractionState::Failed);
        EXPECT_EQ (bridge->getStatusText(), c.expectedStatus);
        EXPECT_NEAR (bridge->getProgress(), c.expectedProgress, 1e-6f);

        const auto artifacts = bridge->getArtifacts();
        EXPECT_EQ (artifacts.logFile, inJob ("midi_engine.log"));
        EXPECT_EQ (artifacts.midiDirectory, inJob ("midi"));
        EXPECT_EQ (artifacts.bassMidiFile, juce::File());
        // After a stage failure, the log ends with a validation line naming the missing success
        // marker of that stage.
        EXPECT_TRUE (logText().endsWith ("\nMIDI_STAGE_VALIDATION|FAIL|MIDI_STAGE_SUCCESS|" + juce::String (c.script) + "\n"));
        // A failure after the first stage keeps the runner script for inspection.
        EXPECT_TRUE (inJob (stageRunnerName.toRawUTF8()).existsAsFile());
    }
}

TEST_F (MidiBridgeTest, FirstStageFailureRemovesTheStagedScripts)
{
    engine.installPrepareScript();
    // Exit 2 with a single output line. That line becomes the detail in the status text.
    engine.installStage ("separate.py", R"({"steps":[{"print":"Cannot read the source audio"}],"exit":2})");
    startOrFail();
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (bridge->getStatusText(), "MIDI stem separation failed (exit 2): Cannot read the source audio");
    // A failure in the first stage removes both the staged separation script and the staged
    // prepare script. Stage two never starts, so no record appears.
    EXPECT_FALSE (inJob ("_midi_separate_runtime.py").exists());
    EXPECT_FALSE (inJob ("prepare_vocal_ffmpeg.py").exists());
    EXPECT_FALSE (engine.readRecord ("analyze_midi.py").isObject());
}

TEST_F (MidiBridgeTest, FileChecksAfterStagesOneTwoAndFour)
{
    auto scenario = [] (const char* script) { return MidiTestEngine::successScenario (script); };

    struct Case
    {
        const char* description;
        const char* script;
        juce::String scenario;
        const char* badFile;
        juce::String expectedStatus;
        const char* verdict;
    };

    const Case cases[] = {
        { "vocals stem one byte short", "separate.py",
          scenario ("separate.py").replace (R"({"wav":{"path":"{arg:--output}/stems/vocals.wav","rate":44100,"frames":2048}})",
                                            R"({"file":{"path":"{arg:--output}/stems/vocals.wav","bytes":4095}})"),
          "stems/vocals.wav", "MIDI stem separation is incomplete: vocals.wav", "MIDI_STEM_VALIDATION|FAIL|" },
        { "drums file of 23 bytes", "analyze_midi.py",
          R"({"steps":[{"file":{"path":"{arg:--project}/midi/drums_type1.mid","bytes":23}}]})", "midi/drums_type1.mid",
          "Drum MIDI analysis did not create a valid drums_type1.mid", "MIDI_VALIDATION|FAIL|" },
        { "chords file never written", "analyze_tonal.py",
          scenario ("analyze_tonal.py").replace (R"(,{"copy":{"from":"{here}/valid.mid","to":"{arg:--project}/midi/chords.mid"}})", ""),
          "midi/chords.mid",
          "MIDI extraction finished, but a required Standard MIDI File is missing or invalid: chords.mid",
          "MIDI_VALIDATION|FAIL|" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        engine.installAllStages();
        engine.installStage (c.script, c.scenario);

        startOrFail();
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (bridge->getState(), MidiExtractionState::Failed);
        EXPECT_EQ (bridge->getStatusText(), c.expectedStatus);
        // Each verdict line ends with the full path of the file that failed its check.
        EXPECT_TRUE (logText().endsWith ("\n" + juce::String (c.verdict) + inJob (c.badFile).getFullPathName() + "\n"));
        // After a failure, no MIDI file is reported as an artifact, while the job directory still
        // is.
        EXPECT_EQ (bridge->getArtifacts().chordsMidiFile, juce::File());
        EXPECT_EQ (bridge->getArtifacts().jobDirectory, midiJob());
    }

    // A missing stem leaves the staged separation script for inspection; the next start clears it.
    engine.installAllStages();
    // Re-runs the short-stem case to check what it leaves behind after the loop.
    engine.installStage ("separate.py", cases[0].scenario);
    startOrFail();
    ASSERT_TRUE (waitForEnd());
    EXPECT_TRUE (inJob ("_midi_separate_runtime.py").existsAsFile());
}

TEST_F (MidiBridgeTest, ProgressHeartbeatAndCancelDuringTheTonalStage)
{
    // The plain line comes before the heartbeat, so once the heartbeat shows it has been read too.
    engine.installStage ("analyze_tonal.py", R"({"steps":[{"print":"PROGRESS|50|bass"},{"print":"still working"},{"print":"HEARTBEAT|12|analyze_tonal.py"},{"hang":true}]})");
    startOrFail();

    const auto label = juce::String ("Extracting bass, vocal melody and chords MIDI");
    const auto heartbeat = label + juce::String::fromUTF8 (" \xc2\xb7 engine active 12 s");
    // The heartbeat is appended to the stage label as the engine's elapsed time in seconds.
    ASSERT_TRUE (test::waitUntil ([&] { return bridge->getStatusText() == heartbeat; }, 20000)) << bridge->getStatusText();
    EXPECT_EQ (bridge->getState(), MidiExtractionState::Running);
    // 0.77 is the overall progress the bridge maps 50% of the tonal stage to.
    EXPECT_NEAR (bridge->getProgress(), 0.77f, 1e-6f);

    const auto record = engine.readRecord ("analyze_tonal.py");
    ASSERT_TRUE (record.isObject());

    // cancel() switches to Cancelling at once, before the worker has stopped.
    bridge->cancel();
    EXPECT_EQ (bridge->getState(), MidiExtractionState::Cancelling);
    EXPECT_EQ (bridge->getStatusText(), "Cancelling MIDI extraction...");
    ASSERT_TRUE (waitForEnd (5000));

    EXPECT_EQ (bridge->getState(), MidiExtractionState::Idle);
    EXPECT_EQ (bridge->getProgress(), 0.0f);
    // A cancelled job ends Idle with zero progress, not Failed.
    EXPECT_EQ (bridge->getStatusText(), "MIDI extraction cancelled");
    EXPECT_TRUE (groupGone (record));

    const auto log = logText();
    // Lines read before the cancel are logged in order. No verdict line or success marker is added
    // for the killed stage.
    EXPECT_TRUE (log.contains ("still working\nHEARTBEAT|12|analyze_tonal.py\n"));
    EXPECT_FALSE (log.contains ("MIDI_STAGE_VALIDATION"));
    EXPECT_FALSE (log.contains ("MIDI_STAGE_SUCCESS|analyze_tonal.py"));
    EXPECT_EQ (bridge->getArtifacts().completeMidiFile, juce::File());
    // The fourth stage must never be launched after a cancel.
    EXPECT_FALSE (engine.readRecord ("midi_multi_engine.py").isObject());
}

// Right after the start the first stage may or may not have been launched; once it runs, its record names its
// process group. Either way the job ends cancelled and no process of it is left.
TEST_F (MidiBridgeTest, CancelBeforeTheFirstStageEndsCancelledWithNoProcessLeft)
{
    // Live processes whose command line mentions the MIDI job folder (a zombie's command line is empty).
    const auto jobProcesses = [this]
    {
        int count = 0;

        // Scans Linux /proc. Only directories with purely numeric names are processes.
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            if (! entry.getFileName().containsOnly ("0123456789"))
                continue;

            juce::MemoryBlock commandLine;
            entry.getChildFile ("cmdline").loadFileAsData (commandLine);
            const auto* bytes = static_cast<const char*> (commandLine.getData());
            // The arguments are separated by NUL bytes.
            const std::string text (bytes, bytes + commandLine.getSize());

            // Counts any process whose arguments contain the MIDI job folder path, such as the
            // stage's --output argument.
            if (text.find (midiJob().getFullPathName().toStdString()) != std::string::npos)
                ++count;
        }

        return count;
    };

    // The stage-started case first, so its record cannot be one a previous run left.
    for (const bool waitForTheStage : { true, false })
    {
        SCOPED_TRACE (waitForTheStage ? "while the first stage runs" : "right after the start");
        // The first stage hangs, so only the cancel can end the job.
        engine.installStage ("separate.py", R"({"steps":[{"hang":true}]})");
        startOrFail();
        juce::var record;

        if (waitForTheStage)
        {
            record = waitForRecord ("separate.py");
            ASSERT_TRUE (record.isObject()) << "the first stage never started";
            // Confirms the /proc scan can see a running stage, so a later count of zero means
            // something.
            EXPECT_GT (jobProcesses(), 0); // the scan below does see the stage
        }

        bridge->cancel();
        ASSERT_TRUE (waitForEnd (5000));
        EXPECT_EQ (bridge->getState(), MidiExtractionState::Idle);
        EXPECT_EQ (bridge->getStatusText(), "MIDI extraction cancelled");
        EXPECT_FALSE (inJob ("_midi_separate_runtime.py").exists());

        if (waitForTheStage)
        {
            EXPECT_TRUE (groupGone (record));
        }

        // Whether or not the stage was launched, no process of the job may remain within one
        // second.
        EXPECT_TRUE (test::waitUntil ([&] { return jobProcesses() == 0; }, 1000));
    }
}

TEST_F (MidiBridgeTest, StartRightAfterTheLastJobEnded)
{
    // A job that fails before any stage ends fast, so the next start often meets its worker still leaving.
    engine.installStage ("separate.py", MidiTestEngine::successScenario ("separate.py"), true,
                         "# needs prepare_vocal_ffmpeg");

    for (int i = 0; i < 25; ++i)
    {
        juce::String error;
        ASSERT_TRUE (start (error)) << "round " << i << ": " << error;
        // Spins with yield instead of waitForEnd, so the next start comes as soon as the bridge
        // reports idle.
        while (bridge->isBusy())
            juce::Thread::yield();
        EXPECT_EQ (bridge->getState(), MidiExtractionState::Failed);
    }

    // After the failing rounds, two full successes in a row must still work.
    engine.installStage ("separate.py", MidiTestEngine::successScenario ("separate.py"));
    startOrFail();
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (bridge->getState(), MidiExtractionState::Completed);
    startOrFail();
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (bridge->getState(), MidiExtractionState::Completed);
}

TEST_F (MidiBridgeTest, RefusedWhileBusyAndArtifactsClearedOnlyWhenIdle)
{
    engine.installStage ("analyze_midi.py", R"({"steps":[{"hang":true}]})");
    startOrFail();
    waitForRecord ("analyze_midi.py");

    juce::String error;
    EXPECT_FALSE (start (error));
    EXPECT_EQ (error, "A MIDI extraction job is already running.");

    // clearArtifacts has no effect while busy. The job directory stays reported.
    bridge->clearArtifacts();
    EXPECT_EQ (bridge->getArtifacts().jobDirectory, midiJob());
    EXPECT_TRUE (bridge->isBusy());

    bridge->cancel();
    ASSERT_TRUE (waitForEnd (5000));

    engine.installAllStages();
    startOrFail();
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (bridge->getState(), MidiExtractionState::Completed);

    // A new start wipes the earlier MIDI folder at once.
    engine.installStage ("separate.py", R"({"steps":[{"hang":true}]})");
    startOrFail();
    EXPECT_FALSE (inJob ("midi").exists());
    bridge->cancel();
    ASSERT_TRUE (waitForEnd (5000));

    // Once idle, clearArtifacts empties every artifact path and restores the ready state and text.
    bridge->clearArtifacts();
    const auto artifacts = bridge->getArtifacts();
    EXPECT_EQ (artifacts.jobDirectory, juce::File());
    EXPECT_EQ (artifacts.logFile, juce::File());
    EXPECT_EQ (bridge->getState(), MidiExtractionState::Idle);
    EXPECT_EQ (bridge->getProgress(), 0.0f);
    EXPECT_EQ (bridge->getStatusText(), "MIDI extraction ready");
}

TEST_F (MidiBridgeTest, DestroyedDuringAStageLeavesNoProcess)
{
    // The stage starts a grandchild before hanging, so killing only the direct child would leave a
    // process behind.
    engine.installStage ("separate.py", R"({"steps":[{"grandchild":30},{"hang":true}]})");
    startOrFail();
    auto record = waitForRecord ("separate.py");
    // Waits until the record lists at least one grandchild, so the group check covers it.
    ASSERT_TRUE (test::waitUntil ([&] {
        record = engine.readRecord ("separate.py");
        return record["grandchildren"].size() > 0;
    }, 10000));

    const auto started = juce::Time::getMillisecondCounter();
    // Destroying the bridge mid-stage must end within 5 s and take the whole process group with
    // it.
    bridge.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_TRUE (groupGone (record));
}

} // namespace
} // namespace hlc
