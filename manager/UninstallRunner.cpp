#include "manager/UninstallRunner.h"

#include "manager/ManagerTexts.h"
#include "manager/OutputTail.h"
#include "manager/ScriptOwnerCheck.h"
#include "platform/SpawnedProcess.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace hlc::manager
{
namespace
{
// How long an abandoned runner may take to die from our signal. A prompt still waiting for the password
// dies at once; a script that already runs as administrator cannot be signalled by us and never would.
constexpr int abandonGraceMs = 300;

// Ends an abandoned run. The script, once it runs as administrator, is left to finish on its own: waiting
// for it would hold up the closing window for as long as it takes.
UninstallResult giveUp (SpawnedProcess& process)
{
    process.kill();

    if (process.waitForExit (abandonGraceMs))
        process.finish();
    else
        process.release();

    return { false, {} };
}
} // namespace

UninstallResult UninstallRunner::invoke (const juce::String& scriptPath, const UninstallSettings& settings,
                                         const std::atomic<bool>* abandon)
{
    if (! isTrustedScript (scriptPath, settings.expectedScriptOwner))
        return { false, texts::scriptMissing };

    // The process layer reports a program that cannot be executed as a run that ended with 126 or 127 and
    // no output; the user gets the system's reason instead.
    if (::access (settings.runner.toRawUTF8(), X_OK) != 0)
        return { false, settings.runner + ": " + juce::String::fromUTF8 (std::strerror (errno)) };

    SpawnedProcess process;
    juce::String error;

    // Without a graphical agent pkexec asks on the controlling terminal of a manager started from one; from
    // the background group it would be stopped the moment it touches that terminal, and the run would never
    // end. In a session of its own it has no terminal and ends with its own message instead.
    if (! process.start ({ settings.runner, "/bin/bash", scriptPath }, error, SpawnAttributes::Grouping::ownSession))
        return { false, error };

    const auto abandoned = [abandon] { return abandon != nullptr && abandon->load(); };

    // Read to the end before waiting, so a script that writes more than the pipe holds is never stuck.
    std::string output;
    char buffer[4096];

    for (;;)
    {
        if (abandoned())
            return giveUp (process);

        int bytesRead = 0;
        const auto status = process.read (buffer, (int) sizeof (buffer), 100, bytesRead);

        if (status == SpawnedProcess::ReadStatus::data)
            output.append (buffer, (size_t) bytesRead);
        else if (status == SpawnedProcess::ReadStatus::endOfOutput)
            break;
    }

    while (! process.waitForExit (100))
    {
        if (abandoned())
            return giveUp (process);
    }

    // A death by signal comes back as 128 + the signal: a failure like any other non-zero status.
    const int exitCode = process.finish();
    return { exitCode == 0, keepOutputTail (output, UninstallSettings::keptCharacters) };
}

juce::String UninstallRunner::chooseCleanupNotice (const juce::String& keptOutput)
{
    if (keptOutput.contains (deferredMarker))
        return texts::noticeDeferred;

    if (keptOutput.contains (skippedMarker))
        return texts::noticeSkipped;

    return texts::noticeCleaned;
}

UninstallRun::UninstallRun (juce::String path, UninstallSettings runSettings, Completion onCompletion)
    : juce::Thread ("HLC uninstall"),
      scriptPath (std::move (path)),
      settings (std::move (runSettings)),
      completion (std::move (onCompletion)),
      link (std::make_shared<Link> (Link { this }))
{
    startThread();
}

UninstallRun::~UninstallRun()
{
    link->owner = nullptr;
    abandon = true;
    stopThread (-1);
}

void UninstallRun::run()
{
    auto result = UninstallRunner::invoke (scriptPath, settings, &abandon);

    if (abandon)
        return;

    // The link is only read and cleared on the message thread, so a run destroyed before this message is
    // delivered is never touched.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<Link> (link), result = std::move (result)]
    {
        if (auto l = weak.lock())
        {
            if (l->owner != nullptr)
            {
                // The completion may destroy the run, and with it the stored function: call a copy.
                const auto call = l->owner->completion;
                call (result);
            }
        }
    });
}

} // namespace hlc::manager
