/*
 * Exercises VoiceCloneBridge against a scripted fake runner installed into a temporary engine
 * folder, whose root reaches the bridge through HLC_ENGINE_ROOT. Each test builds a
 * VoiceCloneFixture, installs the manifest, runtime, seed-vc interpreter and runner with a JSON
 * scenario of steps (print, file, hang, waitFor, signal), then makes the bridge, starts a system
 * test or full-song job and waits for it to go idle. The runner leaves a record of its argv and
 * pid, which the tests read back to compare the command line and to check that cancel or
 * destruction ended the process. Other checks cover availability, refusals, published artifacts,
 * stale output, failure text and language-dependent status.
 */
#include "bridges/VoiceCloneBridge.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/VoiceCloneTestFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace hlc
{
namespace
{

// File name of the runner under the engine root; the expected request uses root/runnerName as the
// runner path, and the fake's record is looked up by the same name.
constexpr const char* runnerName = "render_direct_singing_voice_conversion.py";

// Decodes literals as UTF-8 so that umlauts in expected texts compare equal to the characters the
// bridge produces.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

bool isIdle (const VoiceCloneBridge& bridge) { return ! bridge.isBusy(); }

/*  An engine folder whose singer-replacement runner is the protocol fake (or the stand-in runner), a
    project folder with extracted vocals, and a reference recording. The bridge is made on demand, after
    HLC_ENGINE_ROOT points at the engine.
*/
struct VoiceCloneFixture
{
    // Declaration order matters: engine is built from a path in temp, and engineRoot reads
    // engine's root, so these three members must stay in this order.
    test::VoiceCloneTestFolder temp;
    test::FakeEngineFolder engine { temp.file ("engine root") };
    // Scoped, so the variable is reset when the fixture dies and later tests do not inherit this
    // engine root.
    test::ScopedEnvironmentVariable engineRoot { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };
    juce::File project = temp.file ("jobs/job_0123");
    juce::File performance = project.getChildFile ("stems/vocals_ai_final.wav");
    juce::File reference = temp.file ("my reference.wav");
    // Stays empty until makeBridge, so the bridge's constructor always sees HLC_ENGINE_ROOT
    // already set and whatever engine files were installed before it.
    std::unique_ptr<VoiceCloneBridge> bridge;

    // Creates the performance stem and the reference so that the start checks for missing inputs
    // pass; only their existence matters, not their contents.
    VoiceCloneFixture()
    {
        performance.getParentDirectory().createDirectory();
        performance.replaceWithText ("performance");
        reference.replaceWithText ("reference");
    }

    // The default scenario runs no steps and exits 0. The manifest's cloneEngine value and
    // engineVersion reappear in the backend description, and the "2.6_beta" runtime supplies the
    // interpreter at runtimes/2.6_beta/venv/bin/python3 that the command line is expected to use.
    void installEngine (const juce::String& scenario = R"({"steps": [], "exit": 0})") const
    {
        engine.writeManifest (R"({"engineVersion": "2.6 beta", "components": {"cloneEngine": "seed-vc",)"
                              R"( "singerReplacementOctaveSelectionContract": "user-selectable-octave-register-v1"}})");
        engine.installRuntime ("2.6_beta");
        // The seed-vc interpreter only has to exist as a file; its contents are never run by these
        // tests.
        const auto seedVc = engine.getRoot().getChildFile (".seed-vc-venv/bin/python3");
        seedVc.getParentDirectory().createDirectory();
        seedVc.replaceWithText ("#");
        engine.installFakeRunner (runnerName, scenario);
    }

    VoiceCloneBridge& makeBridge()
    {
        bridge = std::make_unique<VoiceCloneBridge>();
        return *bridge;
    }

    // An empty ref means the fixture's own reference. Every start must either succeed with an
    // empty error or fail with a message, which the EXPECT_EQ checks on each call.
    bool startTest (bool english = true, bool automatic = false, int shift = 0, juce::File ref = {})
    {
        juce::String error;
        const auto ok = bridge->startSystemTest (project, performance, ref == juce::File() ? reference : ref, english,
                                                 automatic, shift, error);
        EXPECT_EQ (ok, error.isEmpty()) << error;
        return ok;
    }

    // The automatic-register flag is always false here, so the command line of a full song always
    // carries a semitone shift.
    bool startFull (bool english = true, int shift = 0, juce::File ref = {})
    {
        juce::String error;
        const auto ok = bridge->startFullSong (project, performance, ref == juce::File() ? reference : ref, english,
                                               false, shift, error);
        EXPECT_EQ (ok, error.isEmpty()) << error;
        return ok;
    }

    // Polls for up to 20 seconds; a false result means the job never left the busy states.
    bool finish() const { return test::waitUntil ([this] { return isIdle (*bridge); }, 20000); }

    juce::File stems (const juce::String& name) const { return project.getChildFile ("stems").getChildFile (name); }

    // Returns the runner's recorded argv; a missing record or a property that is not an array
    // gives an empty list, which the callers then reject by size.
    juce::StringArray recordedArguments() const
    {
        juce::StringArray arguments;
        const auto record = engine.readRecord (runnerName);
        const auto argv = record.getProperty ("orig_argv", {});

        if (auto* list = argv.getArray())
            for (const auto& a : *list)
                arguments.add (a.toString());

        return arguments;
    }
};

// A scenario whose runner writes every file of the job kind and ends well.
juce::String writesEverything (bool systemTest, int outputBytes = 5000)
{
    // The "{arg:--flag}" placeholders name the path the runner received after that flag. The
    // default 5000 bytes for the output is above the 4096-byte minimum that the 4095/4096 cases
    // elsewhere in this file show the bridge requires.
    juce::String steps = R"({"file": {"path": "{arg:--output}", "bytes": )" + juce::String (outputBytes) + R"(}},)"
                         R"({"file": {"path": "{arg:--performance-source-output}", "bytes": 10}},)"
                         R"({"file": {"path": "{arg:--manifest}", "bytes": 10}})";
    // Only a system test passes --raw-output, so only then does the scenario write that file.
    if (systemTest)
        steps << R"(, {"file": {"path": "{arg:--raw-output}", "bytes": 10}})";

    return R"({"steps": [)" + steps + R"(], "exit": 0})";
}

// Construction happens before any engine files exist, so the bridge starts Unavailable; 999 is
// what getAppliedSemitoneShift reports while no register has been applied.
TEST (VoiceCloneBridge, constructionChecksTheEngineAndAStartRechecksAnUnavailableOne)
{
    VoiceCloneFixture f;
    auto& bridge = f.makeBridge();

    EXPECT_EQ (bridge.getState(), VoiceCloneState::Unavailable);
    EXPECT_FALSE (bridge.isAvailable());
    EXPECT_EQ (bridge.getStatusText(), "Engine manifest is missing: "
                                           + f.engine.getRoot().getChildFile ("engine_manifest.json").getFullPathName());
    EXPECT_EQ (bridge.getBackendDescription(), "Voice Clone backend unavailable");
    EXPECT_EQ (bridge.getAppliedSemitoneShift(), 999);

    juce::String error;
    // A start on an unavailable engine fails and copies the status text into the error.
    EXPECT_FALSE (bridge.startSystemTest (f.project, f.performance, f.reference, true, false, 0, error));
    EXPECT_EQ (error, bridge.getStatusText());

    // Installed meanwhile: the next start finds it and goes ahead in the same call.
    f.installEngine (writesEverything (true));
    ASSERT_TRUE (f.startTest());
    EXPECT_TRUE (bridge.isAvailable());
    EXPECT_EQ (bridge.getBackendDescription(), "macOS plugin Voice Clone engine seed-vc | engine 2.6 beta | Seed-VC");
    ASSERT_TRUE (f.finish());
    EXPECT_EQ (bridge.getState(), VoiceCloneState::TestReady);
}

// The hanging scenario keeps the runner alive, so the bridge stays busy until cancel.
TEST (VoiceCloneBridge, refusesWhileBusyAndWithMissingInputs)
{
    VoiceCloneFixture f;
    f.installEngine (R"({"steps": [{"hang": true}]})");
    auto& bridge = f.makeBridge();
    ASSERT_EQ (bridge.getState(), VoiceCloneState::Ready);
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone ready - choose a target voice reference");

    juce::String error;
    // A missing reference and, below, a missing project folder get the same message, and neither
    // refusal changes the Ready state.
    EXPECT_FALSE (bridge.startSystemTest (f.project, f.performance, f.temp.file ("gone.wav"), true, false, 0, error));
    EXPECT_EQ (error, "Voice Clone source, target reference or project folder is missing.");
    EXPECT_FALSE (bridge.startFullSong (f.temp.file ("no folder"), f.performance, f.reference, true, false, 0, error));
    EXPECT_EQ (error, "Voice Clone source, target reference or project folder is missing.");
    EXPECT_EQ (bridge.getState(), VoiceCloneState::Ready);

    ASSERT_TRUE (f.startTest());
    EXPECT_TRUE (bridge.isBusy());
    // A second start while a job runs is refused regardless of its kind.
    EXPECT_FALSE (bridge.startFullSong (f.project, f.performance, f.reference, true, false, 0, error));
    EXPECT_EQ (error, "A Voice Clone job is already running.");

    bridge.clearArtifacts(); // ignored while busy
    // The reference was recorded at start, and the ignored clear leaves it in place.
    EXPECT_EQ (bridge.getArtifacts().targetReference, f.reference);
    bridge.cancel();
    ASSERT_TRUE (f.finish());
}

TEST (VoiceCloneBridge, passesTheCommandLineOfEachJob)
{
    struct Case
    {
        const char* name;
        bool systemTest, automatic;
        int shift;
        bool english;
    };

    // The full-song shifts 48 and -40 lie outside ±36 and are expected to reach the runner
    // clamped, as 36 and -36.
    const Case cases[] { { "test, automatic register", true, true, 5, false },
                         { "test, chosen register", true, false, -24, true },
                         { "full song, shift above the limit", false, false, 48, true },
                         { "full song, shift below the limit", false, false, -40, false } };

    VoiceCloneFixture f;
    f.installEngine();
    f.makeBridge();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case reuses the same bridge and waits for it to finish, so one job's record is
        // overwritten by the next before it is read.
        ASSERT_TRUE (c.systemTest ? f.startTest (c.english, c.automatic, c.shift) : f.startFull (c.english, c.shift));
        ASSERT_TRUE (f.finish());

        // The expected request repeats the bridge's inputs field by field, so buildArguments
        // yields the exact list the bridge should have passed.
        VoiceCloneJobRequest expected;
        expected.interpreter = f.engine.getRoot().getChildFile ("runtimes/2.6_beta/venv/bin/python3");
        expected.runner = f.engine.getRoot().getChildFile (runnerName);
        expected.engineRoot = f.engine.getRoot();
        expected.performanceSource = f.performance;
        expected.reference = f.reference;
        expected.files = VoiceCloneProtocol::filesFor (f.project, c.systemTest);
        expected.systemTest = c.systemTest;
        expected.automaticRegister = c.automatic;
        expected.semitoneShift = c.shift;
        expected.english = c.english;

        // The fake records its interpreter's resolved path; everything after it must match exactly.
        auto recorded = f.recordedArguments();
        auto wanted = VoiceCloneProtocol::buildArguments (expected);
        // Guards the remove(0) below, which drops the interpreter path that the two lists may
        // spell differently.
        ASSERT_GT (recorded.size(), 1);
        recorded.remove (0);
        wanted.remove (0);
        EXPECT_EQ (recorded.joinIntoString ("\n"), wanted.joinIntoString ("\n"));

        const auto shiftAt = recorded.indexOf ("--semi-tone-shift");
        // The shift flag is missing only for an automatic-register system test; every other job
        // passes it.
        EXPECT_EQ (shiftAt < 0, c.systemTest && c.automatic);
        if (shiftAt >= 0)
        {
            // For example, the case with shift 48 must show "36" after the flag, and -40 must show
            // "-36".
            EXPECT_EQ (recorded[shiftAt + 1], juce::String (juce::jlimit (-36, 36, c.shift)));
        }
        // The language flag carries "en" or "de" from the job's english argument.
        EXPECT_EQ (recorded[recorded.indexOf ("--ui-language") + 1], c.english ? "en" : "de");

        // The empty job log: the fake printed nothing, and the file was still written.
        EXPECT_TRUE (expected.files.log.existsAsFile());
    }
}

// One bridge runs a test, then a full song with the same reference, then a test with another
// reference, so artifacts carry over between jobs.
TEST (VoiceCloneBridge, publishesTheResultsAndKeepsTheOtherKindOnlyForTheSameReference)
{
    VoiceCloneFixture f;
    f.installEngine (writesEverything (true));
    auto& bridge = f.makeBridge();

    ASSERT_TRUE (f.startTest());
    ASSERT_TRUE (f.finish());
    ASSERT_EQ (bridge.getState(), VoiceCloneState::TestReady) << bridge.getStatusText();
    EXPECT_EQ (bridge.getStatusText(), "12-second Voice Clone test ready - listen before approving the full song");
    // A finished job reports full progress.
    EXPECT_FLOAT_EQ (bridge.getProgress(), 1.0f);

    auto record = bridge.getArtifacts();
    EXPECT_EQ (record.targetReference, f.reference);
    EXPECT_EQ (record.systemTestVocals, f.stems ("vocals_singer_replaced_systemtest.wav"));
    EXPECT_EQ (record.systemTestRawSeedVc, f.stems ("vocals_singer_replaced_systemtest_raw_seedvc.wav"));
    EXPECT_EQ (record.systemTestSource, f.stems ("singer_replacement_systemtest_source.wav"));
    EXPECT_EQ (record.systemTestManifest, f.project.getChildFile ("singer_replacement_systemtest.json"));
    EXPECT_EQ (record.logFile, f.project.getChildFile ("voice_clone_systemtest.log"));
    // After a system test alone, no full-song vocals are published.
    EXPECT_EQ (record.fullVocals, juce::File());

    // Same reference: the full song keeps the test files.
    f.engine.setScenario (runnerName, writesEverything (false));
    ASSERT_TRUE (f.startFull());
    ASSERT_TRUE (f.finish());
    ASSERT_EQ (bridge.getState(), VoiceCloneState::FullCompleted) << bridge.getStatusText();
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone complete - new vocals are ready");
    record = bridge.getArtifacts();
    EXPECT_EQ (record.systemTestVocals, f.stems ("vocals_singer_replaced_systemtest.wav"));
    EXPECT_EQ (record.fullVocals, f.stems ("vocals_singer_replaced_preview.wav"));
    EXPECT_EQ (record.fullAlignedPerformance, f.stems ("singer_replacement_aligned_performance.wav"));
    // The full-song log and manifest replace the test's entries, while the test vocals stay
    // because the reference is unchanged.
    EXPECT_EQ (record.fullManifest, f.project.getChildFile ("singer_replacement_10.19.json"));
    EXPECT_EQ (record.logFile, f.project.getChildFile ("voice_clone_full.log"));

    // Another reference: everything goes at the start, before the runner has done anything.
    const auto otherReference = f.temp.file ("other voice.wav");
    otherReference.replaceWithText ("other");
    f.engine.setScenario (runnerName, R"({"steps": [{"hang": true}]})");
    // The new job hangs, so everything checked next was set when the start returned, not from
    // runner output.
    ASSERT_TRUE (f.startTest (true, false, 0, otherReference));
    record = bridge.getArtifacts();
    EXPECT_EQ (record.targetReference, otherReference);
    EXPECT_EQ (record.systemTestVocals, juce::File());
    EXPECT_EQ (record.fullVocals, juce::File());
    EXPECT_EQ (record.fullManifest, juce::File());
    // The log entry already points at the new job's log even though the other artifacts were
    // cleared.
    EXPECT_EQ (record.logFile, f.project.getChildFile ("voice_clone_systemtest.log"));
    bridge.cancel();
    ASSERT_TRUE (f.finish());

    bridge.clearArtifacts();
    record = bridge.getArtifacts();
    EXPECT_EQ (record.targetReference, juce::File());
    EXPECT_EQ (record.logFile, juce::File());
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone cancelled"); // clearing leaves state and text alone
}

// Output left by an earlier run must be removed before a new run, so that only files written by
// this run can be published.
TEST (VoiceCloneBridge, staleResultsAreNeverPublished)
{
    VoiceCloneFixture f;
    f.installEngine();
    auto& bridge = f.makeBridge();

    const auto files = VoiceCloneProtocol::filesFor (f.project, true);
    // Each earlier file gets 8000 bytes, above the 4096-byte minimum, so its size alone would let
    // it pass as fresh output.
    auto leaveEarlierRun = [&]
    {
        for (const auto& file : { files.newVocals, files.rawOutput, files.performanceSource, files.manifest })
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText (juce::String::repeatedString ("x", 8000));
        }

        files.resumeState.replaceWithText ("{\"runner\": \"state\"}");
    };

    // The runner ends well but writes nothing: the earlier output must not pass as this run's.
    leaveEarlierRun();
    f.engine.setScenario (runnerName, R"({"steps": [{"print": "nothing written"}], "exit": 0})");
    ASSERT_TRUE (f.startTest());
    ASSERT_TRUE (f.finish());
    EXPECT_EQ (bridge.getState(), VoiceCloneState::Failed);
    // An exit code of 0 with no output still fails, and the runner's last printed line becomes the
    // reason.
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone failed (exit 0): nothing written");
    // The bridge removed the earlier outputs before the runner started, so none of them are left.
    EXPECT_FALSE (files.newVocals.exists());
    EXPECT_FALSE (files.manifest.exists());
    EXPECT_TRUE (files.resumeState.existsAsFile()); // the runner's own
    EXPECT_EQ (bridge.getArtifacts().systemTestVocals, juce::File());

    // Only the output written: the side files of the earlier run are not published either.
    leaveEarlierRun();
    // 4096 bytes is the smallest output accepted; the 4095-byte case below fails.
    f.engine.setScenario (runnerName, R"({"steps": [{"file": {"path": "{arg:--output}", "bytes": 4096}}], "exit": 0})");
    ASSERT_TRUE (f.startTest());
    ASSERT_TRUE (f.finish());
    ASSERT_EQ (bridge.getState(), VoiceCloneState::TestReady) << bridge.getStatusText();
    const auto record = bridge.getArtifacts();
    EXPECT_EQ (record.systemTestVocals, files.newVocals);
    EXPECT_EQ (record.systemTestRawSeedVc, juce::File());
    EXPECT_EQ (record.systemTestSource, juce::File());
    EXPECT_EQ (record.systemTestManifest, juce::File());
    // The earlier raw output was deleted before the run and was not written again, so nothing of
    // it remains.
    EXPECT_FALSE (files.rawOutput.exists());
}

TEST (VoiceCloneBridge, failuresCarryTheTellingLineAndLeaveTheProgress)
{
    struct Case
    {
        const char* name;
        juce::String scenario;
        juce::String status;
    };

    // Each case shows how the failure reason is chosen: an error-marker line wins over later
    // lines, otherwise the last line that is not a protocol line (CHUNK, HEARTBEAT, PROGRESS)
    // wins, and with no such line the exit code is reported, here 137 for signal 9.
    const Case cases[] {
        { "error marker beats later lines",
          R"({"steps": [{"print": "PROGRESS|40|Rendering"}, {"print": "NEURAL_CLONE_ERROR: reference is silent"},)"
          R"( {"print": "Traceback: cleanup"}, {"print": "HEARTBEAT|cpu|3"}], "exit": 3})",
          "Voice Clone failed (exit 3): NEURAL_CLONE_ERROR: reference is silent" },
        { "4095-byte output", R"({"steps": [{"print": "PROGRESS|40|Rendering"},)"
                              R"( {"file": {"path": "{arg:--output}", "bytes": 4095}},)"
                              R"( {"print": "last ordinary line"}, {"print": "CHUNK|1|1|complete"}], "exit": 0})",
          "Voice Clone failed (exit 0): last ordinary line" },
        { "killed by a signal, nothing said", R"({"steps": [{"print": "PROGRESS|40|Rendering"}, {"signal": 9}]})",
          "Voice Clone failed with exit code 137. See the Voice Clone log for details." },
    };

    VoiceCloneFixture f;
    f.installEngine();
    auto& bridge = f.makeBridge();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.engine.setScenario (runnerName, c.scenario);
        ASSERT_TRUE (f.startTest());
        ASSERT_TRUE (f.finish());
        EXPECT_EQ (bridge.getState(), VoiceCloneState::Failed);
        EXPECT_EQ (bridge.getStatusText(), c.status);
        // Progress stays where the PROGRESS|40 line left it instead of being reset on failure.
        EXPECT_GE (bridge.getProgress(), 0.40f);
        EXPECT_EQ (bridge.getArtifacts().systemTestVocals, juce::File());
        // The job log keeps the runner's output, protocol lines included.
        EXPECT_TRUE (f.project.getChildFile ("voice_clone_systemtest.log").loadFileAsString().contains ("PROGRESS|40|"));
    }
}

TEST (VoiceCloneBridge, runningTextsFollowTheDisplayLanguageAndCancelEndsTheRunner)
{
    VoiceCloneFixture f;
    // The runner waits for the test before it says anything.
    const auto go = f.temp.file ("go");
    // The scenario blocks on the go file, then prints progress, an octave selection and a
    // heartbeat, and hangs until cancelled.
    f.installEngine (R"({"steps": [{"waitFor": ")" + go.getFullPathName() + R"("}, {"print": "PROGRESS|25|Gesang_wird_berechnet"},)"
                     R"( {"print": "VOICE_OCTAVE_SELECTION|{\"appliedOctaves\": -1, \"semiToneShift\": -12, \"registerDeltaSemitones\": -11.5}"},)"
                     R"( {"print": "HEARTBEAT|CUDA|42"}, {"hang": true}]})");
    auto& bridge = f.makeBridge();

    // German job text with the automatic register.
    ASSERT_TRUE (f.startTest (false, true));
    // The worker may already have started the runner, which is then running but has not spoken yet.
    const auto early = bridge.getState();
    EXPECT_TRUE (early == VoiceCloneState::TestQueued || early == VoiceCloneState::TestRunning) << (int) early;
    hlc::test::pumpMessages (100);
    // No octave selection has arrived yet, so the shift still reads 999.
    EXPECT_EQ (bridge.getAppliedSemitoneShift(), 999);
    // Creating the go file releases the waiting runner.
    go.replaceWithText ("go");

    const auto germanBeat = utf8 ("Sänger-Austausch läuft auf GPU/CUDA | aktiv seit 42 s");
    ASSERT_TRUE (test::waitUntil ([&] { return bridge.getStatusText() == germanBeat; }, 10000)) << bridge.getStatusText();
    EXPECT_EQ (bridge.getState(), VoiceCloneState::TestRunning);
    // Shift and register delta come from the VOICE_OCTAVE_SELECTION JSON: semiToneShift -12 and
    // registerDeltaSemitones -11.5.
    EXPECT_EQ (bridge.getAppliedSemitoneShift(), -12);
    EXPECT_DOUBLE_EQ (bridge.getRegisterDeltaSemitones(), -11.5);
    // The CUDA heartbeat is reported as an NVIDIA GPU.
    EXPECT_EQ (bridge.getDetectedGpuName(), "NVIDIA GPU");
    EXPECT_NEAR (bridge.getProgress(), 0.252f, 1.0e-5);

    // The runner is silent from its heartbeat on: the time since its last output runs with the clock.
    // Each reading is bracketed by the clock, so a test thread held up next to a reading widens the bounds
    // instead of shifting the reading away from a single time stamp.
    const auto firstFrom = juce::Time::currentTimeMillis();
    const auto first = bridge.getSecondsSinceLastOutput();
    const auto firstTo = juce::Time::currentTimeMillis();
    test::pumpMessages (300);
    const auto secondFrom = juce::Time::currentTimeMillis();
    const auto second = bridge.getSecondsSinceLastOutput();
    const auto secondTo = juce::Time::currentTimeMillis();
    EXPECT_LT (first, 10.0);
    // For example, with firstFrom 999, firstTo 1000, secondFrom 1300 and secondTo 1301 ms, the
    // difference between the readings must lie between 0.298 and 0.304 seconds.
    EXPECT_GE (second - first, (double) (secondFrom - firstTo) / 1000.0 - 0.002);
    EXPECT_LE (second - first, (double) (secondTo - firstFrom) / 1000.0 + 0.002);
    // At least 300 ms of messages were pumped since the heartbeat, so the silence has lasted at
    // least 0.3 seconds.
    EXPECT_GE (second, 0.3);

    // Switching the display language rewrites the current heartbeat text at once, without waiting
    // for a new runner line.
    bridge.setDisplayLanguage (true);
    EXPECT_EQ (bridge.getStatusText(), "Singer replacement is running on GPU/CUDA | active for 42 s");
    bridge.setDisplayLanguage (false);
    EXPECT_EQ (bridge.getStatusText(), germanBeat);

    // The runner recorded its own pid, used below to check that the process is gone.
    const auto pid = (int) f.engine.readRecord (runnerName).getProperty ("pid", 0);
    ASSERT_GT (pid, 0);
    bridge.cancel();
    // cancel changes state and text synchronously, before the worker has ended the runner.
    EXPECT_EQ (bridge.getState(), VoiceCloneState::Cancelling);
    EXPECT_EQ (bridge.getStatusText(), "Cancelling Voice Clone...");
    ASSERT_TRUE (f.finish());
    // A cancelled job returns to Ready with zero progress rather than to Failed.
    EXPECT_EQ (bridge.getState(), VoiceCloneState::Ready);
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone cancelled");
    EXPECT_FLOAT_EQ (bridge.getProgress(), 0.0f);
    EXPECT_NE (::kill (pid, 0), 0); // reaped and gone, not a zombie
    // The silence reading goes back to zero once no job is running.
    EXPECT_EQ (bridge.getSecondsSinceLastOutput(), 0.0);
    EXPECT_TRUE (f.project.getChildFile ("voice_clone_systemtest.log").loadFileAsString().contains ("HEARTBEAT|CUDA|42"));

    // A runner message in the job's language gives way to the generic text of the other one, which stays
    // when the display switches back, until the next line.
    f.engine.setScenario (runnerName, R"({"steps": [{"print": "PROGRESS|30|Gesang wird berechnet"}, {"hang": true}]})");
    // German full song with the shift the test applied.
    ASSERT_TRUE (f.startFull (false, -12));
    EXPECT_EQ (bridge.getAppliedSemitoneShift(), -12); // a full song keeps the register of the test
    ASSERT_TRUE (test::waitUntil ([&] { return bridge.getStatusText() == "Gesang wird berechnet"; }, 10000));
    EXPECT_EQ (bridge.getState(), VoiceCloneState::FullRunning);
    bridge.setDisplayLanguage (true);
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone processing...");
    bridge.setDisplayLanguage (false);
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone processing...");
    bridge.cancel();
    ASSERT_TRUE (f.finish());

    // A new system test forgets the register of the last one.
    ASSERT_TRUE (f.startTest (false, true));
    EXPECT_EQ (bridge.getAppliedSemitoneShift(), 999);
    EXPECT_EQ (bridge.getRegisterDeltaSemitones(), 0.0);
    bridge.cancel();
    ASSERT_TRUE (f.finish());

    bridge.cancel(); // idle: nothing happens
    EXPECT_EQ (bridge.getStatusText(), "Voice Clone cancelled");
}

// Destroying the bridge must end and reap a hanging runner before the destructor returns.
TEST (VoiceCloneBridge, destructionWhileRunningEndsTheRunner)
{
    VoiceCloneFixture f;
    f.installEngine (R"({"steps": [{"print": "PROGRESS|10|x"}, {"hang": true}]})");
    auto& bridge = f.makeBridge();
    ASSERT_TRUE (f.startFull());
    // Waiting for the "x" status makes sure the runner has started and written its record.
    ASSERT_TRUE (test::waitUntil ([&] { return bridge.getStatusText() == "x"; }, 10000));
    const auto pid = (int) f.engine.readRecord (runnerName).getProperty ("pid", 0);
    f.bridge.reset();
    ASSERT_GT (pid, 0);
    // Checked right after reset, so the destructor cannot leave the process to exit later.
    EXPECT_NE (::kill (pid, 0), 0);
}

} // namespace
} // namespace hlc
