#include "update/PluginUpdateChecker.h"

#include "platform/DesktopLauncher.h"

#include <climits>
#include <functional>
#include <limits>

#ifndef HLC_UPDATE_HOST
 #define HLC_UPDATE_HOST "updates.halcyra.invalid"
#endif

namespace hlc
{
namespace
{
constexpr const char* stateFileName = "update_state_macos.json";
constexpr const char* failureStatus = "Update server unavailable - plug-in remains fully usable";

// Deeper JSON (a manifest or the state file) is refused unparsed; a real manifest is two levels deep.
constexpr int maximumJsonDepth = 64;

// Parts of a version text; a part too large for an int counts as the largest int, so a huge version
// compares as huge instead of wrapping round to a negative one.
juce::Array<int> versionParts (const juce::String& version)
{
    auto text = version.trim();

    while (text.isNotEmpty() && ! juce::CharacterFunctions::isDigit (text[0]))
        text = text.substring (1);

    juce::Array<int> parts;
    juce::String piece;
    const auto takePiece = [&parts] (const juce::String& p)
    {
        if (p.isEmpty() || ! juce::CharacterFunctions::isDigit (p[0]))
            return false;

        long long value = 0;

        for (int i = 0; i < p.length() && juce::CharacterFunctions::isDigit (p[i]); ++i)
            value = juce::jmin ((long long) INT_MAX, value * 10 + (p[i] - '0'));

        parts.add ((int) value);
        return true;
    };

    for (auto c : text)
    {
        if (c == '.' || c == '-' || c == '_' || c == '+')
        {
            if (! takePiece (piece))
                return parts;

            piece.clear();
        }
        else
        {
            piece += juce::String::charToString (c);
        }
    }

    takePiece (piece);
    return parts;
}

// One property of a JSON object as trimmed text; missing or null gives an empty text.
juce::String propertyString (const juce::var& object, const char* key)
{
    return object.getProperty (juce::Identifier (key), juce::var()).toString().trim();
}

bool beginsWithNonZeroInteger (const juce::String& text)
{
    int i = (text.startsWithChar ('+') || text.startsWithChar ('-')) ? 1 : 0;
    bool anyDigit = false;

    for (; i < text.length() && juce::CharacterFunctions::isDigit (text[i]); ++i)
        if (text[i] != '0')
            anyDigit = true;

    return anyDigit;
}

// "critical": JSON true, a non-zero number, or a text "true"/"yes" or beginning with a non-zero integer.
bool isTrue (const juce::var& value)
{
    if (value.isBool())
        return (bool) value;

    if (value.isInt() || value.isInt64())
        return (juce::int64) value != 0;

    if (value.isDouble())
        return (double) value != 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        return text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes") || beginsWithNonZeroInteger (text);
    }

    return false;
}

// Leading digits of a stored time (number or text); anything unreadable gives 0.
juce::int64 readTime (const juce::var& value)
{
    const auto text = value.toString().trim();
    const bool negative = text.startsWithChar ('-');
    juce::int64 result = 0;

    for (int i = negative ? 1 : 0; i < text.length() && juce::CharacterFunctions::isDigit (text[i]); ++i)
    {
        if (result > (std::numeric_limits<juce::int64>::max() - 9) / 10)
            break;

        result = result * 10 + (text[i] - '0');
    }

    return negative ? -result : result;
}

// A time counts as recent only when it lies in the past: a time ahead of the clock (clock set back, file
// edited) would otherwise keep automatic checks away for good.
bool isWithin (juce::int64 now, juce::int64 then, juce::int64 windowMs, bool inclusive)
{
    if (then <= 0 || now < then)
        return false;

    return inclusive ? (now - then <= windowMs) : (now - then < windowMs);
}

// juce::JSON::parse recurses once per level of nesting without a limit, so a body of a few hundred thousand
// '[' overflows the thread's stack and ends the host. Brackets are counted the way that parser reads them:
// it also takes single-quoted strings, and a backslash hides the character after it. A body this refuses
// is no manifest anyway; where the parser would stop earlier, counting on can only refuse more.
bool isNestedDeeperThan (const juce::String& text, int maximumDepth)
{
    int depth = 0;
    char quote = 0;

    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        if (quote != 0)
        {
            if (*c == '\\')
            {
                if (*++c == 0)
                    break;
            }
            else if (*c == quote)
            {
                quote = 0;
            }
        }
        else if (*c == '"' || *c == '\'')
        {
            quote = *c;
        }
        else if (*c == '[' || *c == '{')
        {
            if (++depth > maximumDepth)
                return true;
        }
        else if ((*c == ']' || *c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}

juce::var parseJsonOfBoundedDepth (const juce::String& text)
{
    return isNestedDeeperThan (text, maximumJsonDepth) ? juce::var() : juce::JSON::parse (text);
}

juce::var readStateObject (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    auto parsed = parseJsonOfBoundedDepth (file.loadFileAsString());
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}

// Read-modify-write that keeps every key it does not set. The new content goes to a temporary file that is
// renamed over the old one, so another instance or a crash never leaves a torn file behind.
void mergeWrite (const juce::File& file, const std::function<void (juce::DynamicObject&)>& setKeys)
{
    auto object = readStateObject (file);

    if (object.getDynamicObject() == nullptr)
        object = juce::var (new juce::DynamicObject());

    setKeys (*object.getDynamicObject());

    const auto text = juce::JSON::toString (object, true);
    const auto written = file.replaceWithText (text, false, false, "\n");
    juce::ignoreUnused (written);   // the state file is a convenience; a failed write changes nothing else
}

bool isRecentSuccess (juce::int64 now, juce::int64 lastSuccessMs)
{
    return isWithin (now, lastSuccessMs, PluginUpdateChecker::recentSuccessMs, false);
}

bool isRecentAttempt (juce::int64 now, juce::int64 lastAttemptMs)
{
    return isWithin (now, lastAttemptMs, PluginUpdateChecker::recentAttemptMs, true);
}
} // namespace

PluginUpdateChecker::PluginUpdateChecker (const juce::String& host)
    : juce::Thread ("HLC plugin update checker"), updateHost (host)
{
}

PluginUpdateChecker::~PluginUpdateChecker()
{
    // The request is aborted rather than the thread killed: the thread then ends by itself within
    // milliseconds, wherever it was.
    signalThreadShouldExit();
    request.abort();
    stopThread (-1);
}

juce::String PluginUpdateChecker::defaultUpdateHost()
{
    return HLC_UPDATE_HOST;
}

juce::String PluginUpdateChecker::getManifestAddress() const
{
    return "https://" + updateHost + "/vstplugin/update-macos.json" + "?product=" + productIdentifier
         + "&platform=" + platformIdentifier + "&version=" + installedPluginVersion;
}

void PluginUpdateChecker::requestCheck (bool manual, const juce::String& engineVersion, const juce::String& vocalRuntimeVersion)
{
    if (isThreadRunning())
        return;

    {
        const juce::ScopedLock sl (lock);
        manualRequest = manual;
        installedEngineVersion = engineVersion.trim();
        installedVocalRuntimeVersion = vocalRuntimeVersion.trim();
        state.checking = true;
        state.errorText.clear();
        state.statusText = manual ? "Checking for updates..." : "Automatic update check...";
    }

    if (! startThread (juce::Thread::Priority::low))
        setFailure ("Update check could not start.");
}

PluginUpdateState PluginUpdateChecker::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

bool PluginUpdateChecker::openDownload (juce::String& error)
{
    juce::String address;

    {
        const juce::ScopedLock sl (lock);
        address = state.downloadUrl;
    }

    if (address.isEmpty())
    {
        error = "No update download URL is available.";
        return false;
    }

    // The address comes from the server: it goes to the browser as one argument, never through a shell,
    // and only when it is a well-formed https address.
    if (! DesktopLauncher::openWebPage (address))
    {
        error = "The update download could not be opened.";
        return false;
    }

    error.clear();
    return true;
}

bool PluginUpdateChecker::isCheckDue (bool manual) const
{
    if (manual)
        return true;

    juce::int64 lastAttemptMs = 0, lastSuccessMs = 0;
    loadPersistentTimes (lastAttemptMs, lastSuccessMs);
    const auto now = juce::Time::currentTimeMillis();
    return ! (isRecentSuccess (now, lastSuccessMs) || isRecentAttempt (now, lastAttemptMs));
}

bool PluginUpdateChecker::isNewerVersion (const juce::String& current, const juce::String& candidate)
{
    if (current.trim().isEmpty() || candidate.trim().isEmpty())
        return false;

    const auto currentParts = versionParts (current);
    const auto candidateParts = versionParts (candidate);

    for (int i = 0; i < juce::jmax (currentParts.size(), candidateParts.size()); ++i)
    {
        const int a = currentParts[i];     // out of range gives 0
        const int b = candidateParts[i];

        if (a != b)
            return b > a;
    }

    return false;
}

void PluginUpdateChecker::run()
{
    bool manual = false;
    juce::String engineVersion, vocalRuntimeVersion;

    {
        const juce::ScopedLock sl (lock);
        manual = manualRequest;
        engineVersion = installedEngineVersion;
        vocalRuntimeVersion = installedVocalRuntimeVersion;
    }

    if (threadShouldExit())
        return;

    juce::int64 lastAttemptMs = 0, lastSuccessMs = 0;

    if (! manual)
    {
        loadPersistentTimes (lastAttemptMs, lastSuccessMs);
        const auto now = juce::Time::currentTimeMillis();

        if (isRecentSuccess (now, lastSuccessMs) || isRecentAttempt (now, lastAttemptMs))
        {
            if (! restoreCachedResult (engineVersion, vocalRuntimeVersion))
            {
                const juce::ScopedLock sl (lock);
                state.checked = true;
                state.checking = false;
                state.statusText = "Automatic update check already completed recently";
            }

            return;
        }
    }

    loadPersistentTimes (lastAttemptMs, lastSuccessMs);
    const auto attemptTime = juce::Time::currentTimeMillis();
    savePersistentTimes (attemptTime, lastSuccessMs);

    // A name under ".invalid" never resolves (a build without a vendor host has one), so it is not looked up:
    // the check fails as it would for any unreachable server, and no query leaves the machine.
    const auto hostName = updateHost.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const bool neverResolves = hostName == "invalid" || hostName.endsWith (".invalid");
    const auto response = neverResolves ? HttpsGetRequest::Response {}
                                        : request.get (getManifestAddress(), connectionTimeoutMs);

    if (threadShouldExit())
        return;

    if (! response.received || (response.statusCode != 0 && response.statusCode != 200))
    {
        setFailure ("Update HTTP request failed (status " + juce::String (response.statusCode) + ").");
        return;
    }

    const auto manifest = parseJsonOfBoundedDepth (response.body);

    if (threadShouldExit())
        return;

    if (manifest.getDynamicObject() == nullptr)
        return setFailure ("Update manifest is not valid JSON.");

    if (! propertyString (manifest, "product").equalsIgnoreCase (productIdentifier))
        return setFailure ("Update manifest product does not match the VST plug-in.");

    if (! propertyString (manifest, "platform").equalsIgnoreCase (platformIdentifier))
        return setFailure ("Update manifest is not explicitly for macOS.");

    const auto latestPluginVersion = propertyString (manifest, "latestPluginVersion");

    if (latestPluginVersion.isEmpty())
        return setFailure ("Update manifest does not contain latestPluginVersion.");

    const auto minimumPluginVersion = propertyString (manifest, "minimumPluginVersion");
    const auto latestEngineVersion = propertyString (manifest, "latestEngineVersion");
    const auto latestVocalRuntime = propertyString (manifest, "latestVocalRuntime");
    const auto releaseNotesUrl = propertyString (manifest, "releaseNotesUrl");
    const auto downloadUrl = propertyString (manifest, "downloadUrlMac");

    const bool pluginUpdate = isNewerVersion (installedPluginVersion, latestPluginVersion);
    const bool engineUpdate = isNewerVersion (engineVersion, latestEngineVersion)
                           || isNewerVersion (vocalRuntimeVersion, latestVocalRuntime);

    if ((pluginUpdate || engineUpdate) && ! downloadUrl.startsWithIgnoreCase ("https://"))
        return setFailure ("Mac update has no published HTTPS installer URL.");

    const bool important = isTrue (manifest.getProperty ("critical", juce::var()))
                        || isNewerVersion (installedPluginVersion, minimumPluginVersion);

    PluginUpdateState published;

    {
        const juce::ScopedLock sl (lock);
        state.checked = true;
        state.checking = false;
        state.pluginUpdateAvailable = pluginUpdate;
        state.engineUpdateAvailable = engineUpdate;
        state.important = important;
        state.latestPluginVersion = latestPluginVersion;
        state.latestEngineVersion = latestEngineVersion;
        state.latestVocalRuntime = latestVocalRuntime;
        state.downloadUrl = downloadUrl;
        state.releaseNotesUrl = releaseNotesUrl;
        state.errorText.clear();

        if (pluginUpdate || engineUpdate)
            state.statusText = juce::String (important ? "Important " : "")
                             + (pluginUpdate ? "Update available: V" + latestPluginVersion : juce::String ("AI engine update available"));
        else
            state.statusText = juce::String ("V") + installedPluginVersion + " is up to date";

        published = state;
    }

    saveCachedResult (published, minimumPluginVersion);
    savePersistentTimes (attemptTime, juce::Time::currentTimeMillis());
}

void PluginUpdateChecker::setFailure (const juce::String& error)
{
    const juce::ScopedLock sl (lock);
    state.checked = true;
    state.checking = false;
    state.errorText = error;
    state.pluginUpdateAvailable = false;
    state.engineUpdateAvailable = false;
    state.important = false;
    state.downloadUrl.clear();
    state.releaseNotesUrl.clear();
    state.statusText = failureStatus;
}

juce::File PluginUpdateChecker::getStateFile() const
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Halcyra").getChildFile ("Plugin");
    const auto created = folder.createDirectory();
    juce::ignoreUnused (created);   // a missing folder only means no file: reads give defaults
    return folder.getChildFile (stateFileName);
}

void PluginUpdateChecker::loadPersistentTimes (juce::int64& lastAttemptMs, juce::int64& lastSuccessMs) const
{
    lastAttemptMs = 0;
    lastSuccessMs = 0;
    const auto object = readStateObject (getStateFile());

    if (object.getDynamicObject() == nullptr)
        return;

    lastAttemptMs = readTime (object.getProperty ("lastAttemptMs", juce::var()));
    lastSuccessMs = readTime (object.getProperty ("lastSuccessMs", juce::var()));
}

void PluginUpdateChecker::savePersistentTimes (juce::int64 lastAttemptMs, juce::int64 lastSuccessMs) const
{
    mergeWrite (getStateFile(), [&] (juce::DynamicObject& object)
    {
        object.setProperty ("lastAttemptMs", lastAttemptMs);
        object.setProperty ("lastSuccessMs", lastSuccessMs);
        object.setProperty ("pluginVersion", installedPluginVersion);
    });
}

void PluginUpdateChecker::saveCachedResult (const PluginUpdateState& cached, const juce::String& minimumPluginVersion) const
{
    mergeWrite (getStateFile(), [&] (juce::DynamicObject& object)
    {
        object.setProperty ("cachedForPluginVersion", installedPluginVersion);
        object.setProperty ("latestPluginVersion", cached.latestPluginVersion);
        object.setProperty ("minimumPluginVersion", minimumPluginVersion);
        object.setProperty ("latestEngineVersion", cached.latestEngineVersion);
        object.setProperty ("latestVocalRuntime", cached.latestVocalRuntime);
        object.setProperty ("downloadUrl", cached.downloadUrl);
        object.setProperty ("releaseNotesUrl", cached.releaseNotesUrl);
        object.setProperty ("critical", cached.important);
    });
}

bool PluginUpdateChecker::restoreCachedResult (const juce::String& engineVersion, const juce::String& vocalRuntimeVersion)
{
    const auto object = readStateObject (getStateFile());

    if (object.getDynamicObject() == nullptr)
        return false;

    if (propertyString (object, "cachedForPluginVersion") != installedPluginVersion)
        return false;

    PluginUpdateState restored;
    restored.latestPluginVersion = propertyString (object, "latestPluginVersion");

    if (restored.latestPluginVersion.isEmpty())
        return false;

    restored.checked = true;
    restored.checking = false;
    restored.currentVersion = installedPluginVersion;
    restored.latestEngineVersion = propertyString (object, "latestEngineVersion");
    restored.latestVocalRuntime = propertyString (object, "latestVocalRuntime");
    restored.downloadUrl = propertyString (object, "downloadUrl");
    restored.releaseNotesUrl = propertyString (object, "releaseNotesUrl");
    restored.pluginUpdateAvailable = isNewerVersion (installedPluginVersion, restored.latestPluginVersion);
    restored.engineUpdateAvailable = isNewerVersion (engineVersion, restored.latestEngineVersion)
                                  || isNewerVersion (vocalRuntimeVersion, restored.latestVocalRuntime);
    restored.important = isTrue (object.getProperty ("critical", juce::var()));

    if (restored.pluginUpdateAvailable)
        restored.statusText = "Update available: V" + restored.latestPluginVersion;
    else if (restored.engineUpdateAvailable)
        restored.statusText = "AI engine update available";
    else
        restored.statusText = "Update check completed recently";

    restored.errorText.clear();

    const juce::ScopedLock sl (lock);
    state = restored;
    return true;
}

} // namespace hlc
