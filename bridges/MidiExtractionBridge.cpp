/*
 * Runs MIDI extraction as a job on the bridge's own worker thread. On the message thread,
 * startExtraction checks the inputs, recreates midi_extraction inside the vocal job folder,
 * records the paths under statusLock and starts the thread. run() then stages the runner and
 * separation scripts and drives each stage through runStage and the shared EngineRunLoop. Between
 * stages it validates the stems and MIDI files, and at the end it publishes the finished record.
 * setStatus changes state, progress and text together under statusLock, and every ending after the
 * stages begin writes the collected log before its final status.
 */
#include "bridges/MidiExtractionBridge.h"

#include "bridges/EngineOutputText.h"
#include "bridges/MidiStageProtocol.h"

#include "BinaryData.h"

namespace hlc
{
namespace
{
constexpr const char* readyText = "MIDI extraction ready";
constexpr const char* cancelledText = "MIDI extraction cancelled";

// How long a new start waits for the worker of the previous job, which may still be leaving run() after
// it published its final state.
constexpr int previousWorkerWaitMs = 2000;

// Puts a verdict on a line of its own even when the stage output did not end with a line break,
// and ends it with one.
juce::String verdictLine (const juce::String& line)
{
    return "\n" + line + "\n";
}
} // namespace

MidiExtractionBridge::MidiExtractionBridge()
    : juce::Thread ("HLC MIDI Extraction Bridge"), statusText (readyText)
{
}

MidiExtractionBridge::~MidiExtractionBridge()
{
    // cancel() returns early when nothing is busy, so the signal and kill below are repeated
    // unconditionally to cover a worker that is still leaving run().
    cancel();
    signalThreadShouldExit();
    runLoop.killRunningProcess();
    // The worker ends promptly once its stage process is gone; it is waited for, never killed.
    stopThread (-1);
}

bool MidiExtractionBridge::isBusy() const noexcept
{
    // Idle, Completed and Failed are resting states; only from these can a new job start or the
    // artifacts be cleared.
    const auto s = state.load();
    return s == MidiExtractionState::Queued || s == MidiExtractionState::Running
        || s == MidiExtractionState::Cancelling;
}

bool MidiExtractionBridge::isValidMidiFile (const juce::File& file)
{
    return MidiStageProtocol::isValidMidiFile (file);
}

MidiExtractionArtifacts MidiExtractionBridge::getArtifacts() const
{
    const juce::ScopedLock sl (statusLock);
    return artifacts;
}

juce::String MidiExtractionBridge::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

void MidiExtractionBridge::setStatus (MidiExtractionState newState, float newProgress, const juce::String& text)
{
    // State and text change together, so a cancel can never leave its text over a final state.
    const juce::ScopedLock sl (statusLock);
    // Progress is clamped to 0..1, so for example 1.2 is stored as 1.0.
    state.store (newState);
    progress.store (juce::jlimit (0.0f, 1.0f, newProgress));
    statusText = text;
}

bool MidiExtractionBridge::startExtraction (const juce::File& input, const juce::File& vocalJobDirectory,
                                            const juce::String& engineRootPath, const juce::String& version,
                                            juce::String& error)
{
    // Checked before anything touches the disk, so a running job's midi_extraction folder is never
    // deleted under it.
    if (isBusy())
    {
        error = "A MIDI extraction job is already running.";
        return false;
    }

    // Anything under 4096 bytes is refused before the engine is even located.
    if (! input.existsAsFile() || input.getSize() < 4096)
    {
        error = "The source audio file is missing or too small.";
        return false;
    }

    if (! vocalJobDirectory.isDirectory())
    {
        error = "Run Vocal Extraction first. MIDI Extraction is attached to the current plug-in job.";
        return false;
    }

    // A path that is not absolute would make juce::File assert; such a root is no engine folder either.
    engineRoot = juce::File::isAbsolutePath (engineRootPath) ? juce::File (engineRootPath) : juce::File();
    runtimeVersion = version.trim();

    if (! engineRoot.isDirectory() || runtimeVersion.isEmpty())
    {
        error = "The AI engine is not available for MIDI Extraction.";
        return false;
    }

    juce::String lastCandidate;

    // On failure lastCandidate holds the last interpreter path tried, so the error names where the
    // runtime was expected.
    if (! MidiStageProtocol::findInterpreter (engineRoot, runtimeVersion, interpreter, lastCandidate))
    {
        error = "The private MIDI/AI Python runtime is missing: " + lastCandidate;
        return false;
    }

    // All four stage scripts are checked up front, so a missing later script fails the start
    // instead of failing after a long separation.
    for (const auto* script : { "separate.py", "analyze_midi.py", "analyze_tonal.py", "midi_multi_engine.py" })
    {
        if (! engineRoot.getChildFile (script).existsAsFile())
        {
            error = "The MIDI engine script is missing: " + juce::String (script);
            return false;
        }
    }

    // The folder is rebuilt from scratch on each start, so files from an earlier MIDI run cannot
    // pass this run's validation.
    const auto midiJobFolder = vocalJobDirectory.getChildFile ("midi_extraction");

    if (midiJobFolder.exists())
        midiJobFolder.deleteRecursively();

    if (! midiJobFolder.createDirectory().wasOk() || ! midiJobFolder.isDirectory())
    {
        error = "The MIDI job directory could not be created.";
        return false;
    }

    {
        // run() copies these fields under the same lock, so it sees a complete set.
        const juce::ScopedLock sl (statusLock);
        sourceFile = input;
        artifacts = {};
        artifacts.jobDirectory = midiJobFolder;
        artifacts.midiDirectory = midiJobFolder.getChildFile ("midi");
        artifacts.logFile = midiJobFolder.getChildFile ("midi_engine.log");
    }

    // From here on isBusy() is true, so a second start or a clearArtifacts call is refused.
    setStatus (MidiExtractionState::Queued, 0.0f, "MIDI extraction queued");

    // The previous job's worker has published its end but may not have left run() yet.
    if (isThreadRunning())
        waitForThreadToExit (previousWorkerWaitMs);

    // If the worker cannot start, Failed is published and its status text doubles as the returned
    // error.
    if (! startThread (juce::Thread::Priority::normal))
    {
        setStatus (MidiExtractionState::Failed, 0.0f, "The MIDI worker thread could not be started.");
        error = getStatusText();
        return false;
    }

    error.clear();
    return true;
}

void MidiExtractionBridge::cancel()
{
    {
        // The busy check and the switch to Cancelling share the lock used by setStatus, so a job
        // that has already published a final state is left untouched.
        const juce::ScopedLock sl (statusLock);

        if (! isBusy())
            return;

        state.store (MidiExtractionState::Cancelling);
        progress.store (juce::jlimit (0.0f, 1.0f, progress.load()));
        statusText = "Cancelling MIDI extraction...";
    }

    // Signalling and killing happen after statusLock is released. The killed stage makes the run
    // loop return, and runStage then sees threadShouldExit.
    signalThreadShouldExit();
    runLoop.killRunningProcess();
}

void MidiExtractionBridge::clearArtifacts()
{
    // Refused during a job, so the record the worker is filling is not wiped mid-run.
    if (isBusy())
        return;

    const juce::ScopedLock sl (statusLock);
    artifacts = {};
    progress.store (0.0f);
    state.store (MidiExtractionState::Idle);
    statusText = readyText;
}

void MidiExtractionBridge::parseProgressLine (const juce::String& line, float windowStart, float windowWidth,
                                              const juce::String& label)
{
    // Ordinary output lines come back as none and leave the status untouched. Progress lines are
    // mapped into this stage's window.
    const auto effect = MidiStageProtocol::interpretLine (line, windowStart, windowWidth, label);

    if (effect.kind == MidiStageProtocol::LineEffect::Kind::none)
        return;

    const juce::ScopedLock sl (statusLock);
    // Any recognised line, heartbeat included, marks the job Running; a heartbeat changes only the
    // text.
    state.store (MidiExtractionState::Running);

    if (effect.kind == MidiStageProtocol::LineEffect::Kind::progress)
        progress.store (effect.progress);

    statusText = effect.statusText;
}

juce::String MidiExtractionBridge::failureFromOutput (const juce::String& failureName, int exitCode,
                                                      const juce::String& logText) const
{
    return MidiStageProtocol::failureText (failureName, exitCode, logText);
}

bool MidiExtractionBridge::runStage (const juce::File& stageRunner, const juce::StringArray& stageArguments,
                                     float windowStart, float windowWidth, const juce::String& label,
                                     juce::String& logText, int& exitCode)
{
    if (! stageRunner.existsAsFile())
    {
        logText << "Missing script: " << stageRunner.getFullPathName() << "\n";
        exitCode = -1;
        return false;
    }

    EngineRunSettings settings;
    // Python's -X utf8 and -u give UTF-8 mode and unbuffered output, so lines arrive as printed.
    // The runner script comes first, and the stage script with its options follows.
    settings.arguments = { interpreter.getFullPathName(), "-X", "utf8", "-u", stageRunner.getFullPathName() };
    settings.arguments.addArray (stageArguments);
    settings.lineHandler = [this, windowStart, windowWidth, label] (const juce::String& line)
    {
        parseProgressLine (line, windowStart, windowWidth, label);
    };
    // Progress jumps to the start of the stage window before launch, e.g. 0.46 for the drums
    // stage.
    settings.onStarting = [this, windowStart, label]
    {
        setStatus (MidiExtractionState::Running, windowStart, label);
    };

    // No lastOutputTime and no logFile are set, so the run loop keeps no output time and writes no
    // log; the output is appended to logText below instead.
    const auto result = runLoop.run (*this, settings);

    if (! result.started)
    {
        logText << "Could not start: " << stageRunner.getFileName() << "\n";
        exitCode = -1;
        return false;
    }

    logText << result.output;
    exitCode = result.exitCode;

    // stageArguments[0] is the stage script path, so e.g. analyze_midi.py must print the line
    // MIDI_STAGE_SUCCESS|analyze_midi.py.
    const auto marker = MidiStageProtocol::successMarker (stageArguments[0]);
    const auto markerFound = MidiStageProtocol::outputHasMarker (result.output, marker);

    // A missing marker with exit code 0 becomes -1, so the failure text reports a failure. No
    // verdict is added on cancel, since a killed stage never prints the marker.
    if (! markerFound && ! threadShouldExit())
    {
        logText << verdictLine ("MIDI_STAGE_VALIDATION|FAIL|" + marker);

        if (exitCode == 0)
            exitCode = -1;
    }

    // threadShouldExit is checked again, so a stage that ends just as cancel arrives counts as
    // unsuccessful and run() reports the job cancelled.
    return markerFound && exitCode == 0 && ! threadShouldExit();
}

void MidiExtractionBridge::run()
{
    juce::File source;
    MidiExtractionArtifacts record;

    {
        const juce::ScopedLock sl (statusLock);
        // Taken once under the lock; the worker works only from these copies.
        source = sourceFile;
        record = artifacts;
    }

    const auto jobFolder = record.jobDirectory;

    if (! source.existsAsFile() || ! jobFolder.isDirectory())
    {
        setStatus (MidiExtractionState::Failed, 0.0f, "MIDI job is incomplete before launch.");
        return;
    }

    juce::String logText;
    int exitCode = 0;

    // Written fresh from the embedded resource on every run; every stage is started through this
    // runner.
    const auto stageRunner = jobFolder.getChildFile ("_midi_stage_runner.py");

    if (! stageRunner.replaceWithData (HlcBridgeResources::_midi_stage_runner_py,
                                       (size_t) HlcBridgeResources::_midi_stage_runner_pySize))
    {
        setStatus (MidiExtractionState::Failed, 0.0f, "MIDI extraction could not prepare its writable runtime wrapper.");
        return;
    }

    const auto stagedSeparation = jobFolder.getChildFile ("_midi_separate_runtime.py");
    const auto stagedPrepare = jobFolder.getChildFile ("prepare_vocal_ffmpeg.py");
    // Copies from an earlier run are removed first, so a stale prepare script is not left behind
    // when the engine no longer ships one.
    stagedSeparation.deleteFile();
    stagedPrepare.deleteFile();

    const auto engineSeparation = engineRoot.getChildFile ("separate.py");

    if (! engineSeparation.copyFileTo (stagedSeparation))
    {
        setStatus (MidiExtractionState::Failed, 0.0f, "MIDI extraction could not prepare its writable separation script.");
        return;
    }

    // The prepare script is copied whenever the engine has it, but its absence fails the job only
    // when separate.py mentions it.
    const auto needsPrepare = engineSeparation.loadFileAsString().contains ("prepare_vocal_ffmpeg");
    const auto enginePrepare = engineRoot.getChildFile ("prepare_vocal_ffmpeg.py");

    if (enginePrepare.existsAsFile())
    {
        if (! enginePrepare.copyFileTo (stagedPrepare))
        {
            stagedSeparation.deleteFile();
            setStatus (MidiExtractionState::Failed, 0.0f, "MIDI extraction could not stage prepare_vocal_ffmpeg.py.");
            return;
        }
    }
    else if (needsPrepare)
    {
        stagedSeparation.deleteFile();
        setStatus (MidiExtractionState::Failed, 0.0f,
                   "The shared AI engine is incomplete: prepare_vocal_ffmpeg.py is missing. Repair or update Halcyra.");
        return;
    }

    // Replaces the log file with everything collected so far. Every ending after this point calls
    // it before setting its final status.
    auto writeLog = [&] { EngineOutputText::writeLog (record.logFile, logText); };

    auto fail = [&] (const juce::String& verdict, const juce::String& text)
    {
        logText << verdictLine (verdict);
        writeLog();
        // Keeps the current progress, so the bar stays where the job stopped.
        setStatus (MidiExtractionState::Failed, progress.load(), text);
    };

    const auto stages = MidiStageProtocol::stages (engineRoot, jobFolder, source);

    // The stage order is fixed: index 0 is stem separation and index 1 is drum analysis, which the
    // checks below rely on.
    for (size_t index = 0; index < stages.size(); ++index)
    {
        const auto& stage = stages[index];

        if (! runStage (stageRunner, stage.arguments, stage.windowStart, stage.windowWidth, stage.label, logText,
                        exitCode))
        {
            writeLog();

            // The staged scripts are removed here on a failed separation, matching the cleanup
            // after a successful one.
            if (index == 0)
            {
                stagedSeparation.deleteFile();
                stagedPrepare.deleteFile();
            }

            // A cancelled job ends Idle with progress 0, not Failed, so it can be started again at
            // once.
            if (threadShouldExit())
                setStatus (MidiExtractionState::Idle, 0.0f, cancelledText);
            else
                setStatus (MidiExtractionState::Failed, progress.load(),
                           failureFromOutput (stage.failureName, exitCode, logText));

            return;
        }

        if (index == 0)
        {
            // Each of the four stems must exist and reach the minimum size; the first one that
            // falls short is reported.
            const auto missing = MidiStageProtocol::firstMissingStem (jobFolder);

            if (missing != juce::File())
            {
                fail ("MIDI_STEM_VALIDATION|FAIL|" + missing.getFullPathName(),
                      "MIDI stem separation is incomplete: " + missing.getFileName());
                return;
            }

            // The separation's working folders and staged scripts go only after the stems have
            // passed the check.
            jobFolder.getChildFile ("work").deleteRecursively();
            jobFolder.getChildFile ("runtime").deleteRecursively();
            stagedSeparation.deleteFile();
            stagedPrepare.deleteFile();
        }
        else if (index == 1)
        {
            // Index 0 of midiFiles is drums_type1.mid; it is checked here so tonal analysis never
            // runs after a drum pass that left no valid file.
            const auto drums = MidiStageProtocol::midiFiles (record.midiDirectory)[0];

            if (! isValidMidiFile (drums))
            {
                fail ("MIDI_VALIDATION|FAIL|" + drums.getFullPathName(),
                      "Drum MIDI analysis did not create a valid " + drums.getFileName());
                return;
            }
        }
    }

    // The midiFiles order is drums, bass, vocal melody, chords, complete, and the fields are
    // filled in that order.
    const auto files = MidiStageProtocol::midiFiles (record.midiDirectory);
    record.drumsMidiFile = files[0];
    record.bassMidiFile = files[1];
    record.vocalMelodyMidiFile = files[2];
    record.chordsMidiFile = files[3];
    record.completeMidiFile = files[4];

    // The first invalid file ends the job before the record is published, so getArtifacts keeps
    // the folder paths set at start with empty MIDI entries.
    for (const auto& file : files)
    {
        if (! isValidMidiFile (file))
        {
            fail ("MIDI_VALIDATION|FAIL|" + file.getFullPathName(),
                  "MIDI extraction finished, but a required Standard MIDI File is missing or invalid: "
                      + file.getFileName());
            return;
        }
    }

    logText << verdictLine ("MIDI_VALIDATION|PASS|drums|bass|vocal_melody|chords|complete");
    writeLog();

    // Temporary folders are removed only after success; the midi folder and the log stay.
    for (const auto* folder : { "stems", "midi_temp", "_midi_tmp" })
        jobFolder.getChildFile (folder).deleteRecursively();

    stageRunner.deleteFile();

    {
        // The record is stored before Completed is published, so a caller that sees Completed also
        // finds the five files in getArtifacts.
        const juce::ScopedLock sl (statusLock);
        artifacts = record;
    }

    setStatus (MidiExtractionState::Completed, 1.0f, "MIDI extraction complete - five MIDI files are ready");
}

} // namespace hlc
