/*
 * Runs one vocal extraction at a time on the bridge's own thread. startExtraction checks the song,
 * the engine and a new job folder, records them under statusLock, sets Queued and starts the
 * thread. run works from a snapshot of that record: it writes the bootstrap into the job folder,
 * hands the engine command to the run loop, then logs verdict lines to engine.log and sets a final
 * state. State, progress, availability and the last output time are atomics that anyone may read;
 * texts, discovery results and the artifact record are read and written under statusLock.
 * cancelExtraction moves a busy job to Cancelling and kills the child through the run loop, and
 * the worker then ends the job as cancelled.
 */
#include "bridges/EngineBridge.h"

#include "BinaryData.h"
#include "bridges/EngineOutputText.h"
#include "bridges/JobFolders.h"
#include "bridges/VocalEngineProtocol.h"

namespace hlc
{
namespace
{
// A worker that has published its verdict may still be pruning; a new start waits this long for it.
constexpr int previousWorkerWaitMs = 3000;

// Written into every job folder from the embedded resource and passed to buildArguments together
// with the runner script.
constexpr const char* bootstrapName = "hlc_python_utf8_bootstrap.py";
} // namespace

EngineBridge::EngineBridge() : juce::Thread ("HLC AI Engine Bridge")
{
    // Discovery runs at once, so availability, state and backend description are meaningful before
    // the first job; nothing is busy yet because the state starts as Unavailable.
    refreshAvailability();
}

EngineBridge::~EngineBridge()
{
    // Cancelling first moves a busy job to Cancelling and kills its child, so the worker's run
    // loop stops quickly and stopThread has little to wait for.
    cancelExtraction();
    signalThreadShouldExit();

    // The worker never blocks for long (25 ms polls, a killed process group, a bounded drain), so this
    // returns well within the 5 s the host allows, and the thread is never force-killed.
    stopThread (-1);
}

bool EngineBridge::isBusy() const noexcept
{
    // Cancelling still counts as busy, so no new job can start until the worker has published its
    // verdict.
    const auto s = state.load();
    return s == EngineState::Queued || s == EngineState::Running || s == EngineState::Cancelling;
}

void EngineBridge::setStatus (EngineState newState, float newProgress, const juce::String& text)
{
    // State and text change together under the lock, so a cancel sees either the busy state before the
    // worker's verdict or the verdict itself, never something in between.
    const juce::ScopedLock sl (statusLock);
    state.store (newState);
    // Progress is kept in 0..1; a parsed value of 1.3 is stored as 1.0 and -0.2 as 0.0.
    progress.store (juce::jlimit (0.0f, 1.0f, newProgress));
    statusText = text;
}

bool EngineBridge::discoverBackend (juce::String& error)
{
    // Discovery works on a copy outside the lock, so slow file checks never hold statusLock while
    // getters on the message thread wait.
    VocalEngineDiscovery found;

    {
        const juce::ScopedLock sl (statusLock);
        found = discovered; // the manifest values survive a discovery that stops before the manifest
    }

    const bool available = found.discover (error);

    const juce::ScopedLock sl (statusLock);
    discovered = found;
    return available;
}

void EngineBridge::refreshAvailability()
{
    // A busy job keeps its state and discovery record; a refresh during a job would otherwise
    // overwrite Running with Ready or Unavailable.
    if (isBusy())
        return;

    juce::String error;
    const bool available = discoverBackend (error);
    engineAvailable.store (available);

    {
        const juce::ScopedLock sl (statusLock);

        // An empty engine version is shown as "unknown"; the other fields are shown as found.
        if (available)
            backendDescription = "macOS plugin engine "
                               + (discovered.engineVersion.isNotEmpty() ? discovered.engineVersion : juce::String ("unknown"))
                               + " | vocal runtime " + discovered.vocalRuntimeVersion
                               + " | model " + discovered.modelName
                               + " | external process | hlc.plugin-engine/1";
        else
            backendDescription = "No compatible external engine found";
    }

    // On failure the status text becomes the discovery error, which startExtraction hands back to
    // its caller.
    if (available)
        setStatus (EngineState::Ready, 0.0f, "AI engine ready - load/drop a song; analysis starts automatically");
    else
        setStatus (EngineState::Unavailable, 0.0f, error);
}

juce::File EngineBridge::makeJobDirectory() const
{
    return JobFolders::createJobFolder();
}

bool EngineBridge::startExtraction (const juce::File& song, juce::String& error)
{
    if (isBusy())
    {
        error = "An extraction job is already running.";
        return false;
    }

    // Files under 4096 bytes are refused, the same threshold the worker applies to each stem.
    if (! song.existsAsFile() || song.getSize() < 4096)
    {
        error = "The source audio file is missing or too small.";
        return false;
    }

    if (! engineAvailable.load())
    {
        // One rediscovery attempt when the engine was unavailable; refreshAvailability sets the
        // status text that becomes the error.
        refreshAvailability();

        if (! engineAvailable.load())
        {
            error = getStatusText();
            return false;
        }
    }

    const auto jobFolder = makeJobDirectory();

    if (! jobFolder.isDirectory())
    {
        error = "The extraction job folder could not be created.";
        return false;
    }

    {
        // The record is reset so stem paths from the previous job never survive; run reads these
        // fields under the same lock.
        const juce::ScopedLock sl (statusLock);
        sourceFile = song;
        artifacts = {};
        artifacts.jobDirectory = jobFolder;
        artifacts.engineLogFile = jobFolder.getChildFile ("engine.log");
    }

    // The stall timer starts at queueing, not at the last output of the previous job.
    lastOutputTime.store (juce::Time::currentTimeMillis());
    // Queued is set before the thread starts, so isBusy already refuses a second start and a
    // cancel is already possible.
    setStatus (EngineState::Queued, 0.0f, "Extraction queued");

    // The previous job's worker has already published its verdict but may still be in its last lines.
    if (isThreadRunning())
        waitForThreadToExit (previousWorkerWaitMs);

    if (! startThread (juce::Thread::Priority::normal))
    {
        // With no worker the job never leaves Queued otherwise, so Failed is set here to make the
        // bridge accept later jobs.
        setStatus (EngineState::Failed, 0.0f, "The engine worker thread could not be started.");
        error = getStatusText();
        return false;
    }

    error.clear();
    return true;
}

void EngineBridge::cancelExtraction()
{
    {
        // Checked and changed in one step: a verdict published between the two would otherwise be replaced
        // by Cancelling, which no worker ever ends, and the bridge would refuse every later job.
        const juce::ScopedLock sl (statusLock);

        if (! isBusy())
            return;

        // State and text are written directly instead of through setStatus, which would take
        // statusLock a second time and would reset the progress.
        state.store (EngineState::Cancelling);
        statusText = "Cancelling extraction...";
    }

    // The exit flag makes the run loop stop and report the job as cancelled; the kill ends the
    // child now rather than at the loop's next poll.
    signalThreadShouldExit();
    processRunner.killRunningProcess();
}

void EngineBridge::clearArtifacts()
{
    // The worker writes the stem paths at the end of a job, so clearing is refused while one is
    // busy.
    if (isBusy())
        return;

    const juce::ScopedLock sl (statusLock);
    artifacts = {};
}

ExtractionArtifacts EngineBridge::getArtifacts() const
{
    const juce::ScopedLock sl (statusLock);
    return artifacts;
}

juce::String EngineBridge::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

juce::String EngineBridge::getBackendDescription() const
{
    const juce::ScopedLock sl (statusLock);
    return backendDescription;
}

juce::String EngineBridge::getEngineRootPath() const
{
    const juce::ScopedLock sl (statusLock);
    return discovered.engineRoot.getFullPathName();
}

juce::String EngineBridge::getEngineVersion() const
{
    const juce::ScopedLock sl (statusLock);
    return discovered.engineVersion;
}

juce::String EngineBridge::getVocalRuntimeVersion() const
{
    const juce::ScopedLock sl (statusLock);
    return discovered.vocalRuntimeVersion;
}

double EngineBridge::getSecondsSinceLastEngineOutput() const
{
    // Idle bridges report 0, as do jobs whose timestamp was never set.
    if (! isBusy())
        return 0.0;

    const auto last = lastOutputTime.load();

    if (last <= 0)
        return 0.0;

    // The result is clamped at 0 in case the wall clock moved backwards.
    return juce::jmax (0.0, (double) (juce::Time::currentTimeMillis() - last) / 1000.0);
}

void EngineBridge::parseEngineLine (const juce::String& line)
{
    VocalEngineProtocol::Progress parsed;

    // Lines that are not progress lines change no state here; the run loop still keeps them in the
    // output and the log.
    if (VocalEngineProtocol::parseProgressLine (line, parsed))
        setStatus (EngineState::Running, parsed.progress, parsed.status);
}

void EngineBridge::finishFailed (const juce::String& text)
{
    // The progress reached is kept but capped below full; a job that failed at 1.0 shows 0.99.
    setStatus (EngineState::Failed, juce::jmin (progress.load(), 0.99f), text);
}

void EngineBridge::run()
{
    // Snapshot under the lock so the job is not affected by later changes made on the message
    // thread.
    juce::File song;
    ExtractionArtifacts record;
    VocalEngineDiscovery engine;

    {
        const juce::ScopedLock sl (statusLock);
        song = sourceFile;
        record = artifacts;
        engine = discovered;
    }

    const auto jobFolder = record.jobDirectory;

    // Catches a source or job folder removed between startExtraction and the worker's start.
    if (! song.existsAsFile() || ! jobFolder.isDirectory())
    {
        setStatus (EngineState::Failed, 0.0f, "Extraction job is incomplete before launch.");
        return;
    }

    const auto bootstrap = jobFolder.getChildFile (bootstrapName);

    if (! bootstrap.replaceWithData (HlcBridgeResources::hlc_python_utf8_bootstrap_py,
                                     (size_t) HlcBridgeResources::hlc_python_utf8_bootstrap_pySize))
    {
        setStatus (EngineState::Failed, 0.0f, "The UTF-8 engine bootstrap could not be written.");
        JobFolders::pruneOldJobFolders (jobFolder);
        return;
    }

    // The runner is recognised by its file name, and this only changes the starting text.
    const bool scnet = engine.runnerScript.getFileName() == VocalEngineDiscovery::scnetRunnerName;

    EngineRunSettings settings;
    // HLC_SCNET_DEVICE is passed through as read, empty when unset.
    settings.arguments = VocalEngineProtocol::buildArguments (
        engine.pythonExecutable, bootstrap, engine.runnerScript, song, jobFolder, engine.engineRoot,
        juce::SystemStats::getEnvironmentVariable ("HLC_SCNET_DEVICE", {}));
    // Called on the worker thread for each complete output line, as it arrives.
    settings.lineHandler = [this] (const juce::String& line) { parseEngineLine (line); };
    settings.onStarting = [this, scnet]
    {
        setStatus (EngineState::Running, 0.01f,
                   scnet ? "Starting external SCNet engine..." : "Starting external RoFormer engine...");
    };
    // The run loop updates the shared timestamp on output, including output read while draining,
    // so getSecondsSinceLastEngineOutput follows the child.
    settings.lastOutputTime = &lastOutputTime;
    settings.touchOutputTimeDuringDrain = true;
    settings.logFile = record.engineLogFile;

    // Blocks until the child has ended and its output is drained; the thread is passed so the loop
    // can see an exit request.
    const auto result = processRunner.run (*this, settings);

    if (! result.started)
    {
        setStatus (EngineState::Failed, 0.0f, "The external AI engine process could not be started.");
        JobFolders::pruneOldJobFolders (jobFolder);
        return;
    }

    const auto& log = record.engineLogFile;

    // A cancel outranks the exit code: no stems are published and the bridge returns to Ready, or
    // Unavailable if discovery failed meanwhile.
    if (result.cancelled)
    {
        EngineOutputText::appendVerdictLine (log, "ENGINE_COMPLETION|CANCELLED");
        setStatus (engineAvailable.load() ? EngineState::Ready : EngineState::Unavailable, 0.0f, "Extraction cancelled");
        JobFolders::pruneOldJobFolders (jobFolder);
        return;
    }

    const auto stems = jobFolder.getChildFile ("stems");
    const auto vocals = stems.getChildFile ("vocals_ai_final.wav");
    const auto instrumental = stems.getChildFile ("instrumental.wav");
    // A missing stem counts as 0 bytes, so it fails the 4096-byte check below.
    const auto vocalsBytes = vocals.existsAsFile() ? vocals.getSize() : (juce::int64) 0;
    const auto instrumentalBytes = instrumental.existsAsFile() ? instrumental.getSize() : (juce::int64) 0;

    // The raw outcome is logged before it is judged, so engine.log holds it even when validation
    // fails.
    EngineOutputText::appendVerdictLine (log, "ENGINE_COMPLETION|exit_code=" + juce::String (result.exitCode)
                                                  + "|vocals_bytes=" + juce::String (vocalsBytes)
                                                  + "|instrumental_bytes=" + juce::String (instrumentalBytes)
                                                  + "|source=" + song.getFullPathName()
                                                  + "|runner=" + engine.runnerScript.getFullPathName());

    juce::String failure;

    // A non-zero exit gets a message built from the engine's last meaningful output lines; a zero
    // exit still needs both stems at 4096 bytes or more.
    if (result.exitCode != 0)
        failure = EngineOutputText::buildFailureMessage (result.exitCode, result.output, VocalEngineProtocol::failureRules());
    else if (vocalsBytes < 4096 || instrumentalBytes < 4096)
        failure = "Engine exited successfully but the required stem files are missing or too small.";

    if (failure.isEmpty())
    {
        juce::String reason, passLine;

        // The stems must also match the source's timeline; passLine and reason describe the
        // check's result for the log.
        if (VocalEngineProtocol::validateStemTimelineContract (song, vocals, instrumental, reason, passLine))
        {
            EngineOutputText::appendVerdictLine (log, passLine);

            {
                // Paths are published before Completed is set, so a reader that sees Completed
                // finds them in getArtifacts.
                const juce::ScopedLock sl (statusLock);
                artifacts.vocalsFile = vocals;
                artifacts.instrumentalFile = instrumental;
            }

            EngineOutputText::appendVerdictLine (log, "ENGINE_COMPLETION|PASS|artifacts_published");
            setStatus (EngineState::Completed, 1.0f, "Extraction complete - vocals and instrumental are ready");
        }
        else
        {
            EngineOutputText::appendVerdictLine (log, "STEM_TIMELINE|FAIL|" + reason);
            finishFailed (reason);
        }

        // Pruning follows the verdict, with this job's folder passed in.
        JobFolders::pruneOldJobFolders (jobFolder);
        return;
    }

    EngineOutputText::appendVerdictLine (log, "ENGINE_COMPLETION|FAIL|" + failure);
    finishFailed (failure);
    JobFolders::pruneOldJobFolders (jobFolder);
}

} // namespace hlc
