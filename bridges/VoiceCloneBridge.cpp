/*
 * Runs voice clone jobs, a short system test or a full song, on its own worker thread and reports
 * their state to other threads. startJob checks the inputs and availability, stores the request
 * under statusLock and starts the thread; run copies that request, deletes the results of earlier
 * runs, hands the process to runLoop with parseEngineLine as its line handler, and publishes the
 * artifacts when the runner exits 0 and the new vocals file is large enough. State and progress
 * are atomics, while texts, artifacts and the engine description are read and written under
 * statusLock. cancel may come from any thread: it marks the job Cancelling under the lock, then
 * signals the thread and kills the running process.
 */
#include "bridges/VoiceCloneBridge.h"

namespace hlc
{

namespace
{
// A new vocals file smaller than this counts as not written, and the job then fails even with exit
// code 0.
constexpr int minimumNewVocalsBytes = 4096;

// Five states count as busy; Ready, Unavailable, TestReady, FullCompleted and Failed do not. The
// state is taken as int because the atomic stores it that way.
bool isBusyState (int s) noexcept
{
    const auto value = static_cast<VoiceCloneState> (s);
    return value == VoiceCloneState::TestQueued || value == VoiceCloneState::TestRunning
        || value == VoiceCloneState::FullQueued || value == VoiceCloneState::FullRunning
        || value == VoiceCloneState::Cancelling;
}
} // namespace

VoiceCloneBridge::VoiceCloneBridge() : juce::Thread ("HLC Voice Clone Bridge")
{
    // Discovery runs at construction, so the status is Ready or Unavailable before any job is
    // asked for.
    refreshAvailability();
}

VoiceCloneBridge::~VoiceCloneBridge()
{
    // cancel() first, so the destructor's unbounded wait is for a worker whose process has already
    // been killed.
    cancel();
    // The worker ends soon after the kill (its own waits are bounded); it is never killed mid-run.
    stopThread (-1);
}

bool VoiceCloneBridge::isBusy() const noexcept
{
    return isBusyState (state.load());
}

juce::String VoiceCloneBridge::sanitizeVersion (const juce::String& version)
{
    return VoiceCloneEngineDiscovery::sanitizeVersion (version);
}

juce::String VoiceCloneBridge::makeHeartbeatText (const juce::String& device, int seconds, bool english) const
{
    return VoiceCloneProtocol::makeHeartbeatText (device, seconds, english);
}

juce::String VoiceCloneBridge::buildFailureMessage (int exitCode, const juce::String& output) const
{
    return VoiceCloneProtocol::buildFailureMessage (exitCode, output);
}

//==============================================================================
bool VoiceCloneBridge::discoverBackend (juce::String& error)
{
    VoiceCloneEngine found;
    // Discovery works into a local copy so the disk checks run outside the lock; only the
    // assignment is locked.
    const auto ok = VoiceCloneEngineDiscovery::discover (VoiceCloneEngineDiscovery::resolveEngineRoot(), found, error);

    const juce::ScopedLock sl (statusLock);
    engine = found;
    return ok;
}

void VoiceCloneBridge::refreshAvailability()
{
    // Skipped while busy, because the Ready or Unavailable status set below would overwrite the
    // running job's state.
    if (isBusy())
        return;

    juce::String error;
    const auto ok = discoverBackend (error);
    available.store (ok);

    {
        const juce::ScopedLock sl (statusLock);
        backendDescription = ok ? VoiceCloneEngineDiscovery::describe (engine)
                                : juce::String ("Voice Clone backend unavailable");
    }

    if (ok)
        setStatus (VoiceCloneState::Ready, 0.0f, "Voice Clone ready - choose a target voice reference");
    else
        setStatus (VoiceCloneState::Unavailable, 0.0f, error);
}

//==============================================================================
bool VoiceCloneBridge::startSystemTest (const juce::File& projectDirectory, const juce::File& performance,
                                        const juce::File& referenceFile, bool english, bool autoOctave,
                                        int semitoneShift, juce::String& error)
{
    return startJob (JobMode::SystemTest, projectDirectory, performance, referenceFile, english, autoOctave,
                     semitoneShift, error);
}

bool VoiceCloneBridge::startFullSong (const juce::File& projectDirectory, const juce::File& performance,
                                      const juce::File& referenceFile, bool english, bool autoOctave,
                                      int semitoneShift, juce::String& error)
{
    return startJob (JobMode::FullSong, projectDirectory, performance, referenceFile, english, autoOctave,
                     semitoneShift, error);
}

bool VoiceCloneBridge::startJob (JobMode mode, const juce::File& projectDirectory, const juce::File& performance,
                                 const juce::File& referenceFile, bool english, bool autoOctave, int semitoneShift,
                                 juce::String& error)
{
    if (isBusy())
    {
        error = "A Voice Clone job is already running.";
        return false;
    }

    if (! projectDirectory.isDirectory() || ! performance.existsAsFile()
        || ! referenceFile.existsAsFile())
    {
        error = "Voice Clone source, target reference or project folder is missing.";
        return false;
    }

    // Availability is rechecked once by running discovery again; if it still fails, the discovery
    // sentence is returned.
    if (! available.load())
    {
        refreshAvailability();

        if (! available.load())
        {
            error = getStatusText();
            return false;
        }
    }

    // The previous worker may still be returning from run() after its last state change; a thread that
    // is still running would not be started again.
    waitForThreadToExit (-1);

    const auto systemTest = mode == JobMode::SystemTest;

    {
        const juce::ScopedLock sl (statusLock);
        jobMode = mode;
        projectFolder = projectDirectory;
        performanceSource = performance;
        reference = referenceFile;
        jobEnglish = english;
        displayEnglish.store (english);
        automaticRegister = autoOctave;
        // The requested shift is clamped here, so the worker only ever reads a clamped value.
        requestedSemitoneShift = VoiceCloneProtocol::clampShift (semitoneShift);
        detectedGpuName.clear();

        if (systemTest)
        {
            // System tests reset the register readings to the same values clearArtifacts uses, so
            // readings from a previous run are not shown.
            appliedSemitoneShift.store (999);
            registerDeltaSemitones.store (0.0);
        }

        // Artifacts are kept when the reference is the same file, so an earlier test's results
        // stay alongside a full run; another reference clears them all.
        if (artifacts.targetReference != referenceFile)
        {
            artifacts = {};
            artifacts.targetReference = referenceFile;
        }

        // The log file is chosen by mode, so a test and a full run of the same project write
        // different logs.
        artifacts.logFile = VoiceCloneProtocol::filesFor (projectDirectory, systemTest).log;
    }

    // Reset so getSecondsSinceLastOutput counts from this queueing and not from the previous job's
    // last line.
    lastOutputTime.store (juce::Time::currentTimeMillis());

    if (systemTest)
        setStatus (VoiceCloneState::TestQueued, 0.0f, "Voice Clone system test queued");
    else
        setStatus (VoiceCloneState::FullQueued, 0.0f, "Full-song Voice Clone queued");

    if (! startThread (juce::Thread::Priority::normal))
    {
        // A thread that fails to start leaves the job Failed rather than queued forever.
        setStatus (VoiceCloneState::Failed, 0.0f, "Voice Clone worker thread could not be started.");
        error = getStatusText();
        return false;
    }

    error.clear();
    return true;
}

void VoiceCloneBridge::cancel()
{
    {
        // Checked and changed under the status lock, like every final state of the worker, so a job that
        // ends at this moment is never left looking busy.
        const juce::ScopedLock sl (statusLock);

        if (! isBusy())
            return;

        state.store (static_cast<int> (VoiceCloneState::Cancelling));
        // The current progress is kept, only clamped, so the bar does not jump when cancelling.
        progress.store (juce::jlimit (0.0f, 1.0f, progress.load()));
        // Clearing the heartbeat flag stops setDisplayLanguage from replacing the cancelling text
        // with a heartbeat text.
        heartbeatStatus = false;
        statusText = "Cancelling Voice Clone...";
    }

    // The exit flag is set before the kill so the worker sees a cancelled run once its process
    // ends.
    signalThreadShouldExit();
    runLoop.killRunningProcess();
}

void VoiceCloneBridge::setDisplayLanguage (bool english)
{
    displayEnglish.store (english);

    const juce::ScopedLock sl (statusLock);

    // A heartbeat text is rebuilt in the new language; any other busy text becomes the generic
    // processing text only when the language differs from the job's; idle texts stay as they are.
    if (heartbeatStatus)
        statusText = makeHeartbeatText (heartbeatDevice, heartbeatSeconds, english);
    else if (isBusy() && english != jobEnglish)
        statusText = VoiceCloneProtocol::processingText (english);
}

void VoiceCloneBridge::clearArtifacts()
{
    if (isBusy())
        return;

    const juce::ScopedLock sl (statusLock);
    // Everything is cleared, including the log file and target reference, so the next startJob
    // starts with fresh artifacts.
    artifacts = {};
    appliedSemitoneShift.store (999);
    registerDeltaSemitones.store (0.0);
}

//==============================================================================
juce::String VoiceCloneBridge::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

juce::String VoiceCloneBridge::getBackendDescription() const
{
    const juce::ScopedLock sl (statusLock);
    return backendDescription;
}

juce::String VoiceCloneBridge::getDetectedGpuName() const
{
    const juce::ScopedLock sl (statusLock);
    return detectedGpuName;
}

VoiceCloneArtifacts VoiceCloneBridge::getArtifacts() const
{
    const juce::ScopedLock sl (statusLock);
    return artifacts;
}

double VoiceCloneBridge::getSecondsSinceLastOutput() const
{
    const auto last = lastOutputTime.load();

    // Idle or never set gives 0; the jmax below keeps a clock that moved backwards from giving a
    // negative value.
    if (! isBusy() || last <= 0)
        return 0.0;

    return juce::jmax (0.0, static_cast<double> (juce::Time::currentTimeMillis() - last) / 1000.0);
}

//==============================================================================
void VoiceCloneBridge::setStatus (VoiceCloneState newState, float newProgress, const juce::String& text)
{
    // The state changes inside the lock so that cancel() sees either the old busy state or the new one
    // together with its text.
    const juce::ScopedLock sl (statusLock);
    state.store (static_cast<int> (newState));
    progress.store (juce::jlimit (0.0f, 1.0f, newProgress));
    heartbeatStatus = false;
    statusText = text;
}

void VoiceCloneBridge::setHeartbeatStatus (VoiceCloneState runningState, const juce::String& device, int seconds)
{
    const auto current = progress.load();
    state.store (static_cast<int> (runningState));
    // Each heartbeat creeps progress up by 0.002 up to 0.795 and never lowers it: 0.5 becomes
    // 0.502, 0.794 becomes 0.795, and 0.9 stays 0.9.
    progress.store (juce::jmax (current, juce::jmin (current + 0.002f, 0.795f)));

    const juce::ScopedLock sl (statusLock);
    heartbeatStatus = true;
    heartbeatDevice = device;
    heartbeatSeconds = seconds;
    // Read under the lock: setDisplayLanguage stores the flag before it takes the lock, so either it
    // re-words this text or this text already uses the new language.
    statusText = makeHeartbeatText (device, seconds, displayEnglish.load());
}

void VoiceCloneBridge::parseEngineLine (const juce::String& line)
{
    // Runs on the worker for each output line; the job's own language is passed along with the
    // display language.
    const auto effect = VoiceCloneProtocol::interpretLine (line, progress.load(), displayEnglish.load(),
                                                           runningJob.english);

    if (effect.kind == VoiceCloneLineEffect::Kind::Ignored)
        return;

    // Register readings are stored as soon as a line reports them, apart from the status update.
    if (effect.hasRegister)
    {
        appliedSemitoneShift.store (effect.appliedSemitoneShift);
        registerDeltaSemitones.store (effect.registerDeltaSemitones);
    }

    if (effect.gpuName.isNotEmpty() || effect.cudaHeartbeat)
    {
        const juce::ScopedLock sl (statusLock);

        // A named GPU always wins; a heartbeat without a name fills in a generic name only when
        // none is known yet.
        if (effect.gpuName.isNotEmpty())
            detectedGpuName = effect.gpuName;
        else if (detectedGpuName.isEmpty())
            detectedGpuName = "NVIDIA GPU";
    }

    if (effect.kind == VoiceCloneLineEffect::Kind::Heartbeat)
    {
        setHeartbeatStatus (runningJob.runningState, effect.heartbeatDevice, effect.heartbeatSeconds);
        return;
    }

    // A negative progress in the effect means "unchanged", so the current value is kept while the
    // status text changes.
    setStatus (runningJob.runningState, effect.progress >= 0.0f ? effect.progress : progress.load(), effect.status);
}

//==============================================================================
bool VoiceCloneBridge::removeEarlierResults (const VoiceCloneJobFiles& files, const juce::File& performance,
                                             const juce::File& referenceFile)
{
    // The stems folder outlives a job: a run that ends well without writing its files must not publish
    // what an earlier run (perhaps with another reference voice) left there. The resume file stays; it
    // belongs to the runner.
    bool removed = true;

    // Only these four outputs are removed; an empty File, the performance or the reference is
    // skipped even when a path coincides.
    for (const auto& file : { files.newVocals, files.performanceSource, files.manifest, files.rawOutput })
    {
        if (file == juce::File() || file == performance || file == referenceFile)
            continue; // never delete what the user handed in

        if (file.exists() && ! file.deleteFile())
            removed = false;
    }

    const juce::ScopedLock sl (statusLock);

    // Only the artifacts of the running mode are cleared, so a full run does not hide the last
    // test's files.
    if (runningJob.mode == JobMode::SystemTest)
    {
        artifacts.systemTestVocals = juce::File();
        artifacts.systemTestRawSeedVc = juce::File();
        artifacts.systemTestSource = juce::File();
        artifacts.systemTestManifest = juce::File();
    }
    else
    {
        artifacts.fullVocals = juce::File();
        artifacts.fullAlignedPerformance = juce::File();
        artifacts.fullManifest = juce::File();
    }

    // False when any deletion failed or the new vocals still exist; run then fails before starting
    // the process.
    return removed && ! files.newVocals.exists();
}

void VoiceCloneBridge::publishResults (const VoiceCloneJobFiles& files, const juce::File& referenceFile)
{
    // Earlier files were removed before the start, so a side file that exists now was written by this run;
    // one the runner did not write is published as "not available".
    auto ifWritten = [] (const juce::File& file) { return file.existsAsFile() ? file : juce::File(); };

    const juce::ScopedLock sl (statusLock);
    artifacts.targetReference = referenceFile;

    if (runningJob.mode == JobMode::SystemTest)
    {
        // The new vocals are published without a check because run() already required them to be
        // at least minimumNewVocalsBytes.
        artifacts.systemTestVocals = files.newVocals;
        artifacts.systemTestRawSeedVc = ifWritten (files.rawOutput);
        artifacts.systemTestSource = ifWritten (files.performanceSource);
        artifacts.systemTestManifest = ifWritten (files.manifest);
    }
    else
    {
        artifacts.fullVocals = files.newVocals;
        artifacts.fullAlignedPerformance = ifWritten (files.performanceSource);
        artifacts.fullManifest = ifWritten (files.manifest);
    }
}

void VoiceCloneBridge::run()
{
    VoiceCloneJobRequest request;
    juce::File project, logFile;

    {
        // Every input is copied under the lock in one go, so a later startJob or clearArtifacts
        // cannot change what this run uses.
        const juce::ScopedLock sl (statusLock);
        runningJob.mode = jobMode;
        runningJob.english = jobEnglish;
        project = projectFolder;
        request.interpreter = engine.mainInterpreter;
        request.runner = engine.runner;
        request.engineRoot = engine.engineRoot;
        request.performanceSource = performanceSource;
        request.reference = reference;
        request.automaticRegister = automaticRegister;
        request.semitoneShift = requestedSemitoneShift;
        request.english = jobEnglish;
        logFile = artifacts.logFile;
    }

    const auto systemTest = runningJob.mode == JobMode::SystemTest;
    // runningJob is written only here; parseEngineLine, removeEarlierResults and publishResults
    // read it during the run.
    runningJob.runningState = systemTest ? VoiceCloneState::TestRunning : VoiceCloneState::FullRunning;

    // Inputs are rechecked here because files can disappear between startJob and the worker
    // starting.
    if (runningJob.mode == JobMode::None || ! project.isDirectory() || ! request.performanceSource.existsAsFile()
        || ! request.reference.existsAsFile())
    {
        setStatus (VoiceCloneState::Failed, 0.0f, "Voice Clone job is incomplete before launch.");
        return;
    }

    // The stems folder is created before the job's files are named and old results are removed.
    project.getChildFile ("stems").createDirectory();

    request.systemTest = systemTest;
    request.files = VoiceCloneProtocol::filesFor (project, systemTest);

    if (! removeEarlierResults (request.files, request.performanceSource, request.reference))
    {
        setStatus (VoiceCloneState::Failed, 0.0f, "Voice Clone job is incomplete before launch.");
        return;
    }

    EngineRunSettings settings;
    settings.arguments = VoiceCloneProtocol::buildArguments (request);
    settings.lineHandler = [this] (const juce::String& line) { parseEngineLine (line); };
    settings.onStarting = [this, systemTest]
    {
        setStatus (runningJob.runningState, 0.02f,
                   systemTest ? "Preparing 12-second Voice Clone system test..." : "Preparing full-song Voice Clone...");
    };
    settings.lastOutputTime = &lastOutputTime;
    settings.touchOutputTimeDuringDrain = false;
    settings.logFile = logFile;
    // Runs with the process lock held: the one place where both locks are taken, in this order.
    settings.onStartFailedUnderProcessLock = [this]
    { setStatus (VoiceCloneState::Failed, 0.0f, "Voice Clone process could not be started."); };

    // Blocks until the process has ended or was cancelled, calling lineHandler for each output
    // line on the way.
    const auto result = runLoop.run (*this, settings);

    // When no process started, the status is left as the run loop's callbacks set it.
    if (! result.started)
        return;

    if (result.cancelled)
    {
        // After cancelling, the job goes back to Ready or Unavailable from the last known
        // availability; no results are published.
        setStatus (available.load() ? VoiceCloneState::Ready : VoiceCloneState::Unavailable, 0.0f,
                   "Voice Clone cancelled");
        return;
    }

    // A missing file has size 0, so exit 0 without new vocals falls through to the failure
    // message.
    if (result.exitCode == 0 && request.files.newVocals.getSize() >= minimumNewVocalsBytes)
    {
        publishResults (request.files, request.reference);

        if (systemTest)
            setStatus (VoiceCloneState::TestReady, 1.0f,
                       "12-second Voice Clone test ready - listen before approving the full song");
        else
            setStatus (VoiceCloneState::FullCompleted, 1.0f, "Voice Clone complete - new vocals are ready");

        return;
    }

    // Failure keeps the current progress so the bar shows how far the job got.
    setStatus (VoiceCloneState::Failed, progress.load(), buildFailureMessage (result.exitCode, result.output));
}

} // namespace hlc
