#pragma once

#include "update/HttpsGetRequest.h"

#include <juce_core/juce_core.h>

namespace hlc
{

struct PluginUpdateState
{
    bool checked = false;
    bool checking = false;
    bool pluginUpdateAvailable = false;
    bool engineUpdateAvailable = false;
    bool important = false;
    juce::String currentVersion { HLC_VERSION };
    juce::String latestPluginVersion;
    juce::String latestEngineVersion;
    juce::String latestVocalRuntime;
    juce::String downloadUrl;
    juce::String releaseNotesUrl;
    juce::String statusText { "Update check pending" };
    juce::String errorText;
};

/*  Asks the vendor's update endpoint, on a low-priority thread of its own, whether a newer plug-in or AI
    engine has been published, and remembers the outcome per user in a small JSON state file. It never
    downloads or runs anything: the user's browser gets the published installer page.

    The message thread only ever copies the published state; the network request and every file access
    happen on the checker's thread without the lock held.
*/
class PluginUpdateChecker : private juce::Thread
{
public:
    static constexpr const char* installedPluginVersion = HLC_VERSION;
    static constexpr const char* productIdentifier = "vst";
    static constexpr const char* platformIdentifier = "macos";
    static constexpr int connectionTimeoutMs = 6000;
    static constexpr juce::int64 recentSuccessMs = 86400000;
    static constexpr juce::int64 recentAttemptMs = 3599999;

    // The host (optionally with ":port") that serves the manifest; the build's setting unless given.
    explicit PluginUpdateChecker (const juce::String& updateHost = defaultUpdateHost());
    ~PluginUpdateChecker() override;

    // Starts a check unless one is running. Runs on the message thread.
    void requestCheck (bool manual, const juce::String& engineVersion, const juce::String& vocalRuntimeVersion);

    PluginUpdateState getState() const;

    // Opens the published installer page in the browser; false with a sentence in `error` otherwise.
    bool openDownload (juce::String& error);

    // Whether a request with this mode would reach the endpoint (an automatic one may answer from the cache).
    bool isCheckDue (bool manual) const;

    // True when `candidate` is a newer version than `current`; blank texts are never newer nor older.
    static bool isNewerVersion (const juce::String& current, const juce::String& candidate);

    static juce::String defaultUpdateHost();
    juce::String getManifestAddress() const;

private:
    void run() override;

    void setFailure (const juce::String& error);

    juce::File getStateFile() const;
    void loadPersistentTimes (juce::int64& lastAttemptMs, juce::int64& lastSuccessMs) const;
    void savePersistentTimes (juce::int64 lastAttemptMs, juce::int64 lastSuccessMs) const;
    bool restoreCachedResult (const juce::String& engineVersion, const juce::String& vocalRuntimeVersion);
    void saveCachedResult (const PluginUpdateState& state, const juce::String& minimumPluginVersion) const;

    const juce::String updateHost;
    HttpsGetRequest request;

    mutable juce::CriticalSection lock;   // guards everything below
    PluginUpdateState state;
    bool manualRequest = false;
    juce::String installedEngineVersion;
    juce::String installedVocalRuntimeVersion;

    JUCE_DECLARE_NON_COPYABLE (PluginUpdateChecker)
};

} // namespace hlc
