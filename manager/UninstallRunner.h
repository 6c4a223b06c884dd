#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <sys/types.h>

namespace hlc::manager
{

// The outcome of one uninstall run, handed to the window by value.
struct UninstallResult
{
    bool success = false;
    juce::String message; // the output's tail when the runner ran, otherwise the reason it did not
};

/*  How the uninstall script is run as administrator: the one place tests replace the privileged runner and
    the owner the script must have.

    macOS asks through osascript's "do shell script … with administrator privileges". On Linux polkit's
    pkexec asks the desktop's authentication agent and then runs "/bin/bash <script>" as root; without an
    agent, or when the user refuses, it prints why and ends with a non-zero status.
*/
struct UninstallSettings
{
    static constexpr const char* macRunner = "/usr/bin/osascript";
    static constexpr const char* linuxRunner = "/usr/bin/pkexec";
    static constexpr const char* scriptName = "uninstall.sh";
    static constexpr int keptCharacters = 1600;

    juce::String runner { linuxRunner };
    uid_t expectedScriptOwner = 0;
};

class UninstallRunner
{
public:
    static constexpr const char* deferredMarker = "FL_DATABASE_CLEANUP_RESULT=DEFERRED";
    static constexpr const char* skippedMarker = "FL_DATABASE_CLEANUP_RESULT=SKIPPED";

    /*  Runs the script through the runner and blocks until both have ended and the output is closed.
        `abandon`, when set from another thread, makes it stop waiting within a fraction of a second: the
        runner is killed if it still can be (an authorisation prompt goes away); a script already running as
        root cannot be signalled, is no longer waited for, and finishes on its own. An abandoned run reports
        failure.

        The runner starts in a session of its own, without the manager's controlling terminal.
    */
    static UninstallResult invoke (const juce::String& scriptPath, const UninstallSettings& settings,
                                   const std::atomic<bool>* abandon = nullptr);

    // The notice of the done form, chosen by the markers in the kept output.
    static juce::String chooseCleanupNotice (const juce::String& keptOutput);
};

/*  One uninstall run on a worker thread of its own, owned by the window. The completion is called on the
    message thread with the result; it is never called once this object is gone. Destroying it while the
    run is in progress abandons the run and waits for the worker.
*/
class UninstallRun : private juce::Thread
{
public:
    using Completion = std::function<void (UninstallResult)>;

    UninstallRun (juce::String scriptPath, UninstallSettings settings, Completion completion);
    ~UninstallRun() override;

private:
    void run() override;

    struct Link
    {
        UninstallRun* owner;
    };

    const juce::String scriptPath;
    const UninstallSettings settings;
    const Completion completion;
    std::atomic<bool> abandon { false };
    // Cleared on the message thread when the run goes away; a completion queued after that finds it empty.
    std::shared_ptr<Link> link;
};

} // namespace hlc::manager
