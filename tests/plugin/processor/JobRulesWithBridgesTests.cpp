// The job rules of the processor against the real bridges, whose engine is the protocol fake: what a running
// job refuses and with which text, what a start makes stale, what reaches each bridge, the stem preview of the
// extraction's results and the tempo analysis of a capture.
#include "plugin/PluginProcessor.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/bridges/support/FakeEngineForAllBridges.h"
#include "tests/bridges/support/MidiTestEngine.h"
#include "tests/plugin/processor/ProcessorTestDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include <sys/resource.h>

namespace
{
using hlc::test::AudioThread;
using hlc::test::process;
using hlc::test::writeMidi;

using hlc::test::FakeEngineFolder;
using hlc::test::MidiTestEngine;
using hlc::test::ScopedEnvironmentVariable;

// Compile-time build flag; captures and their refusal texts depend on it.
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr int songFrames = 88200; // 2 s at 44.1 kHz; the stems must match it

// Script names the scenarios and records are keyed by: the vocal extraction runner and the Voice
// Clone runner.
const juce::String vocalRunner = "extract_vocals_roformer.py";
const juce::String cloneRunner = "render_direct_singing_voice_conversion.py";
// A single step that never finishes, so a job started with it stays busy until it is cancelled.
const juce::String hangs = R"({"steps":[{"hang":true}]})";

// One text whatever kind of job is running, since every column refuses setSourceFile the same way.
const juce::String sourceBusyText = "Finish or cancel the current analysis/MIDI/Voice Clone job before changing the source file.";
const juce::String midiNeedsVocalsText = "Run Vocal Extraction first. MIDI Extraction uses the current song and job workspace.";

// Prints a progress line, writes the vocals and instrumental WAVs into the stems folder under the
// --project argument at 44.1 kHz with songFrames frames each, and exits with 0.
juce::String stemsScenario()
{
    const auto wav = [] (const char* name)
    {
        return R"({"wav":{"path":"{arg:--project}/stems/)" + juce::String (name) + R"(","rate":44100,"frames":)"
             + juce::String (songFrames) + "}}";
    };

    return R"({"steps":[{"print":"PROGRESS|100|done"},)" + wav ("vocals_ai_final.wav") + "," + wav ("instrumental.wav")
         + R"(],"exit":0})";
}

// The voice-clone runner writes every file of its job kind and ends well.
juce::String cloneScenario (bool systemTest)
{
    // Writes the --output file of 5000 bytes plus the performance-source and manifest files; a
    // system test adds the --raw-output file.
    juce::String steps = R"({"file":{"path":"{arg:--output}","bytes":5000}},)"
                         R"({"file":{"path":"{arg:--performance-source-output}","bytes":10}},)"
                         R"({"file":{"path":"{arg:--manifest}","bytes":10}})";
    if (systemTest)
        steps << R"(,{"file":{"path":"{arg:--raw-output}","bytes":10}})";

    return R"({"steps":[)" + steps + R"(],"exit":0})";
}

// Reads the "orig_argv" list from a runner's record; a record without that list gives an empty
// command line.
juce::StringArray commandLine (const juce::var& record)
{
    juce::StringArray arguments;

    if (auto* list = record["orig_argv"].getArray())
        for (const auto& a : *list)
            arguments.add (a.toString());

    return arguments;
}

juce::String valueAfter (const juce::StringArray& arguments, const juce::String& option)
{
    const auto i = arguments.indexOf (option);
    // The argument after the option, or empty when the option is absent; if the option comes last,
    // a JUCE StringArray also returns an empty string for the out-of-range index.
    return i >= 0 ? arguments[i + 1] : juce::String();
}

// The source, every bridge's results and both previews: what a refused operation must leave alone.
struct Observed
{
    // Job folders and result files of all three bridges, so a refusal that makes results stale is
    // caught.
    juce::File source, vocalJob, vocals, midiJob, completeMidi, cloneVocals, cloneLog;
    juce::File stemVocals, midiPreviewFile;
    bool stemLoaded, midiPlaying;

    static Observed of (const HalcyraAudioProcessor& p)
    {
        const auto vocal = p.engineBridge.getArtifacts();
        const auto midi = p.midiExtractionBridge.getArtifacts();
        const auto clone = p.voiceCloneBridge.getArtifacts();
        return { p.getSourceFile(), vocal.jobDirectory, vocal.vocalsFile, midi.jobDirectory, midi.completeMidiFile,
                 clone.systemTestVocals, clone.logFile, p.stemPreviewPlayer.getVocalsFile(),
                 p.midiPreviewPlayer.getLoadedFile(), p.stemPreviewPlayer.isLoaded(), p.midiPreviewPlayer.isPlaying() };
    }

    // Source and results only, for refusals that reach a bridge, where the processor has already
    // stopped the MIDI preview.
    void expectSameSourceAndResults (const Observed& o) const
    {
        EXPECT_EQ (source, o.source);
        EXPECT_EQ (vocalJob, o.vocalJob);
        EXPECT_EQ (vocals, o.vocals);
        EXPECT_EQ (midiJob, o.midiJob);
        EXPECT_EQ (completeMidi, o.completeMidi);
        EXPECT_EQ (cloneVocals, o.cloneVocals);
        EXPECT_EQ (cloneLog, o.cloneLog);
    }

    // The full comparison, including both previews, for refusals the processor makes before
    // touching anything.
    void expectSame (const Observed& o) const
    {
        expectSameSourceAndResults (o);
        EXPECT_EQ (stemVocals, o.stemVocals);
        EXPECT_EQ (midiPreviewFile, o.midiPreviewFile);
        EXPECT_EQ (stemLoaded, o.stemLoaded);
        EXPECT_EQ (midiPlaying, o.midiPlaying);
    }
};

/*  One engine folder serves the three bridges (the protocol fake for every runner and stage). The processor is
    made after the environment points at this engine.
*/
class JobRulesWithBridges : public ::testing::Test
{
protected:
    // The engine folder is set up in the constructor, so it is in place before SetUp makes the
    // processor that reads it.
    JobRulesWithBridges()
    {
        hlc::test::installFakeEngineForAllBridges (engine, midiEngine, stemsScenario(), cloneScenario (true));
        // The song is 2 s of 440 Hz sine at 44.1 kHz in 16 bits, which is what the stems of
        // stemsScenario match.
        EXPECT_TRUE (hlc::test::writeWav (song, hlc::test::makeSine (2, songFrames, 44100.0, 440.0, 0.3f), 44100.0, 16));
        reference.replaceWithText ("reference");
    }

    // Made here rather than as a member, so the environment variables declared among the members
    // already point at the test engine and jobs folder.
    void SetUp() override
    {
        processor = std::make_unique<HalcyraAudioProcessor>();
        processor->prepareToPlay (rate, blockSize);
        // Both bridges must find the engine Ready, otherwise every job test after this would fail
        // for an unrelated reason.
        ASSERT_EQ (processor->engineBridge.getState(), hlc::EngineState::Ready) << processor->engineBridge.getStatusText();
        ASSERT_EQ (processor->voiceCloneBridge.getState(), hlc::VoiceCloneState::Ready)
            << processor->voiceCloneBridge.getStatusText();
    }

    // Cancels every job and waits until all are idle before stopping the previews and destroying
    // the processor, so no job outlives the folders it writes into.
    void TearDown() override
    {
        processor->cancelExtraction();
        processor->cancelMidiExtraction();
        processor->cancelVoiceClone();
        EXPECT_TRUE (waitIdle());

        {
            AudioThread audio (*processor);
            processor->stopPreview();
            processor->stopMidiPreview();
            processor->stopCapture();
        }

        processor.reset();
    }

    bool anyBusy() const
    {
        return processor->engineBridge.isBusy() || processor->midiExtractionBridge.isBusy()
            || processor->voiceCloneBridge.isBusy();
    }

    // Idle means no bridge is busy; the wait is bounded so that a hung job fails the test instead
    // of blocking it.
    bool waitIdle() const { return hlc::test::waitUntil ([this] { return ! anyBusy(); }, 20000); }

    // The song as the source and a finished vocal extraction of it.
    void extractStems()
    {
        juce::String error;
        // Restores a finishing vocal runner, since earlier steps may have left it hanging.
        engine.setScenario (vocalRunner, stemsScenario());

        // The source is set only when it differs, so an existing source is left as it is.
        if (processor->getSourceFile() != song)
        {
            ASSERT_TRUE (processor->setSourceFile (song, error)) << error;
        }

        ASSERT_TRUE (processor->startExtraction (error)) << error;
        ASSERT_TRUE (waitIdle());
        // Completed state shows the stems exist, which MIDI extraction and Voice Clone require.
        ASSERT_EQ (processor->engineBridge.getState(), hlc::EngineState::Completed) << processor->engineBridge.getStatusText();
    }

    void runMidiExtraction()
    {
        juce::String error;
        ASSERT_TRUE (processor->startMidiExtraction (error)) << error;
        ASSERT_TRUE (waitIdle());
        ASSERT_EQ (processor->midiExtractionBridge.getState(), hlc::MidiExtractionState::Completed)
            << processor->midiExtractionBridge.getStatusText();
    }

    void runCloneTest()
    {
        juce::String error;
        // A finishing system-test scenario, since a column may have left the runner hanging.
        engine.setScenario (cloneRunner, cloneScenario (true));
        ASSERT_TRUE (processor->startVoiceCloneSystemTest (reference, true, false, 0, error)) << error;
        ASSERT_TRUE (waitIdle());
        ASSERT_EQ (processor->voiceCloneBridge.getState(), hlc::VoiceCloneState::TestReady)
            << processor->voiceCloneBridge.getStatusText();
    }

    // Every bridge with results, the extraction's stems loaded (paused) and the MIDI preview playing.
    void everyResultAndBothPreviews()
    {
        extractStems();
        runMidiExtraction();
        runCloneTest();
        juce::String error;
        ASSERT_TRUE (processor->loadPreviewFromExtractionResults (error)) << error;
        // The MIDI preview plays while the stem pair stays loaded and paused, so a later refusal
        // can be seen to leave both alone.
        ASSERT_TRUE (processor->toggleMidiPreview (midiFile, error)) << error;
        ASSERT_TRUE (processor->midiExtractionBridge.getArtifacts().completeMidiFile.existsAsFile());
        ASSERT_TRUE (processor->voiceCloneBridge.getArtifacts().systemTestVocals.existsAsFile());
    }

    hlc::test::TempFolder temp;
    // Both engine objects share the "engine" folder; the environment variables below are declared
    // after them so the root exists when read.
    MidiTestEngine midiEngine { temp.file ("engine") };
    FakeEngineFolder engine { temp.file ("engine") };
    ScopedEnvironmentVariable rootVariable { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };
    ScopedEnvironmentVariable jobsVariable { "HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName() };
    // The song's name contains a space, so the command lines checked below carry a path with a
    // space.
    juce::File song = temp.file ("song one.wav");
    juce::File reference = temp.file ("reference.wav");
    juce::File midiFile = writeMidi (temp.file ("preview.mid"));
    std::unique_ptr<HalcyraAudioProcessor> processor;
};

TEST_F (JobRulesWithBridges, ARunningJobRefusesTheOtherStartsAndChangesNothing)
{
    everyResultAndBothPreviews();
    const auto otherSong = temp.file ("other.wav");
    ASSERT_TRUE (song.copyFileTo (otherSong));

    // Used as the index into each row's expected texts and refusal flags.
    enum Running { vocal, midi, clone };

    struct Column
    {
        Running running;
        const char* name;
        std::function<bool (juce::String&)> start;
        std::function<bool()> busy;
        std::function<juce::var()> record; // what the job's engine process recorded at its start
    };

    // The MIDI and voice-clone jobs need the extraction's stems, so the vocal job runs last. It is started at
    // its bridge, so that the MIDI and voice-clone results it would make stale stay for the refusals to leave
    // alone.
    const Column columns[] = {
        { midi, "MIDI extraction running",
          [&] (juce::String& e) { midiEngine.installStage ("separate.py", hangs); return processor->startMidiExtraction (e); },
          [&] { return processor->midiExtractionBridge.isBusy(); },
          [&] { return midiEngine.readRecord ("separate.py"); } },
        { clone, "voice clone running",
          [&] (juce::String& e)
          {
              engine.setScenario (cloneRunner, hangs);
              return processor->startVoiceCloneSystemTest (reference, false, true, 3, e);
          },
          [&] { return processor->voiceCloneBridge.isBusy(); },
          [&] { return engine.readRecord (cloneRunner); } },
        { vocal, "vocal extraction running",
          [&] (juce::String& e) { engine.setScenario (vocalRunner, hangs); return processor->engineBridge.startExtraction (song, e); },
          [&] { return processor->engineBridge.isBusy(); },
          [&] { return engine.readRecord (vocalRunner); } },
    };

    struct Row
    {
        const char* name;
        std::function<bool (juce::String&)> operation;
        // Three texts, one for each kind of running job, in the order of the enum.
        juce::String expected[3]; // by Running
        bool refusedByBridge[3];  // past the processor's checks: the previews were stopped first
    };

    // The instrument build refuses every capture, whatever is running, with its own text.
    const juce::String captureText = instrument ? "DAW capture is available in Halcyra FX. Drop or load a song in this plug-in instead."
                                                : "Finish or cancel the current job before capturing DAW audio.";
    // The Voice Clone texts, by running job: the vocal extraction, MIDI extraction, or a Voice
    // Clone job already running.
    const juce::String cloneTexts[3] = { "Wait for vocal extraction to finish before starting Voice Clone.",
                                         "Finish or cancel MIDI Extraction before starting Voice Clone.",
                                         "A Voice Clone job is already running." };

    // startExtraction refused by the vocal bridge clears results first; it comes last and is looked at in
    // detail below.
    const std::vector<Row> rows = {
        { "setSourceFile", [&] (juce::String& e) { return processor->setSourceFile (otherSong, e); },
          { sourceBusyText, sourceBusyText, sourceBusyText }, { false, false, false } },
        { "startCapture", [&] (juce::String& e) { return processor->startCapture (e); },
          { captureText, captureText, captureText }, { false, false, false } },
        { "startMidiExtraction", [&] (juce::String& e) { return processor->startMidiExtraction (e); },
          { "Wait for Vocal Extraction to finish before starting MIDI Extraction.",
            "A MIDI extraction job is already running.",
            "Finish or cancel Voice Clone before starting MIDI Extraction." },
          { false, true, false } },
        { "startVoiceCloneSystemTest",
          [&] (juce::String& e) { return processor->startVoiceCloneSystemTest (reference, true, true, 0, e); },
          { cloneTexts[0], cloneTexts[1], cloneTexts[2] }, { false, false, true } },
        { "startVoiceCloneFullSong", [&] (juce::String& e) { return processor->startVoiceCloneFullSong (reference, true, 0, e); },
          { cloneTexts[0], cloneTexts[1], cloneTexts[2] }, { false, false, true } },
        { "startExtraction", [&] (juce::String& e) { return processor->startExtraction (e); },
          { "An extraction job is already running.",
            "Finish or cancel MIDI Extraction before starting a new vocal analysis.",
            "Finish or cancel Voice Clone before starting a new analysis." },
          { true, false, false } },
    };

    for (const auto& column : columns)
    {
        const auto running = column.running;
        SCOPED_TRACE (column.name);
        juce::String error;

        // The MIDI and voice-clone columns need the finished extraction, which the runs before may have cut.
        if (running != vocal && ! processor->engineBridge.getArtifacts().vocalsFile.existsAsFile())
            extractStems();

        // Old records are deleted, so the wait below sees only the record of the job this column
        // starts.
        for (const auto* record : { "fake_stages/separate.record.json", "render_direct_singing_voice_conversion.record.json",
                                    "extract_vocals_roformer.record.json" })
            engine.getRoot().getChildFile (record).deleteFile();

        // The job's worker sets up its folder before it starts the engine; the engine's record shows that it
        // is done, so the results seen below are the running job's own.
        ASSERT_TRUE (column.start (error)) << error;
        // A record exists only once the job's engine process has started, so from here on the job
        // is truly running.
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return column.record().isObject(); }));
        ASSERT_TRUE (column.busy());

        // The player may be empty after an earlier column, so the song is loaded as both stems to
        // give the refusals a loaded pair to leave alone.
        if (! processor->stemPreviewPlayer.isLoaded())
        {
            ASSERT_TRUE (processor->stemPreviewPlayer.load (song, song, error)) << error;
        }

        // A refusal made by a bridge stops the MIDI preview, so it is restarted for each column
        // when needed.
        if (! processor->midiPreviewPlayer.isPlaying())
        {
            ASSERT_TRUE (processor->toggleMidiPreview (midiFile, error)) << error;
        }

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            const auto before = Observed::of (*processor);
            error = "stale";
            EXPECT_FALSE (row.operation (error));
            // The expected text depends on which job runs: the same call gets a different refusal
            // in each column.
            EXPECT_EQ (error, row.expected[running]);
            EXPECT_TRUE (column.busy());

            // When the processor's own checks pass and the bridge refuses, the previews have
            // already been stopped, so only the source and results are compared.
            if (row.refusedByBridge[running])
            {
                EXPECT_FALSE (processor->midiPreviewPlayer.isPlaying());

                // startExtraction clears the MIDI and Voice Clone results before its bridge
                // refuses, so even source and results are not compared for it here.
                if (std::string_view (row.name) != "startExtraction")
                    before.expectSameSourceAndResults (Observed::of (*processor));

                // Restarts the MIDI preview that the refused call stopped, so the next row starts
                // from the same state.
                ASSERT_TRUE (processor->toggleMidiPreview (midiFile, error)) << error;
            }
            else
            {
                before.expectSame (Observed::of (*processor));
            }
        }

        // Clearing the source during a job does nothing.
        const auto before = Observed::of (*processor);
        processor->clearSourceFile();
        before.expectSame (Observed::of (*processor));
        // The source stays set, since clearing it during a running job is ignored.
        EXPECT_TRUE (processor->hasSourceFile());

        processor->cancelExtraction();
        processor->cancelMidiExtraction();
        processor->cancelVoiceClone();
        ASSERT_TRUE (waitIdle());
        // Puts back a finishing separation stage, so the next column's extractStems and MIDI jobs
        // can finish.
        midiEngine.installStage ("separate.py", MidiTestEngine::successScenario ("separate.py"));
    }
}

TEST_F (JobRulesWithBridges, StartExtractionMakesTheOtherResultsStaleAndUnloadsTheStemsOnceAccepted)
{
    everyResultAndBothPreviews();
    const auto oldStems = processor->engineBridge.getArtifacts();
    juce::String error;

    // Refused by the busy vocal bridge: its text passes through, but the MIDI preview and the MIDI and
    // voice-clone results are already gone; the stem preview and the source stay.
    engine.setScenario (vocalRunner, hangs);
    // Started at the bridge directly, so the processor's clearing does not run and the results
    // made above are still there to be cleared.
    ASSERT_TRUE (processor->engineBridge.startExtraction (song, error)) << error;
    error = "stale";
    EXPECT_FALSE (processor->startExtraction (error));
    EXPECT_EQ (error, "An extraction job is already running.");
    EXPECT_FALSE (processor->midiPreviewPlayer.isPlaying());
    EXPECT_EQ (processor->midiPreviewPlayer.getLoadedFile(), juce::File());
    // The processor made the MIDI and Voice Clone results stale before the bridge refused, so
    // their folders and files are forgotten.
    EXPECT_EQ (processor->midiExtractionBridge.getArtifacts().jobDirectory, juce::File());
    EXPECT_EQ (processor->midiExtractionBridge.getArtifacts().completeMidiFile, juce::File());
    EXPECT_EQ (processor->voiceCloneBridge.getArtifacts().systemTestVocals, juce::File());
    // The stem preview and source stay: only an accepted extraction unloads the stems.
    EXPECT_TRUE (processor->stemPreviewPlayer.isLoaded());
    EXPECT_EQ (processor->stemPreviewPlayer.getVocalsFile(), oldStems.vocalsFile);
    EXPECT_EQ (processor->getSourceFile(), song);

    processor->cancelExtraction();
    ASSERT_TRUE (waitIdle());

    // Accepted: the job runs on the source and the stem preview of the old job is unloaded.
    ASSERT_TRUE (oldStems.vocalsFile.existsAsFile()); // clearing never deletes files
    engine.setScenario (vocalRunner, stemsScenario());
    // Accepted this time, so the stem pair of the old job is unloaded at once, before the new job
    // produces its own.
    ASSERT_TRUE (processor->startExtraction (error)) << error;
    EXPECT_FALSE (processor->stemPreviewPlayer.isLoaded());
    ASSERT_TRUE (waitIdle());
    // The runner's command line carries the current source after --source.
    EXPECT_EQ (valueAfter (commandLine (engine.readRecord (vocalRunner)), "--source"), song.getFullPathName());
    // Every accepted extraction gets a new job folder instead of reusing the old one.
    EXPECT_NE (processor->engineBridge.getArtifacts().jobDirectory, oldStems.jobDirectory);
}

TEST_F (JobRulesWithBridges, MidiExtractionGetsTheSongTheVocalJobAndTheEngine)
{
    extractStems();
    const auto vocalJob = processor->engineBridge.getArtifacts().jobDirectory;
    runMidiExtraction();

    const auto separation = commandLine (midiEngine.readRecord ("separate.py"));
    const auto root = engine.getRoot();
    // The separation stage runs under the Python of the versioned runtime found under the engine
    // root.
    EXPECT_EQ (separation[0], root.getChildFile ("runtimes").getChildFile (MidiTestEngine::version)
                                  .getChildFile ("venv/bin/python3").getFullPathName());
    EXPECT_EQ (valueAfter (separation, "--source"), song.getFullPathName());
    // MIDI output goes into a midi_extraction folder inside the vocal job's folder, which ties it
    // to that extraction.
    EXPECT_EQ (valueAfter (separation, "--output"), vocalJob.getChildFile ("midi_extraction").getFullPathName());
    const auto analysis = commandLine (midiEngine.readRecord ("analyze_midi.py"));
    // The analysis stage runs the analyze_midi.py script found at the engine root.
    EXPECT_TRUE (analysis.contains (root.getChildFile ("analyze_midi.py").getFullPathName())) << analysis.joinIntoString (" ");
    const auto midiResults = Observed::of (*processor);

    // The song is gone although its stems are still there: the job would no longer match its song.
    ASSERT_TRUE (song.deleteFile());
    ASSERT_TRUE (processor->engineBridge.getArtifacts().vocalsFile.existsAsFile());
    ASSERT_TRUE (processor->engineBridge.getArtifacts().instrumentalFile.existsAsFile());
    juce::String error = "stale";
    // Stems alone are not enough: with the song deleted the processor refuses with the
    // needs-vocals text.
    EXPECT_FALSE (processor->startMidiExtraction (error));
    EXPECT_EQ (error, midiNeedsVocalsText);
    // The refusal leaves the previous MIDI results and every other result in place.
    midiResults.expectSame (Observed::of (*processor));
}

TEST_F (JobRulesWithBridges, VoiceCloneGetsTheVocalJobAndTheFullSongNeverChoosesItsRegister)
{
    extractStems();
    const auto stems = processor->engineBridge.getArtifacts();

    // A system test or a full-song run, with the register mode and shift passed in, and whether
    // the command line must ask for automatic octave choice.
    struct Row
    {
        const char* name;
        bool fullSong, automaticRegister;
        int shift;
        bool expectAutomatic;
    };

    // The full song follows a test that chose its register automatically.
    const Row rows[] = {
        { "system test, automatic register", false, true, 4, true },
        { "full song", true, true, 7, false },
        { "system test, register from the shift", false, false, -12, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // System-test runs must also write the raw output, which the full-song scenario omits.
        engine.setScenario (cloneRunner, cloneScenario (! row.fullSong));
        juce::String error;
        const bool started = row.fullSong ? processor->startVoiceCloneFullSong (reference, true, row.shift, error)
                                          : processor->startVoiceCloneSystemTest (reference, true, row.automaticRegister,
                                                                                  row.shift, error);
        ASSERT_TRUE (started) << error;
        ASSERT_TRUE (waitIdle());
        EXPECT_EQ (processor->voiceCloneBridge.getState(),
                   row.fullSong ? hlc::VoiceCloneState::FullCompleted : hlc::VoiceCloneState::TestReady)
            << processor->voiceCloneBridge.getStatusText();

        const auto arguments = commandLine (engine.readRecord (cloneRunner));
        // The performance reference is always the extraction's vocals and the target voice is the
        // reference file, so every run works from the same vocal job.
        EXPECT_EQ (valueAfter (arguments, "--performance-reference"), stems.vocalsFile.getFullPathName());
        EXPECT_EQ (valueAfter (arguments, "--target-voice"), reference.getFullPathName());
        // Output lands inside the vocal job's folder.
        EXPECT_TRUE (juce::File (valueAfter (arguments, "--output")).isAChildOf (stems.jobDirectory));
        // Only a system test asks for a preview duration; the full song renders everything.
        EXPECT_EQ (arguments.contains ("--preview-duration"), ! row.fullSong);
        EXPECT_EQ (arguments.contains ("--auto-octave-shift"), row.expectAutomatic);
        // With automatic choice there is no semitone argument; otherwise the shift is passed as
        // given, e.g. "7" for the full song and "-12" for the last test.
        EXPECT_EQ (valueAfter (arguments, "--semi-tone-shift"), row.expectAutomatic ? juce::String() : juce::String (row.shift));
    }
}

TEST_F (JobRulesWithBridges, StemPreviewOfTheExtractionLoadsLazilyAndIsNeverReloaded)
{
    extractStems();
    const auto stems = processor->engineBridge.getArtifacts();
    juce::String error;
    // A finished extraction does not load the stem preview by itself; loading waits for the first
    // toggle.
    ASSERT_FALSE (processor->stemPreviewPlayer.isLoaded());

    // The first toggle loads the extraction's pair and plays it.
    ASSERT_TRUE (processor->togglePreview (error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (processor->stemPreviewPlayer.isPlaying());
    EXPECT_EQ (processor->stemPreviewPlayer.getVocalsFile(), stems.vocalsFile);
    EXPECT_EQ (processor->stemPreviewPlayer.getInstrumentalFile(), stems.instrumentalFile);

    double pausedAt = 0.0;
    {
        AudioThread audio (*processor);
        // Waits until the preview has played past 0.1 s, so a restart to zero would be visible.
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return processor->stemPreviewPlayer.getPositionSeconds() > 0.1; }));

        // Asking for the same pair while it plays neither restarts nor stops it.
        const auto playedTo = processor->stemPreviewPlayer.getPositionSeconds();
        error = "stale";
        EXPECT_TRUE (processor->loadPreviewFromExtractionResults (error));
        EXPECT_TRUE (error.isEmpty());
        EXPECT_TRUE (processor->stemPreviewPlayer.isPlaying());
        // Still playing, so the position may only have moved forward; a reload would have reset
        // it.
        EXPECT_GE (processor->stemPreviewPlayer.getPositionSeconds(), playedTo);

        ASSERT_TRUE (processor->togglePreview (error));
        EXPECT_FALSE (processor->stemPreviewPlayer.isPlaying());
        pausedAt = processor->stemPreviewPlayer.getPositionSeconds();
    }

    EXPECT_GT (pausedAt, 0.1);
    // Asking again while paused keeps the pause and the exact paused position.
    EXPECT_TRUE (processor->loadPreviewFromExtractionResults (error));
    EXPECT_FALSE (processor->stemPreviewPlayer.isPlaying());
    EXPECT_DOUBLE_EQ (processor->stemPreviewPlayer.getPositionSeconds(), pausedAt);

    ASSERT_TRUE (processor->togglePreview (error));
    EXPECT_TRUE (processor->stemPreviewPlayer.isPlaying());
    EXPECT_DOUBLE_EQ (processor->stemPreviewPlayer.getPositionSeconds(), pausedAt);

    // Another pair in the player is replaced by the extraction's.
    {
        AudioThread audio (*processor);
        processor->stopPreview();
    }

    // The song as both stems puts a different pair in the player, which the next call must
    // replace.
    ASSERT_TRUE (processor->stemPreviewPlayer.load (song, song, error)) << error;
    ASSERT_TRUE (processor->loadPreviewFromExtractionResults (error)) << error;
    EXPECT_EQ (processor->stemPreviewPlayer.getVocalsFile(), stems.vocalsFile);
    EXPECT_EQ (processor->stemPreviewPlayer.getInstrumentalFile(), stems.instrumentalFile);
}

TEST_F (JobRulesWithBridges, OnlyAUsableCaptureIsAnalysedForTempo)
{
    if constexpr (instrument)
        GTEST_SKIP() << "the instrument build never captures";

    struct Row
    {
        const char* name;
        bool silent, diskFull, usable;
    };

    // The usable capture comes first: the next capture must clear its analysis. A full disk is stood in for
    // by a limit on the size of the files this process may write.
    const Row rows[] = { { "1.0 s with signal", false, false, true },
                         { "1.0 s with signal that did not reach the disk", false, true, false },
                         { "1.0 s of silence", true, false, false } };

    // With SIGXFSZ ignored, a write past the file-size limit fails instead of ending the test
    // process.
    std::signal (SIGXFSZ, SIG_IGN);
    // The limits in force before the test, restored after each row.
    rlimit unlimited {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &unlimited), 0);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        rlimit limit = unlimited;
        // 64 KiB is far less than 1 s of stereo at 48 kHz, which needs at least 96000 bytes even
        // at one byte a sample, so the capture cannot reach the disk in full.
        limit.rlim_cur = row.diskFull ? 64 * 1024 : unlimited.rlim_cur;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);

        juce::String error;
        const bool started = processor->startCapture (error);
        // Starting a capture leaves the BPM analysis idle, clearing the analysis of the usable row
        // before it.
        EXPECT_EQ (processor->bpmAnalyzer.getSnapshot().state, hlc::BpmState::Idle);

        // Blocks are fed only if the capture started; otherwise the ASSERT below reports the
        // error.
        for (int b = 0; started && b < 100; ++b)
        {
            auto block = hlc::test::makeSine (2, blockSize, rate, 440.0, row.silent ? 0.0f : 0.3f);
            process (*processor, block);
            juce::Thread::sleep (2); // lets the writer drain its queue, so no block is dropped by accident
        }

        processor->stopCapture();
        // The limit is restored before any ASSERT, so a failing row cannot leave the test process
        // limited.
        setrlimit (RLIMIT_FSIZE, &unlimited);
        ASSERT_TRUE (started) << error;

        const auto captureFile = processor->captureWriter.getLastCaptureFile();
        // No drops in any row, so only silence or the failed disk write can make a capture
        // unusable.
        ASSERT_EQ (processor->captureWriter.getDroppedBlockCount(), 0);
        ASSERT_TRUE (captureFile.existsAsFile());
        EXPECT_EQ (processor->captureWriter.didLastCaptureReachDisk(), ! row.diskFull);
        EXPECT_EQ (processor->getExtractionInputFile(), row.usable ? captureFile : juce::File());
        // Tempo analysis runs for the usable capture only; the other rows leave it idle.
        EXPECT_EQ (processor->bpmAnalyzer.getSnapshot().state != hlc::BpmState::Idle, row.usable);
    }
}

} // namespace
