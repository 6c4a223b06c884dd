/*
 * Drives EngineBridge end to end against a fake engine folder. Its runner script follows a JSON
 * scenario of steps (print, write, wav, file, signal, grandchild, hang) and records its own
 * launch. Each test builds a BridgeFixture, then an EngineBridge, calls startExtraction and waits
 * for isBusy to turn false. It then checks the state, progress, status text, published artifacts
 * and the lines of engine.log. Because the bridge is declared after the fixture, it is destroyed
 * first, so its job stops before the temporary folders go. Process liveness is read from the Linux
 * /proc filesystem.
 */
#include "bridges/EngineBridge.h"
#include "bridges/JobFolders.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace
{
using hlc::EngineBridge;
using hlc::EngineState;
using hlc::test::FakeEngineFolder;
using hlc::test::ScopedEnvironmentVariable;

// Frame count of the 44.1 kHz test song and, by default, of each fake stem, so a default job's
// timeline check compares 22050 with 22050.
constexpr int songFrames = 22050;

bool isAlive (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // A missing or unreadable stat file means the process no longer exists.
    if (stat.isEmpty())
        return false;
    // The command name in /proc/<pid>/stat sits in parentheses and may itself contain spaces or
    // ')', so the state letter is taken after the last ')'. A zombie (Z) or dead (X) process
    // counts as gone, because a killed process can stay a zombie until it is reaped.
    const auto s = stat.fromLastOccurrenceOf (")", false, false).trimStart()[0];
    return s != 'Z' && s != 'X';
}

// Returns two comma-joined scenario steps that write the vocals and instrumental WAVs at 44100 Hz
// under the folder passed as --project, which the bridge sets to the job folder; other frame
// counts make the stems disagree with the source.
juce::String stemsSteps (int vocalsFrames = songFrames, int instrumentalFrames = songFrames)
{
    return R"({"wav":{"path":"{arg:--project}/stems/vocals_ai_final.wav","rate":44100,"frames":)" + juce::String (vocalsFrames)
         + R"(}},{"wav":{"path":"{arg:--project}/stems/instrumental.wav","rate":44100,"frames":)" + juce::String (instrumentalFrames) + "}}";
}

// An engine folder with the protocol fake as the RoFormer runner, a jobs folder and a short song.
struct BridgeFixture
{
    // Member order matters: the temp folder is built first and destroyed last, the engine folder
    // lives inside it, and both environment variables are set before any EngineBridge in a test is
    // constructed, so discovery sees this engine root and jobs root.
    hlc::test::TempFolder temp;
    FakeEngineFolder engine { temp.file ("engine") };
    ScopedEnvironmentVariable rootVariable { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };
    ScopedEnvironmentVariable jobsVariable { "HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName() };
    // The space in the name checks that the source path reaches the runner as a single argument.
    juce::File song = temp.file ("song one.wav");
    const juce::String runner = "extract_vocals_roformer.py";

    BridgeFixture()
    {
        engine.installVocalEngine();
        // Default scenario with no steps and exit 0; tests replace it through scenario() before
        // starting a job.
        engine.installFakeRunner (runner, R"({"steps":[],"exit":0})");
        EXPECT_TRUE (hlc::test::writeWav (song, hlc::test::makeSine (2, songFrames, 44100.0, 440.0, 0.3f), 44100.0, 16));
    }

    void scenario (const juce::String& json) const { engine.setScenario (runner, json); }

    // Polls isBusy rather than the state, because a finished job may end in Completed, Failed or
    // Ready depending on its verdict.
    static bool waitIdle (const EngineBridge& b, int ms = 10000)
    {
        return hlc::test::waitUntil ([&] { return ! b.isBusy(); }, ms);
    }

    static juce::StringArray logLines (const EngineBridge& b)
    {
        juce::StringArray lines;
        // Reads the log path from the bridge's artifacts, so it only works before clearArtifacts
        // is called.
        lines.addLines (b.getArtifacts().engineLogFile.loadFileAsString());
        return lines;
    }

    // The JSON the fake runner wrote about its own launch, such as argv, orig_argv, cwd, env, pid
    // and the grandchildren's pids.
    juce::var record() const { return engine.readRecord (runner); }
};

TEST (EngineBridge, CompletedJobPublishesValidatedStems)
{
    BridgeFixture f;
    f.scenario (R"({"steps":[{"print":"PROGRESS|10|Loading_song"},{"print":"PROGRESS|100|done"},)" + stemsSteps() + R"(],"exit":0})");

    EngineBridge bridge;
    // Construction runs discovery, so a complete fake engine gives Ready at once.
    ASSERT_EQ (bridge.getState(), EngineState::Ready);
    // Seeded with text to prove that a successful start clears the error out-parameter.
    juce::String error = "stale";
    ASSERT_TRUE (bridge.startExtraction (f.song, error));
    EXPECT_TRUE (error.isEmpty());
    const auto job = bridge.getArtifacts().jobDirectory;
    EXPECT_TRUE (hlc::JobFolders::isJobFolderName (job.getFileName()));
    EXPECT_EQ (bridge.getArtifacts().engineLogFile, job.getChildFile ("engine.log"));
    // Stems are published only after the worker validates them, so vocalsFile is still empty right
    // after the start.
    EXPECT_EQ (bridge.getArtifacts().vocalsFile, juce::File());

    ASSERT_TRUE (f.waitIdle (bridge));
    EXPECT_EQ (bridge.getState(), EngineState::Completed) << bridge.getStatusText();
    // Exactly 1.0 only on success; a failed job that printed 100 stops at 0.99.
    EXPECT_FLOAT_EQ (bridge.getProgress(), 1.0f);
    EXPECT_EQ (bridge.getStatusText(), "Extraction complete - vocals and instrumental are ready");
    // Once the job is over, the silence timer reads exactly 0.0.
    EXPECT_EQ (bridge.getSecondsSinceLastEngineOutput(), 0.0);

    const auto artifacts = bridge.getArtifacts();
    EXPECT_EQ (artifacts.vocalsFile, job.getChildFile ("stems/vocals_ai_final.wav"));
    EXPECT_EQ (artifacts.instrumentalFile, job.getChildFile ("stems/instrumental.wav"));

    // Exactly the command line, working folder and environment the engine relies on.
    const auto record = f.record();
    juce::StringArray argv;
    // orig_argv is the interpreter's full command line: the venv python, the UTF-8 flags, a
    // bootstrap script written into the job folder, then the runner and its options. argv is what
    // the script itself sees.
    for (const auto& a : *record["orig_argv"].getArray())
        argv.add (a.toString());
    const auto root = f.engine.getRoot();
    const juce::StringArray expectedArgv { root.getChildFile ("runtimes/vocal-extraction-2.1.0/venv/bin/python3").getFullPathName(),
                                   "-X", "utf8", "-u", job.getChildFile ("hlc_python_utf8_bootstrap.py").getFullPathName(),
                                   root.getChildFile (f.runner).getFullPathName(),
                                   "--source", f.song.getFullPathName(), "--project", job.getFullPathName(),
                                   "--engine-root", root.getFullPathName(), "--device", "auto",
                                   "--onnx-accelerator", "off", "--passes", "2" };
    // Joined with '|' so that a mismatch shows both whole command lines in one message.
    EXPECT_EQ (argv.joinIntoString ("|"), expectedArgv.joinIntoString ("|"));
    EXPECT_EQ (record["argv"][0].toString(), root.getChildFile (f.runner).getFullPathName());
    EXPECT_EQ (record["cwd"].toString(), juce::File::getCurrentWorkingDirectory().getFullPathName());
    EXPECT_EQ (record["env"]["PYTHONUTF8"].toString(), "1");
    EXPECT_EQ (record["env"]["PYTHONIOENCODING"].toString(), "utf-8");
    EXPECT_EQ (record["env"]["HLC_PLUGIN_JOBS_ROOT"].toString(), f.temp.file ("jobs").getFullPathName());

    const auto lines = f.logLines (bridge);
    const auto n = lines.size();
    // Two progress lines plus the six-entry verdict tail give at least 8 entries.
    ASSERT_GE (n, 8);
    EXPECT_EQ (lines[0], "PROGRESS|10|Loading_song");
    // Counted back from the end: each verdict is appended as a newline, the line and a newline, so
    // verdicts are separated by blank entries and n - 1 is the empty text after the final newline.
    // The first verdict lists the exit code, both stem sizes, the source and the runner.
    EXPECT_EQ (lines[n - 6], "ENGINE_COMPLETION|exit_code=0|vocals_bytes=" + juce::String (artifacts.vocalsFile.getSize())
                                 + "|instrumental_bytes=" + juce::String (artifacts.instrumentalFile.getSize())
                                 + "|source=" + f.song.getFullPathName() + "|runner=" + root.getChildFile (f.runner).getFullPathName());
    EXPECT_EQ (lines[n - 5], "");
    // Both sample counts are songFrames (22050) at 44100 Hz, so sample_delta is 0.
    EXPECT_EQ (lines[n - 4], "STEM_TIMELINE|PASS|source_samples=22050|stem_samples=22050|sample_delta=0|compressed_codec_padding=0|sample_rate=44100.000");
    EXPECT_EQ (lines[n - 3], "");
    EXPECT_EQ (lines[n - 2], "ENGINE_COMPLETION|PASS|artifacts_published");
    // The log is stored with Unix line ends only.
    EXPECT_FALSE (artifacts.engineLogFile.loadFileAsString().containsChar ('\r'));

    // clearArtifacts forgets the job folder but leaves the Completed state as it is.
    bridge.clearArtifacts();
    EXPECT_EQ (bridge.getArtifacts().jobDirectory, juce::File());
    EXPECT_EQ (bridge.getState(), EngineState::Completed);
}

TEST (EngineBridge, FailuresAreNeverReportedAsSuccess)
{
    // One failing job per case; expectedLastLine is the final verdict, found two entries from the
    // end of the log lines.
    struct Case
    {
        const char* name;
        juce::String scenario;
        juce::String expectedStatus;
        float expectedProgress;
        juce::String expectedLastLine;
    };

    // The unterminated 'PROGRESS|64|tail' still counts, so progress is 0.64, while the error text
    // comes from the last non-progress line. Signal 9 gives exit code 128 + 9 = 137 and, with only
    // a progress line printed, the fallback text. A 4095-byte instrumental is too small, and
    // progress stops at 0.99 although 100 was printed. 48 kHz stems fail the timeline check
    // against the 44.1 kHz song, so that verdict is a STEM_TIMELINE line. With nothing printed,
    // progress stays at its starting 0.01.
    const Case cases[] = {
        { "error line, CRLF, then an unterminated progress line",
          R"({"steps":[{"write":"PROGRESS|20|x\r\nRuntimeError: bad input\r\nPROGRESS|64|tail"}],"exit":3})",
          "Extraction failed (exit 3): RuntimeError: bad input", 0.64f,
          "ENGINE_COMPLETION|FAIL|Extraction failed (exit 3): RuntimeError: bad input" },
        { "death by signal after writing good stems",
          R"({"steps":[{"print":"PROGRESS|50|half"},)" + stemsSteps() + R"(,{"signal":9}],"exit":0})",
          "Extraction failed with exit code 137. See engine.log for details.", 0.5f,
          "ENGINE_COMPLETION|FAIL|Extraction failed with exit code 137. See engine.log for details." },
        { "exit 0 with an instrumental of 4095 bytes",
          R"({"steps":[{"print":"PROGRESS|100|done"},{"wav":{"path":"{arg:--project}/stems/vocals_ai_final.wav","frames":22050}},{"file":{"path":"{arg:--project}/stems/instrumental.wav","bytes":4095}}],"exit":0})",
          "Engine exited successfully but the required stem files are missing or too small.", 0.99f,
          "ENGINE_COMPLETION|FAIL|Engine exited successfully but the required stem files are missing or too small." },
        { "stems at another rate",
          R"({"steps":[{"wav":{"path":"{arg:--project}/stems/vocals_ai_final.wav","rate":48000,"frames":22050}},{"wav":{"path":"{arg:--project}/stems/instrumental.wav","rate":48000,"frames":22050}}],"exit":0})",
          "Stem timeline validation failed: source rate=44100.000 Hz, stems=48000.000 Hz.", 0.01f,
          "STEM_TIMELINE|FAIL|Stem timeline validation failed: source rate=44100.000 Hz, stems=48000.000 Hz." },
        { "nothing printed, exit 2", R"({"steps":[],"exit":2})",
          "Extraction failed with exit code 2. See engine.log for details.", 0.01f,
          "ENGINE_COMPLETION|FAIL|Extraction failed with exit code 2. See engine.log for details." },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case, so each job gets its own engine and jobs folders.
        BridgeFixture f;
        f.scenario (c.scenario);
        EngineBridge bridge;
        juce::String error;
        ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
        ASSERT_TRUE (f.waitIdle (bridge)) << c.name;

        EXPECT_EQ (bridge.getState(), EngineState::Failed) << c.name;
        EXPECT_EQ (bridge.getStatusText(), c.expectedStatus) << c.name;
        EXPECT_NEAR (bridge.getProgress(), c.expectedProgress, 1e-6) << c.name;
        EXPECT_EQ (bridge.getArtifacts().vocalsFile, juce::File()) << c.name;
        EXPECT_EQ (bridge.getArtifacts().instrumentalFile, juce::File()) << c.name;
        // A failed job keeps its folder so engine.log can be read, but publishes neither stem.
        EXPECT_TRUE (bridge.getArtifacts().jobDirectory.isDirectory()) << c.name;

        const auto lines = f.logLines (bridge);
        EXPECT_EQ (lines[lines.size() - 2], c.expectedLastLine) << c.name;
        // In every case the exit-code summary sits two entries above the failing verdict.
        EXPECT_TRUE (lines[lines.size() - 4].startsWith ("ENGINE_COMPLETION|exit_code=")) << c.name;
    }
}

TEST (EngineBridge, InterpreterThatCannotRunFailsWithTheFallbackText)
{
    BridgeFixture f;
    EngineBridge bridge;
    ASSERT_EQ (bridge.getState(), EngineState::Ready);

    // Discovery believed the engine complete; the interpreter goes away before the job.
    f.engine.getRoot().getChildFile ("runtimes/vocal-extraction-2.1.0/venv/bin/python3").deleteFile();
    juce::String error;
    ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
    ASSERT_TRUE (f.waitIdle (bridge));

    EXPECT_EQ (bridge.getState(), EngineState::Failed);
    EXPECT_EQ (bridge.getStatusText(), "Extraction failed with exit code 127. See engine.log for details.");
    const auto log = bridge.getArtifacts().engineLogFile.loadFileAsString();
    // With no engine output, the log begins with the blank line that precedes each verdict, and
    // both stem sizes are 0.
    EXPECT_TRUE (log.startsWith ("\nENGINE_COMPLETION|exit_code=127|vocals_bytes=0|instrumental_bytes=0|")) << log;
}

TEST (EngineBridge, CancelWhileTheEngineIsSilent)
{
    BridgeFixture f;
    // Good stems are already on disk when the engine goes silent: they must not be published.
    f.scenario (R"({"steps":[)" + stemsSteps() + R"(,{"print":"PROGRESS|20|Working_hard"},{"grandchild":30},{"hang":true}]})");

    EngineBridge bridge;
    juce::String error;
    ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
    // Waits until the grandchild exists and the 20 % line has been parsed, so the cancel meets a
    // whole, silent process tree.
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return f.record()["grandchildren"].size() == 1 && bridge.getProgress() > 0.15f; }, 10000));
    // Underscores in the progress message are shown as spaces.
    EXPECT_EQ (bridge.getStatusText(), "Working hard");

    hlc::test::pumpMessages (250);
    // After 250 ms of pumping with no output, the silence counter must have passed 0.2 s.
    EXPECT_GE (bridge.getSecondsSinceLastEngineOutput(), 0.2);

    const int pid = f.record()["pid"];
    const int grandchild = f.record()["grandchildren"][0];

    const auto before = juce::Time::getMillisecondCounter();
    // cancelExtraction returns at once in Cancelling with progress left at the last parsed 0.2;
    // the runner and its grandchild must die within 200 ms, and the call plus the wait must take
    // under 250 ms.
    bridge.cancelExtraction();
    EXPECT_EQ (bridge.getState(), EngineState::Cancelling);
    EXPECT_EQ (bridge.getStatusText(), "Cancelling extraction...");
    EXPECT_NEAR (bridge.getProgress(), 0.2f, 1e-6);
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return ! isAlive (pid) && ! isAlive (grandchild); }, 200));
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 250u);

    ASSERT_TRUE (f.waitIdle (bridge));
    // A cancelled job returns to Ready with progress 0 rather than to Failed, and the stems
    // already on disk stay unpublished.
    EXPECT_EQ (bridge.getState(), EngineState::Ready);
    EXPECT_EQ (bridge.getProgress(), 0.0f);
    EXPECT_EQ (bridge.getStatusText(), "Extraction cancelled");
    EXPECT_EQ (bridge.getArtifacts().vocalsFile, juce::File());

    const auto lines = f.logLines (bridge);
    EXPECT_EQ (lines[0], "PROGRESS|20|Working_hard");
    EXPECT_EQ (lines[lines.size() - 2], "ENGINE_COMPLETION|CANCELLED");
}

TEST (EngineBridge, CancelRightAfterTheStartAndDestroyDuringAJob)
{
    {
        // A cancel issued before the runner has printed anything must still end the job within 5
        // s.
        BridgeFixture f;
        f.scenario (R"({"steps":[{"hang":true}]})");
        EngineBridge bridge;
        juce::String error;
        ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
        bridge.cancelExtraction();
        ASSERT_TRUE (f.waitIdle (bridge, 5000));
        EXPECT_EQ (bridge.getState(), EngineState::Ready);
        EXPECT_EQ (bridge.getStatusText(), "Extraction cancelled");
    }
    {
        BridgeFixture f;
        f.scenario (R"({"steps":[{"print":"PROGRESS|5|x"},{"grandchild":30},{"hang":true}]})");
        auto bridge = std::make_unique<EngineBridge>();
        juce::String error;
        ASSERT_TRUE (bridge->startExtraction (f.song, error)) << error;
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return f.record()["grandchildren"].size() == 1; }, 10000));
        const int pid = f.record()["pid"];
        const int grandchild = f.record()["grandchildren"][0];

        const auto before = juce::Time::getMillisecondCounter();
        // Destroying the bridge mid-job must return within 5 s and leave neither the runner nor
        // its grandchild alive 200 ms later.
        bridge.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, 5000u);
        EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! isAlive (pid) && ! isAlive (grandchild); }, 200));
    }
}

// A cancel that meets the worker publishing its verdict must not leave the bridge busy for good, nor the
// cancel's text over the verdict. The song disappears right after each start, so most jobs end at once
// ("incomplete before launch"), while the message thread cancels as fast as it can: the two meet many times.
TEST (EngineBridge, CancelRacingTheEndOfTheJob)
{
    BridgeFixture f;
    // The real audio is kept under another name; each round hard-links it back as the song, starts
    // a job and deletes the link, so the job usually finds its source gone.
    const auto kept = f.temp.file ("kept song.wav");
    ASSERT_TRUE (f.song.moveFileTo (kept));
    EngineBridge bridge;

    struct Outcome
    {
        EngineState state;
        juce::String text;
        bool ended;
    };

    std::vector<Outcome> wrong;
    // Rounds stop after 300, after 1.5 s, or at the first wrong outcome.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    int rounds = 0;

    for (; rounds < 300 && wrong.empty() && juce::Time::getMillisecondCounterHiRes() < until; ++rounds)
    {
        // link fails if the target exists, so this also checks that the previous round's
        // deleteFile removed the song.
        ASSERT_EQ (::link (kept.getFullPathName().toRawUTF8(), f.song.getFullPathName().toRawUTF8()), 0);
        juce::String error;
        const bool started = bridge.startExtraction (f.song, error);
        f.song.deleteFile();

        if (! started)
        {
            // Any refused start is recorded as wrong and ends the rounds.
            wrong.push_back ({ bridge.getState(), "refused: " + error, true });
            break;
        }

        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 2000.0;

        // Cancels repeatedly until the job is idle, for up to 2 s, so some call lands right as the
        // worker publishes its verdict.
        while (bridge.isBusy() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            bridge.cancelExtraction();

        // A cancelled job ends Ready with its text; any other verdict is a failure with its own text.
        const Outcome o { bridge.getState(), bridge.getStatusText(), ! bridge.isBusy() };
        const bool cancelled = o.state == EngineState::Ready && o.text == "Extraction cancelled";
        // Failed is accepted only with the worker's own text; 'Cancelling extraction...' left over
        // a failure means the cancel overwrote the verdict.
        const bool failed = o.state == EngineState::Failed && o.text != "Cancelling extraction...";

        if (! o.ended || ! (cancelled || failed))
            wrong.push_back (o);
    }

    for (const auto& o : wrong)
        ADD_FAILURE() << "job " << rounds << ": state " << (int) o.state << ", text \"" << o.text << "\""
                      << (o.ended ? "" : ", still busy");

    // Fewer than 20 rounds would mean the race was hardly exercised.
    EXPECT_GE (rounds, 20);

    // The bridge takes the next job.
    ASSERT_TRUE (kept.moveFileTo (f.song));
    // A final normal job shows that the races left the bridge able to complete.
    f.scenario (R"({"steps":[)" + stemsSteps() + R"(],"exit":0})");
    juce::String error;
    ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
    ASSERT_TRUE (f.waitIdle (bridge));
    EXPECT_EQ (bridge.getState(), EngineState::Completed) << bridge.getStatusText();
}

TEST (EngineBridge, ProgressTextSplitInsideAUtf8Character)
{
    BridgeFixture f;
    // "Grün" with the two bytes of the umlaut in two separate writes, 100 ms apart.
    f.scenario (R"({"steps":[{"write":"PROGRESS|30|Gr"},{"writeHex":"c3"},{"sleep":0.1},{"writeHex":"bc"},{"write":"n_und_gelb\n"},{"hang":true}]})");
    EngineBridge bridge;
    juce::String error;
    ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
    // The status joins the UTF-8 character carried across the two writes and shows underscores as
    // spaces.
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return bridge.getStatusText() == juce::String::fromUTF8 ("Gr\xc3\xbcn und gelb"); }, 10000))
        << bridge.getStatusText();
    EXPECT_NEAR (bridge.getProgress(), 0.3f, 1e-6);
    bridge.cancelExtraction();
    ASSERT_TRUE (f.waitIdle (bridge));
    // The log keeps the raw line, underscores included.
    EXPECT_TRUE (bridge.getArtifacts().engineLogFile.loadFileAsString().startsWith (juce::String::fromUTF8 ("PROGRESS|30|Gr\xc3\xbcn_und_gelb\n")));
}

TEST (EngineBridge, StartRefusalsAndTheirTexts)
{
    BridgeFixture f;
    EngineBridge bridge;
    juce::String error;

    const auto small = f.temp.file ("small.wav");
    // 4095 zero bytes, one below the size the bridge accepts.
    small.replaceWithData (juce::HeapBlock<char> (4095, true).get(), 4095);
    EXPECT_FALSE (bridge.startExtraction (small, error));
    EXPECT_EQ (error, "The source audio file is missing or too small.");
    // A missing file gives the same text as a too-small one, and neither refusal changes the
    // state.
    EXPECT_FALSE (bridge.startExtraction (f.temp.file ("missing.wav"), error));
    EXPECT_EQ (error, "The source audio file is missing or too small.");
    EXPECT_EQ (bridge.getState(), EngineState::Ready);

    // A start while unavailable runs discovery again and passes its text on.
    const auto manifest = f.engine.getRoot().getChildFile ("engine_manifest.json");
    const auto manifestText = manifest.loadFileAsString();
    manifest.deleteFile();
    bridge.refreshAvailability();
    ASSERT_EQ (bridge.getState(), EngineState::Unavailable);

    const auto exact = f.temp.file ("exact.wav");
    // 4096 bytes passes the size check, so this refusal comes from availability instead.
    exact.replaceWithData (juce::HeapBlock<char> (4096, true).get(), 4096);
    EXPECT_FALSE (bridge.startExtraction (exact, error));
    EXPECT_EQ (error, "Engine manifest is missing: " + manifest.getFullPathName());

    // With the manifest restored, the start rediscovers the engine and is accepted even though the
    // state was Unavailable.
    manifest.replaceWithText (manifestText);
    f.scenario (R"({"steps":[{"hang":true}]})");
    ASSERT_TRUE (bridge.startExtraction (f.song, error)) << error;
    // A second start during the hanging job is refused.
    EXPECT_FALSE (bridge.startExtraction (f.song, error));
    EXPECT_EQ (error, "An extraction job is already running.");

    // Nothing changes under a running job.
    const auto job = bridge.getArtifacts().jobDirectory;
    bridge.refreshAvailability();
    bridge.clearArtifacts();
    EXPECT_TRUE (bridge.isBusy());
    EXPECT_EQ (bridge.getArtifacts().jobDirectory, job);
    bridge.cancelExtraction();
    ASSERT_TRUE (f.waitIdle (bridge));
}

TEST (EngineBridge, StartRightAfterTheEndOfTheLastJob)
{
    BridgeFixture f;

    // Many old job folders make the worker's last step (pruning) take a moment after the verdict.
    for (int i = 0; i < 25; ++i)
    {
        auto old = hlc::JobFolders::createJobFolder();
        for (int k = 0; k < 20; ++k)
            old.getChildFile ("file" + juce::String (k)).replaceWithText ("x");
    }

    // Every job fails at once with exit 1, so only the moment between one job and the next is
    // tested.
    f.scenario (R"({"steps":[],"exit":1})");
    EngineBridge bridge;

    for (int round = 0; round < 3; ++round)
    {
        juce::String error;
        // Each start comes as soon as isBusy turns false and must still be accepted.
        ASSERT_TRUE (bridge.startExtraction (f.song, error)) << "round " << round << ": " << error;
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return ! bridge.isBusy(); }, 10000));
    }

    // Pruning left ten job folders.
    EXPECT_TRUE (hlc::test::waitUntil ([&]
    {
        // 25 old folders plus three new ones are pruned to ten; this is polled because pruning may
        // finish after the last job goes idle.
        return f.temp.file ("jobs").findChildFiles (juce::File::findDirectories, false, "job_*").size() == 10;
    }, 3000));
}

} // namespace
