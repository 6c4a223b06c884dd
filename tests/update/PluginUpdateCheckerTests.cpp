/*
 * Tests PluginUpdateChecker against a local HTTPS server whose certificates come from a suite-wide
 * test authority, the only one the checker trusts during a test. Each UpdateCheck test starts
 * without a state file. It starts one server on first use, sets the server's answer, makes a
 * checker for the server's host and port, requests a check and polls getState until checking ends.
 * Tables of cases cover the contents of the manifest, the reading of the critical flag, failed TLS
 * and connections, redirects, the nesting depth, destruction during a request, automatic
 * scheduling from the state file, and how that file is restored and rewritten. The last tests
 * cover how the download address is handed to the opener.
 */
#include "update/PluginUpdateChecker.h"

#include "tests/support/TestSupport.h"
#include "tests/update/LocalHttpsServer.h"
#include "tests/update/TestTrustStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{
using hlc::PluginUpdateChecker;
using hlc::PluginUpdateState;
namespace t = hlc::test;

// The status text expected whenever a check fails, whatever the reason.
const juce::String unavailable ("Update server unavailable - plug-in remains fully usable");
// HLC_VERSION is a string literal joined on by concatenation; every check is expected to request
// exactly this path and query.
const juce::String manifestPath ("/vstplugin/update-macos.json?product=vst&platform=macos&version=" HLC_VERSION);
// The versions passed as installed; they equal the default manifest's, so by default nothing is
// newer.
const juce::String installedEngine ("2.0.0");
const juce::String installedRuntime ("1.4");

juce::File stateFile()
{
    // This lies below the home, which the test main replaces with an empty folder for each test.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halcyra/Plugin/update_state_macos.json");
}

void writeStateFile (const juce::String& text)
{
    // A failing ASSERT only returns from this helper, so the calling test carries on after a
    // failed write.
    ASSERT_TRUE (stateFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (stateFile().replaceWithText (text, false, false, "\n"));
}

juce::var readStateFile()
{
    return juce::JSON::parse (stateFile().loadFileAsString());
}

juce::String now (juce::int64 offsetMs = 0)
{
    // Milliseconds since the epoch, shifted by offsetMs, as digits ready to paste into JSON.
    return juce::String (juce::Time::currentTimeMillis() + offsetMs);
}

constexpr juce::int64 minute = 60 * 1000, hour = 60 * minute;

// A manifest for this product with the installed engine and runtime and no update; `changes` replaces or adds
// keys, a void value removes the key.
juce::String manifest (std::initializer_list<std::pair<const char*, juce::var>> changes = {})
{
    auto* object = new juce::DynamicObject();
    // holder takes the reference to the new object, so the object is freed with holder after it is
    // turned into text.
    juce::var holder (object);
    object->setProperty ("product", "vst");
    object->setProperty ("platform", "macos");
    object->setProperty ("latestPluginVersion", HLC_VERSION);
    object->setProperty ("minimumPluginVersion", "11.0.0");
    object->setProperty ("latestEngineVersion", installedEngine);
    object->setProperty ("latestVocalRuntime", installedRuntime);
    object->setProperty ("releaseNotesUrl", "https://example.com/notes");
    object->setProperty ("downloadUrlMac", "https://downloads.example.com/Halcyra.pkg");

    for (const auto& [key, value] : changes)
    {
        // A default var is void and removes the key; jsonNull() keeps the key, present with a null
        // value.
        if (value.isVoid())
            object->removeProperty (key);
        else
            object->setProperty (key, value);
    }

    // true puts the JSON on one line.
    return juce::JSON::toString (holder, true);
}

juce::var jsonNull()
{
    return juce::JSON::parse ("null"); // a property that is present but null
}

PluginUpdateState waitForResult (const PluginUpdateChecker& checker)
{
    // 20 s outlasts the connection time-outs. The state is read again either way, so a check that
    // hangs shows up as failed expectations on a state still checking.
    t::waitUntil ([&checker] { return ! checker.getState().checking; }, 20000);
    return checker.getState();
}

class UpdateCheck : public ::testing::Test
{
protected:
    // openssl runs are slow, so the certificates are made once per suite; each SetUp asserts that
    // they were made.
    static void SetUpTestSuite() { certificates = std::make_unique<t::TestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (certificates->isValid()) << certificates->getError();
        // Every test trusts only the test authority; TearDown calls the same function with an
        // empty file.
        t::trustOnlyCertificateAuthority (certificates->authority());
        // With no state file, every check in the test is due at first.
        stateFile().deleteFile();
    }

    void TearDown() override { t::trustOnlyCertificateAuthority ({}); }

    t::LocalHttpsServer& server()
    {
        // Started on first use and ended with the fixture, so each test that calls server() gets
        // its own server and its own empty request log.
        if (localServer == nullptr)
            localServer = std::make_unique<t::LocalHttpsServer> (certificates->localhost());

        // EXPECT rather than ASSERT because this function returns a reference, where an ASSERT
        // cannot return.
        EXPECT_TRUE (localServer->isListening());
        return *localServer;
    }

    // One check against the local server, answered with `status` and `body`.
    PluginUpdateState check (int status, const juce::String& body, bool manual = true,
                             const juce::String& engine = installedEngine, const juce::String& runtime = installedRuntime)
    {
        server().respond (status, body);
        // A fresh checker for each call, while the server and its log carry over between calls.
        PluginUpdateChecker checker (server().hostAndPort());
        checker.requestCheck (manual, engine, runtime);
        return waitForResult (checker);
    }

    static inline std::unique_ptr<t::TestCertificates> certificates;
    std::unique_ptr<t::LocalHttpsServer> localServer;
};

TEST_F (UpdateCheck, ManifestCases)
{
    // One row per manifest case: the HTTP status and body, whether the installed engine and
    // runtime are passed, the three expected flags, and the expected status and error texts.
    struct Case
    {
        const char* name;
        int status;
        juce::String body;
        bool engineInstalled;
        bool pluginUpdate, engineUpdate, important;
        juce::String statusText, errorText;
    };

    // A change built from two texts; rows use braced pairs for values of other types, and {} to
    // remove a key.
    const auto newer = [] (const char* key, const char* value) { return std::pair<const char*, juce::var> (key, value); };
    // The rows expect an installed version at or above the default minimum 11.0.0 and below both
    // 11.0.190 and 11.1. critical alone makes the result important even without an update. An http
    // or missing download address fails the check only when some update exists. Product is matched
    // after trimming and ignoring case. The oversized row pads the manifest with 1 126 400 bytes
    // and is refused with the same text as invalid JSON.
    const Case cases[] = {
        { "plug-in update", 200, manifest ({ newer ("latestPluginVersion", "99.0.0") }), true,
          true, false, false, "Update available: V99.0.0", "" },
        { "critical plug-in update", 200, manifest ({ newer ("latestPluginVersion", "99.0.0"), { "critical", true } }), true,
          true, false, true, "Important Update available: V99.0.0", "" },
        { "engine update only", 200, manifest ({ newer ("latestEngineVersion", "2.1.0") }), true,
          false, true, false, "AI engine update available", "" },
        { "vocal runtime update", 200, manifest ({ newer ("latestVocalRuntime", "1.5") }), true,
          false, true, false, "AI engine update available", "" },
        { "engine not installed", 200, manifest ({ newer ("latestEngineVersion", "9.0"), newer ("latestVocalRuntime", "9.0") }), false,
          false, false, false, "V" HLC_VERSION " is up to date", "" },
        { "no update but critical", 200, manifest ({ { "critical", true } }), true,
          false, false, true, "V" HLC_VERSION " is up to date", "" },
        { "installed below the minimum", 200, manifest ({ newer ("latestPluginVersion", "11.1"), newer ("minimumPluginVersion", "11.0.190") }), true,
          true, false, true, "Important Update available: V11.1", "" },
        { "product in capitals", 200, manifest ({ newer ("product", " VST ") }), true,
          false, false, false, "V" HLC_VERSION " is up to date", "" },
        { "no update, http download address", 200, manifest ({ newer ("downloadUrlMac", "http://downloads.example.com/x.pkg") }), true,
          false, false, false, "V" HLC_VERSION " is up to date", "" },
        { "update with http download address", 200,
          manifest ({ newer ("latestPluginVersion", "99.0.0"), newer ("downloadUrlMac", "http://downloads.example.com/x.pkg") }), true,
          false, false, false, unavailable, "Mac update has no published HTTPS installer URL." },
        { "update without download address", 200, manifest ({ newer ("latestEngineVersion", "3"), { "downloadUrlMac", {} } }), true,
          false, false, false, unavailable, "Mac update has no published HTTPS installer URL." },
        { "other platform", 200, manifest ({ newer ("platform", "windows") }), true,
          false, false, false, unavailable, "Update manifest is not explicitly for macOS." },
        { "no platform", 200, manifest ({ { "platform", {} } }), true,
          false, false, false, unavailable, "Update manifest is not explicitly for macOS." },
        { "other product", 200, manifest ({ newer ("product", "au") }), true,
          false, false, false, unavailable, "Update manifest product does not match the VST plug-in." },
        { "missing latest version", 200, manifest ({ { "latestPluginVersion", {} } }), true,
          false, false, false, unavailable, "Update manifest does not contain latestPluginVersion." },
        { "blank latest version", 200, manifest ({ newer ("latestPluginVersion", "  ") }), true,
          false, false, false, unavailable, "Update manifest does not contain latestPluginVersion." },
        { "not found", 404, manifest(), true,
          false, false, false, unavailable, "Update HTTP request failed (status 404)." },
        { "server error", 500, "", true,
          false, false, false, unavailable, "Update HTTP request failed (status 500)." },
        { "invalid JSON", 200, "{\"product\": \"vst\",", true,
          false, false, false, unavailable, "Update manifest is not valid JSON." },
        { "top level not an object", 200, "[" + manifest() + "]", true,
          false, false, false, unavailable, "Update manifest is not valid JSON." },
        { "empty body", 200, "", true,
          false, false, false, unavailable, "Update manifest is not valid JSON." },
        // A manifest is a few hundred bytes; an endpoint must not be able to fill the host's memory.
        { "oversized manifest", 200, manifest ({ { "padding", juce::String::repeatedString ("x", 1100 * 1024) } }), true,
          false, false, false, unavailable, "Update manifest is not valid JSON." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Empty engine and runtime versions stand for nothing installed, so newer ones in the
        // manifest raise no update.
        const auto state = c.engineInstalled ? check (c.status, c.body)
                                              : check (c.status, c.body, true, "", "");
        EXPECT_TRUE (state.checked);
        EXPECT_FALSE (state.checking);
        EXPECT_EQ (state.pluginUpdateAvailable, c.pluginUpdate);
        EXPECT_EQ (state.engineUpdateAvailable, c.engineUpdate);
        EXPECT_EQ (state.important, c.important);
        EXPECT_EQ (state.statusText, c.statusText);
        EXPECT_EQ (state.errorText, c.errorText);
        EXPECT_EQ (state.currentVersion, HLC_VERSION);

        // Successful rows carry the notes address and a latest version; failed ones leave both
        // addresses empty.
        if (c.errorText.isEmpty())
        {
            EXPECT_EQ (state.releaseNotesUrl, "https://example.com/notes");
            EXPECT_NE (state.latestPluginVersion, "");
        }
        else
        {
            EXPECT_EQ (state.downloadUrl, "");
            EXPECT_EQ (state.releaseNotesUrl, "");
        }
    }

    // Every request asked for this product's manifest with its parameters in the address.
    const auto requests = server().requests();
    // Each row made exactly one request to the one server, so the log holds one entry per row.
    EXPECT_EQ (requests.size(), (int) std::size (cases));

    for (const auto& r : requests)
        EXPECT_EQ (r, manifestPath);
}

TEST_F (UpdateCheck, CriticalIsReadAsATruthValue)
{
    struct Case { const char* name; juce::var value; bool important; };
    // Counted as true: true, non-zero numbers, "yes" or "true" in any case after trimming, and
    // text whose leading number is non-zero such as "2 weeks" or "-1". Counted as false: "0",
    // "000", other words such as "truly", empty text, null and an absent key.
    const Case cases[] = {
        { "true", true, true },
        { "false", false, false },
        { "one", 1, true },
        { "zero", 0, false },
        { "fraction", 0.5, true },
        { "text yes", " Yes ", true },
        { "text TRUE", "TRUE", true },
        { "text beginning with a number", "2 weeks", true },
        { "negative number text", "-1", true },
        { "text zero", "0", false },
        { "text zeros", "000", false },
        { "text no", "no", false },
        { "text true-ish", "truly", false },
        { "empty text", "", false },
        { "null", jsonNull(), false },
        { "absent", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A newer plug-in is always offered here, so only the "Important " prefix depends on the
        // value.
        const auto state = check (200, manifest ({ { "latestPluginVersion", "99.0.0" }, { "critical", c.value } }));
        EXPECT_EQ (state.important, c.important);
        EXPECT_EQ (state.statusText, juce::String (c.important ? "Important " : "") + "Update available: V99.0.0");
    }
}

TEST_F (UpdateCheck, ServersThatCannotBeVerifiedOrReachedFailWithStatusZero)
{
    // One server per bad certificate; the third case points at a port nobody listens on. All three
    // fail before any HTTP status exists, which the checker reports as 0.
    t::LocalHttpsServer strangerSigned (certificates->signedByStranger());
    t::LocalHttpsServer otherHostName (certificates->otherHostName());
    ASSERT_TRUE (strangerSigned.isListening());
    ASSERT_TRUE (otherHostName.isListening());
    strangerSigned.respond (200, manifest ({ { "latestPluginVersion", "99.0.0" } }));
    otherHostName.respond (200, manifest ({ { "latestPluginVersion", "99.0.0" } }));

    struct Case { const char* name; juce::String host; };
    const Case cases[] = {
        { "certificate from an authority nobody trusts", strangerSigned.hostAndPort() },
        { "certificate for another host name", otherHostName.hostAndPort() },
        { "nothing listening", "127.0.0.1:" + juce::String (t::closedPort()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginUpdateChecker checker (c.host);
        checker.requestCheck (true, installedEngine, installedRuntime);
        const auto state = waitForResult (checker);
        EXPECT_TRUE (state.checked);
        EXPECT_FALSE (state.pluginUpdateAvailable);
        EXPECT_EQ (state.statusText, unavailable);
        EXPECT_EQ (state.errorText, "Update HTTP request failed (status 0).");
    }

    // The handshake failed before any request was made.
    EXPECT_TRUE (strangerSigned.requests().isEmpty());
    EXPECT_TRUE (otherHostName.requests().isEmpty());
}

// Whether a name under ".invalid" is looked up at all is seen by the stalled-lookup test, whose name server
// counts the queries; here, that such a host fails as an unreachable server whatever the build's default.
TEST_F (UpdateCheck, HostsUnderInvalidReportTheServerUnavailable)
{
    // A mixed-case name with a port and the bare name "invalid" are tried too. The manifest
    // address is still built from the host exactly as given.
    for (const juce::String host : { "updates.halcyra.invalid", "Updates.Example.INVALID:8443", "invalid" })
    {
        SCOPED_TRACE (host);
        PluginUpdateChecker checker (host);
        EXPECT_EQ (checker.getManifestAddress(), "https://" + host + manifestPath);

        checker.requestCheck (true, installedEngine, installedRuntime);
        const auto state = waitForResult (checker);
        EXPECT_TRUE (state.checked);
        EXPECT_EQ (state.statusText, unavailable);
        EXPECT_EQ (state.errorText, "Update HTTP request failed (status 0).");
    }
}

TEST_F (UpdateCheck, RedirectsAreFollowedOnlyOverHttpsAndAtMostFiveTimes)
{
    // Anything that connects here would be a redirect followed to plain http.
    juce::StreamingSocket plainListener;
    // A plain listener on a free port; the last check of the test shows that no connection ever
    // arrived.
    ASSERT_TRUE (plainListener.createListener (0, "127.0.0.1"));
    const auto plainAddress = "http://127.0.0.1:" + juce::String (plainListener.getBoundPort()) + "/hop/0";

    struct Case { const char* name; juce::String location; int requestsMade; juce::String lastPath; const char* errorText; };
    // "/hop/4" gives the manifest request plus /hop/4 to /hop/0: five redirects, six requests, and
    // the last answered with the manifest. "/hop/5" also stops after six requests, at /hop/1,
    // whose 302 is reported. The http target is refused without any second request.
    const Case cases[] = {
        { "five redirects", "/hop/4", 6, "/hop/0", "" },
        { "six redirects", "/hop/5", 6, "/hop/1", "Update HTTP request failed (status 302)." },
        { "redirect to plain http", plainAddress, 1, manifestPath, "Update HTTP request failed (status 302)." },
    };

    // One answer set for all rows; only the redirect changes from row to row.
    server().respond (200, manifest ({ { "latestPluginVersion", "99.0.0" } }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server().redirectTo (c.location);
        // The log grows across the rows, so counts are taken relative to its size before each row.
        const int requestsBefore = server().requests().size();

        PluginUpdateChecker checker (server().hostAndPort());
        checker.requestCheck (true, installedEngine, installedRuntime);
        const auto state = waitForResult (checker);

        const auto requests = server().requests();
        EXPECT_EQ (requests.size() - requestsBefore, c.requestsMade);
        // Every row begins with the manifest request, the one the server redirects.
        EXPECT_EQ (requests[requestsBefore], manifestPath);
        EXPECT_EQ (requests[requests.size() - 1], c.lastPath);
        EXPECT_EQ (state.errorText, c.errorText);
        EXPECT_EQ (state.statusText, juce::String (c.errorText).isEmpty() ? "Update available: V99.0.0" : unavailable);
    }

    // A 0 ms wait is ready only if a connection is already waiting on the plain listener.
    EXPECT_FALSE (plainListener.waitUntilReady (true, 0));
}

// The parser recurses once per level: without a bound, each of these bodies overflows the checker's stack
// and takes the whole host down.
TEST_F (UpdateCheck, ManifestNestedDeeperThanSixtyFourLevelsIsRefusedUnparsed)
{
    const auto many = [] (const char* piece, int times) { return juce::String::repeatedString (piece, times); };
    // The manifest's own object is the first level; `levels` - 1 arrays go inside it.
    const auto nestedTo = [&many] (int levels)
    {
        // nestedTo (64) is "{\"nested\": " plus 63 '[' and 63 ']', a comma, then the default
        // manifest without its opening brace.
        return "{\"nested\": " + many ("[", levels - 1) + many ("]", levels - 1) + "," + manifest().substring (1);
    };
    const juce::String notJson ("Update manifest is not valid JSON.");

    struct Case { const char* name; juce::String body; juce::String errorText; };
    const Case cases[] = {
        { "300 000 [", many ("[", 300000), notJson },
        { "deep object chain", many ("{\"a\":", 150000) + "1" + many ("}", 150000), notJson },
        { "64 levels", nestedTo (64), "" },
        { "65 levels", nestedTo (65), notJson },
        { "brackets inside a text", manifest ({ { "notes", many ("[{", 150000) } }), "" },
        { "brackets after an escaped quote inside a text", manifest ({ { "notes", "\"" + many ("[", 300000) } }), "" },
        { "escaped backslash before the closing quote", "{\"x\": \"\\\\\", \"y\": " + many ("[", 300000), notJson },
        { "single-quoted text, which the parser takes", "{\"x\": '\"', \"y\": " + many ("[", 300000), notJson },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every body stays under the body size limit, so any refusal here comes from the nesting
        // alone.
        ASSERT_LT (c.body.getNumBytesAsUTF8(), (size_t) hlc::HttpsGetRequest::maximumBodyBytes);
        const auto state = check (200, c.body);
        EXPECT_TRUE (state.checked);
        EXPECT_EQ (state.errorText, c.errorText);
        EXPECT_EQ (state.statusText, c.errorText.isEmpty() ? "V" HLC_VERSION " is up to date" : unavailable);
    }
}

// A listener that accepts connections (the system completes them) and never answers.
class SilentServer
{
public:
    SilentServer() { listening = socket.createListener (0, "127.0.0.1"); }
    juce::String hostAndPort() const { return "127.0.0.1:" + juce::String (socket.getBoundPort()); }
    bool listening = false;

private:
    juce::StreamingSocket socket;
};

TEST_F (UpdateCheck, DestructionDuringAHangingRequestReturnsPromptly)
{
    SilentServer silent;
    ASSERT_TRUE (silent.listening);

    auto checker = std::make_unique<PluginUpdateChecker> (silent.hostAndPort());
    checker->requestCheck (false, installedEngine, installedRuntime); // never checked: an automatic check asks
    t::pumpMessages (500); // the request is now waiting for the server's handshake
    EXPECT_TRUE (checker->getState().checking);
    // The text of an automatic check, which the manual request below does not replace.
    EXPECT_EQ (checker->getState().statusText, "Automatic update check...");

    // Waiting out the 6000 ms connection time-out (or killing the thread) would both show up here.
    const auto start = std::chrono::steady_clock::now();
    checker.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The destructor has to stop the waiting request well within the 6000 ms connection time-out.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count(), 2000);
}

TEST_F (UpdateCheck, RequestWhileACheckRunsIsIgnored)
{
    SilentServer silent;
    ASSERT_TRUE (silent.listening);
    // A success an hour ago is what lets an automatic request answer from the file instead of the
    // network.
    writeStateFile ("{\"lastSuccessMs\": " + now (-hour) + "}");

    PluginUpdateChecker checker (silent.hostAndPort());
    checker.requestCheck (true, installedEngine, installedRuntime);
    t::pumpMessages (200);
    const auto before = checker.getState();
    ASSERT_TRUE (before.checking);

    // An automatic request would answer at once from the file; ignored, it changes nothing.
    checker.requestCheck (false, "1.0", "1.0");
    t::pumpMessages (200);
    const auto after = checker.getState();
    // Still the manual check's state: the second request changed neither the flags nor the text.
    EXPECT_TRUE (after.checking);
    EXPECT_FALSE (after.checked);
    EXPECT_EQ (after.statusText, "Checking for updates...");
}

TEST_F (UpdateCheck, AutomaticModeAsksOnlyWhenNoRecentCheckAndAgreesWithIsCheckDue)
{
    struct Case { const char* name; juce::int64 attemptOffset, successOffset; bool requestMade; };
    constexpr juce::int64 never = 0;
    // A success under 24 hours old, or an attempt half an hour old, holds off the automatic
    // request; an attempt two hours old does not. A time in the future never counts as recent, and
    // 0 means never.
    const Case cases[] = {
        { "success an hour ago", -hour, -hour, false },
        { "success almost a day ago", -2 * hour, -23 * hour - 59 * minute, false },
        { "attempt half an hour ago", -30 * minute, -25 * hour, false },
        { "attempt two hours ago, success a day ago", -2 * hour, -25 * hour, true },
        { "never checked", never, never, true },
        { "success in the future", never, 24 * hour, true },
        { "attempt in the future", 10 * minute, never, true },
    };

    server().respond (200, manifest());
    int requestsSoFar = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 0 is written as is for "never" rather than now (0), which would be the present time.
        const auto time = [] (juce::int64 offset) { return offset == 0 ? juce::String ("0") : now (offset); };
        // The cache offers 99.0.0. A skipped request therefore shows "Update available" from the
        // cache, while a request made returns the default manifest, which is up to date.
        writeStateFile ("{\"lastAttemptMs\":" + time (c.attemptOffset) + ",\"lastSuccessMs\":" + time (c.successOffset)
                        + ",\"cachedForPluginVersion\":\"" HLC_VERSION "\",\"latestPluginVersion\":\"99.0.0\","
                          "\"downloadUrl\":\"https://downloads.example.com/x.pkg\",\"critical\":false}");

        PluginUpdateChecker checker (server().hostAndPort());
        // isCheckDue (false) predicts exactly whether the automatic request goes out; a manual
        // check is always due.
        EXPECT_EQ (checker.isCheckDue (false), c.requestMade);
        EXPECT_TRUE (checker.isCheckDue (true));

        checker.requestCheck (false, installedEngine, installedRuntime);
        const auto state = waitForResult (checker);

        if (c.requestMade)
            ++requestsSoFar;

        // The log grows only for the rows that made a request.
        EXPECT_EQ (server().requests().size(), requestsSoFar);
        EXPECT_EQ (state.statusText, c.requestMade ? "V" HLC_VERSION " is up to date" : "Update available: V99.0.0");
    }
}

TEST_F (UpdateCheck, RestoredResultIsWorkedOutAgainForTodaysInstalledVersions)
{
    // The cache is for this plug-in version and offers no newer plug-in, but it offers engine "
    // 2.1.0 " with spaces, and critical is set.
    const juce::String cache ("\"cachedForPluginVersion\":\"" HLC_VERSION "\",\"latestPluginVersion\":\"" HLC_VERSION "\","
                              "\"latestEngineVersion\":\" 2.1.0 \",\"latestVocalRuntime\":\"1.4\",\"critical\":true,"
                              "\"downloadUrl\":\"https://downloads.example.com/x.pkg\",\"releaseNotesUrl\":\"https://example.com/n\"");

    struct Case { const char* name; juce::String fileCache, engine; bool restored, engineUpdate; const char* statusText; };
    // A restored cache is judged again against the engine passed now: with 2.1.0 installed there
    // is no engine update, with 2.0.0 there is one, and with nothing installed there is none. A
    // cache for another plug-in version, or with a blank latest version, is not restored.
    const Case cases[] = {
        { "engine updated since", cache, "2.1.0", true, false, "Update check completed recently" },
        { "engine still older", cache, "2.0.0", true, true, "AI engine update available" },
        { "engine not installed", cache, "", true, false, "Update check completed recently" },
        { "cache of another plug-in version", cache.replace ("\"cachedForPluginVersion\":\"" HLC_VERSION "\"", "\"cachedForPluginVersion\":\"11.0.183\""),
          "2.0.0", false, false, "Automatic update check already completed recently" },
        { "cache without a latest version", cache.replace ("\"latestPluginVersion\":\"" HLC_VERSION "\"", "\"latestPluginVersion\":\" \""),
          "2.0.0", false, false, "Automatic update check already completed recently" },
        { "no cache", "\"unrelated\":1", "2.0.0", false, false, "Automatic update check already completed recently" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeStateFile ("{\"lastSuccessMs\":" + now (-hour) + "," + c.fileCache + "}");

        // A closed port, though no row reaches the network, because the success an hour ago is
        // recent; results come only from the file.
        PluginUpdateChecker checker ("127.0.0.1:" + juce::String (t::closedPort()));
        checker.requestCheck (false, c.engine, installedRuntime);
        const auto state = waitForResult (checker);

        EXPECT_TRUE (state.checked);
        EXPECT_EQ (state.statusText, c.statusText);
        EXPECT_EQ (state.engineUpdateAvailable, c.engineUpdate);
        EXPECT_FALSE (state.pluginUpdateAvailable);
        EXPECT_EQ (state.errorText, "");
        // Restored: the cached texts (trimmed) and the flag; not restored: nothing from the file.
        EXPECT_EQ (state.important, c.restored);
        EXPECT_EQ (state.latestEngineVersion, c.restored ? "2.1.0" : "");
        EXPECT_EQ (state.downloadUrl, c.restored ? "https://downloads.example.com/x.pkg" : "");
    }
}

TEST_F (UpdateCheck, SuccessfulCheckMergesIntoTheStateFileAndKeepsOtherKeys)
{
    // A foreign key that has to survive, and stale values that the check has to overwrite.
    writeStateFile ("{\"someoneElse\":{\"keep\":[1,2]},\"lastAttemptMs\":5,\"latestPluginVersion\":\"1.0\"}");
    const auto before = juce::Time::currentTimeMillis();

    const auto state = check (200, manifest ({ { "latestPluginVersion", "99.0.0" }, { "minimumPluginVersion", "11.0.100" },
                                               { "critical", "yes" } }));
    ASSERT_EQ (state.statusText, "Important Update available: V99.0.0");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (stateFile().loadFileAsData (bytes));
    const juce::String text (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()));
    // The raw file is checked: nothing before the opening brace, a single line with no CR or LF,
    // and a closing brace at the end.
    EXPECT_FALSE (text.startsWith (juce::String::fromUTF8 ("\xef\xbb\xbf")));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{"));
    EXPECT_TRUE (text.endsWith ("}"));

    const auto file = readStateFile();
    ASSERT_NE (file.getDynamicObject(), nullptr);
    EXPECT_EQ (juce::JSON::toString (file["someoneElse"], true), juce::JSON::toString (juce::JSON::parse ("{\"keep\":[1,2]}"), true));

    const auto attempt = file["lastAttemptMs"];
    const auto success = file["lastSuccessMs"];
    EXPECT_TRUE (attempt.isInt64() || attempt.isInt());
    EXPECT_TRUE (success.isInt64() || success.isInt());
    EXPECT_GE ((juce::int64) attempt, before);
    // The success is stamped no earlier than the attempt.
    EXPECT_GE ((juce::int64) success, (juce::int64) attempt);
    EXPECT_EQ (file["pluginVersion"].toString(), HLC_VERSION);
    EXPECT_EQ (file["cachedForPluginVersion"].toString(), HLC_VERSION);
    EXPECT_EQ (file["latestPluginVersion"].toString(), "99.0.0");
    EXPECT_EQ (file["minimumPluginVersion"].toString(), "11.0.100");
    // The engine and runtime versions come from the manifest, whose default values equal the
    // installed ones.
    EXPECT_EQ (file["latestEngineVersion"].toString(), installedEngine);
    EXPECT_EQ (file["latestVocalRuntime"].toString(), installedRuntime);
    EXPECT_EQ (file["downloadUrl"].toString(), "https://downloads.example.com/Halcyra.pkg");
    EXPECT_EQ (file["releaseNotesUrl"].toString(), "https://example.com/notes");
    // critical is stored as a JSON boolean, although the manifest gave the text "yes".
    EXPECT_TRUE (file["critical"].isBool());
    EXPECT_TRUE ((bool) file["critical"]);

    // The file was replaced whole; nothing else is left in its folder.
    EXPECT_EQ (stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (UpdateCheck, FailedCheckRecordsOnlyTheAttempt)
{
    struct Case { const char* name; juce::String before; juce::int64 earlierSuccess; juce::StringArray keysAfter; };
    const Case cases[] = {
        // Unreadable content counts as no file: times of 0, and the write keeps only its own keys.
        { "not JSON", "this is not {json", 0, { "lastAttemptMs", "lastSuccessMs", "pluginVersion" } },
        { "JSON but no object", "[1,2,3]", 0, { "lastAttemptMs", "lastSuccessMs", "pluginVersion" } },
        { "nested too deeply to parse", juce::String::repeatedString ("[", 300000), 0, { "lastAttemptMs", "lastSuccessMs", "pluginVersion" } },
        { "earlier success and cache", "{\"lastAttemptMs\":1000,\"lastSuccessMs\":2000,\"cachedForPluginVersion\":\"" HLC_VERSION "\","
                                       "\"latestPluginVersion\":\"11.0.190\",\"critical\":false}", 2000,
          { "lastAttemptMs", "lastSuccessMs", "pluginVersion", "cachedForPluginVersion", "latestPluginVersion", "critical" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeStateFile (c.before);

        PluginUpdateChecker unreachable ("127.0.0.1:" + juce::String (t::closedPort()));
        // The unreadable files, and the old times, all leave the automatic check due.
        EXPECT_TRUE (unreachable.isCheckDue (false));
        unreachable.requestCheck (true, installedEngine, installedRuntime);
        ASSERT_EQ (waitForResult (unreachable).errorText, "Update HTTP request failed (status 0).");

        const auto file = readStateFile();
        ASSERT_NE (file.getDynamicObject(), nullptr);
        juce::StringArray keys;

        for (const auto& property : file.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        // Both lists are sorted so that the key order in the file does not matter; false makes the
        // sort case-sensitive.
        keys.sort (false);
        auto expected = c.keysAfter;
        expected.sort (false);
        EXPECT_EQ (keys, expected);
        // The attempt is stamped now; the check allows a minute of slack.
        EXPECT_GT ((juce::int64) file["lastAttemptMs"], juce::Time::currentTimeMillis() - minute);
        // The success time is kept from before: 2000 for the cached row, and 0 where the old file
        // could not be read.
        EXPECT_EQ ((juce::int64) file["lastSuccessMs"], c.earlierSuccess);

        // Only the cached row still has latestPluginVersion, and its value is unchanged.
        if (file.hasProperty ("latestPluginVersion"))
        {
            EXPECT_EQ (file["latestPluginVersion"].toString(), "11.0.190");
        }
    }
}

TEST_F (UpdateCheck, TimesStoredAsDigitTextAreRead)
{
    // Times given as text are read from their digits, despite a leading space and a trailing "ms":
    // an attempt ten minutes old is recent.
    writeStateFile ("{\"lastAttemptMs\":\"" + now (-10 * minute) + "\",\"lastSuccessMs\":\" " + now (-2 * hour) + "ms\"}");
    PluginUpdateChecker checker ("127.0.0.1:" + juce::String (t::closedPort()));
    EXPECT_FALSE (checker.isCheckDue (false));

    writeStateFile ("{\"lastAttemptMs\":\"soon\",\"lastSuccessMs\":\"\"}");
    // Text with no digits, or empty text, counts as never. The same checker answers differently
    // after the file changes, so isCheckDue reads the file on each call.
    EXPECT_TRUE (checker.isCheckDue (false));
}

TEST_F (UpdateCheck, AReaderOfTheOldStateFileNeverSeesItTorn)
{
    const juce::String old ("{\"lastAttemptMs\":1,\"lastSuccessMs\":2,\"note\":\"" + juce::String::repeatedString ("x", 4000) + "\"}");
    writeStateFile (old);
    // Opened before the check, so this reader holds the old file.
    juce::FileInputStream reader (stateFile());
    ASSERT_TRUE (reader.openedOk());

    ASSERT_EQ (check (200, manifest()).statusText, "V" HLC_VERSION " is up to date");

    // The new content was written beside the file and renamed over it: what was open still reads whole.
    EXPECT_TRUE (reader.readEntireStreamAsString() == old);
    // The note key survives the merge at its full 4000 characters.
    EXPECT_EQ (readStateFile()["note"].toString().length(), 4000);
    EXPECT_EQ (stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Puts a recording xdg-open first on PATH while it exists; the opener writes each argument it got on a line.
class FakeOpener
{
public:
    FakeOpener()
    {
        const auto bin = folder.file ("bin");
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        const auto record = recordFile().getFullPathName();
        // The script writes its list to a .part file and renames it, so received() never reads a
        // list that is half written.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record + ".part\"\n"
                                "mv \"" + record + ".part\" \"" + record + "\"\n", false, false, "\n");
        script.setExecutePermission (true);

        // PATH may be unset, and then oldPath stays empty.
        if (const char* path = std::getenv ("PATH"))
            oldPath = path;

        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    // Puts PATH back as it was; an unset PATH comes back as an empty one.
    ~FakeOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File recordFile() const { return folder.file ("arguments.txt"); }

    juce::StringArray received() const
    {
        // Waits up to 5 s for the record file. A missing file gives an empty list, and lines of
        // spaces are kept.
        t::waitUntil ([this] { return recordFile().existsAsFile(); }, 5000);
        juce::StringArray lines;
        lines.addLines (recordFile().loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

private:
    t::TempFolder folder;
    juce::String oldPath;
};

TEST_F (UpdateCheck, OpenDownloadHandsThePublishedAddressToTheBrowserAsOneArgument)
{
    FakeOpener opener;
    PluginUpdateChecker checker (server().hostAndPort());

    juce::String error ("stale");
    // With no check made there is no address yet; the error text replaces "stale".
    EXPECT_FALSE (checker.openDownload (error));
    EXPECT_EQ (error, "No update download URL is available.");

    // A shell would run both commands, even inside double quotes.
    const juce::String address ("https://downloads.example.com/a;touch${IFS}pwned;$(touch${IFS}pwned2)|x&y");
    server().respond (200, manifest ({ { "latestPluginVersion", "99.0.0" }, { "downloadUrlMac", address } }));
    checker.requestCheck (true, installedEngine, installedRuntime);
    ASSERT_EQ (waitForResult (checker).downloadUrl, address);

    EXPECT_TRUE (checker.openDownload (error));
    EXPECT_EQ (error, "");
    // The opener got exactly one argument: the whole address, unchanged.
    EXPECT_EQ (opener.received(), juce::StringArray (address));

    // Time for any command started from the address to create its files.
    t::pumpMessages (200);
    const auto here = juce::File::getCurrentWorkingDirectory();
    EXPECT_FALSE (here.getChildFile ("pwned").exists());
    EXPECT_FALSE (here.getChildFile ("pwned2").exists());
}

TEST_F (UpdateCheck, OpenDownloadOpensOnlyHttpsAddresses)
{
    FakeOpener opener;
    PluginUpdateChecker checker (server().hostAndPort());

    // Without an update the manifest's address is not checked, so it can be plain http here.
    server().respond (200, manifest ({ { "downloadUrlMac", "http://downloads.example.com/x.pkg" } }));
    checker.requestCheck (true, installedEngine, installedRuntime);
    ASSERT_EQ (waitForResult (checker).downloadUrl, "http://downloads.example.com/x.pkg");

    juce::String error;
    EXPECT_FALSE (checker.openDownload (error));
    // An http address is refused before the opener runs, so no record file appears.
    EXPECT_EQ (error, "The update download could not be opened.");
    t::pumpMessages (200);
    EXPECT_FALSE (opener.recordFile().exists());
}
} // namespace
