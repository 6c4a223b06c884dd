#pragma once

#include "platform/SpawnedProcess.h"
#include "tests/support/ProcessOutput.h"
#include "tests/support/TestSupport.h"

#include <juce_core/juce_core.h>

namespace hlc::test
{

// Throwaway certificates made with openssl for one test process: an authority the tests trust, a server
// certificate it signed for 127.0.0.1, one it signed for another host name, and a server certificate
// signed by a second authority that nobody trusts.
class TestCertificates
{
public:
    TestCertificates();

    bool isValid() const noexcept { return valid; }
    juce::String getError() const { return error; }

    juce::File authority() const { return folder.file ("ca.pem"); }

    struct Pair { juce::File certificate, key; };
    Pair localhost() const { return { folder.file ("local.pem"), folder.file ("local.key") }; }
    Pair otherHostName() const { return { folder.file ("other-host.pem"), folder.file ("other-host.key") }; }
    Pair signedByStranger() const { return { folder.file ("stranger-signed.pem"), folder.file ("stranger-signed.key") }; }

private:
    bool makeAuthority (const juce::String& name);
    bool makeServer (const juce::String& name, const juce::String& authorityName, const juce::String& subjectAltName);
    bool openssl (const juce::StringArray& arguments);

    TempFolder folder;
    bool valid = false;
    juce::String error;
};

// Python's https server on 127.0.0.1 and a free port, started by the test and ended with it. It answers
// every GET with the status and body last set by respond() (or a redirect) and records the path of each
// request.
class LocalHttpsServer
{
public:
    explicit LocalHttpsServer (const TestCertificates::Pair& identity);
    ~LocalHttpsServer();

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }
    juce::String hostAndPort() const { return "127.0.0.1:" + juce::String (port); }

    void respond (int status, const juce::String& body);

    // Answers the manifest's path with a 302 to `location` from now on (an empty text ends that). A location
    // "/hop/N" starts a chain: each /hop/N redirects to /hop/N-1, and /hop/0 answers as respond() set.
    void redirectTo (const juce::String& location);

    // Paths (with query) of the requests received so far.
    juce::StringArray requests() const;

private:
    TempFolder folder;
    SpawnedProcess process;
    int port = 0;
};


// A port on 127.0.0.1 that nothing listens on.
int closedPort();

} // namespace hlc::test
