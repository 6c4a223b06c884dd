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

    if (! process.start ({ settings.runner, "/bin/bash", scriptPath }, error))
        return { false, error };

    const auto abandoned = [abandon] { return abandon != nullptr && abandon->load(); };

    // Read to the end before waiting, so a script that writes more than the pipe holds is never stuck.
    std::string output;
    char buffer[4096];

    for (;;)
    {
        if (abandoned())
        {
            process.finish();
            return { false, {} };
        }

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
        {
            process.finish();
            return { false, {} };
        }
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
