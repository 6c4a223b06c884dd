/*
 * Makes throwaway TLS certificates by running the openssl program once per step, and runs a Python
 * HTTPS server script that is steered through files. TestCertificates builds two authorities and
 * three server certificates into its TempFolder in its constructor and collects the failed
 * commands in error. LocalHttpsServer hands the script a certificate, a key, its folder and a port
 * file. It learns the port from that file, sets the answers by rewriting the status, body and
 * location files, and reads requests.log back. closedPort gets a port by binding a listener and
 * closing it again.
 */
#include "tests/update/LocalHttpsServer.h"

namespace hlc::test
{
namespace
{
const juce::String opensslProgram ("/usr/bin/openssl");
const juce::String pythonProgram ("/usr/bin/python3");

juce::File serverScript()
{
    return juce::File (HLC_SOURCE_DIR).getChildFile ("tests/update/https_manifest_server.py");
}
} // namespace

TestCertificates::TestCertificates()
{
    // The && chain stops at the first step that fails. The authorities come first because each
    // server certificate is signed with an authority's .pem and .key files.
    valid = makeAuthority ("ca") && makeAuthority ("stranger-ca")
         && makeServer ("local", "ca", "IP:127.0.0.1")
         && makeServer ("other-host", "ca", "DNS:updates.example.invalid")
         && makeServer ("stranger-signed", "stranger-ca", "IP:127.0.0.1");
}

bool TestCertificates::openssl (const juce::StringArray& arguments)
{
    juce::StringArray all { opensslProgram };
    all.addArray (arguments);
    juce::String output;

    if (runToEnd (all, output, 60000) == 0)
        return true;

    // The command and openssl's output are appended as one line, so getError shows what went
    // wrong.
    error << arguments.joinIntoString (" ") << ": " << output << "\n";
    return false;
}

bool TestCertificates::makeAuthority (const juce::String& name)
{
    // A self-signed P-256 authority with no passphrase (-nodes), valid for two days, whose
    // extensions let it sign certificates.
    return openssl ({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", folder.file (name + ".key").getFullPathName(),
                      "-out", folder.file (name + ".pem").getFullPathName(),
                      "-days", "2", "-subj", "/CN=Halcyra test authority " + name,
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
}

bool TestCertificates::makeServer (const juce::String& name, const juce::String& authorityName, const juce::String& subjectAltName)
{
    // The .ext file holds the extensions that x509 -req copies in: the subject alternative name
    // the client checks the host against, not a CA, and server use only.
    const auto extensions = folder.file (name + ".ext");

    if (! extensions.replaceWithText ("subjectAltName=" + subjectAltName + "\nbasicConstraints=CA:FALSE\n"
                                      "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n",
                                      false, false, "\n"))
        return false;

    // The key and signing request come first, then signing by the named authority. The serial is
    // random in 1 to 2^30 (nextInt gives 0 to 2^30 - 1, plus one), so certificates from separate
    // runs differ.
    return openssl ({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", folder.file (name + ".key").getFullPathName(),
                      "-out", folder.file (name + ".csr").getFullPathName(),
                      "-subj", "/CN=" + name })
        && openssl ({ "x509", "-req", "-in", folder.file (name + ".csr").getFullPathName(),
                      "-CA", folder.file (authorityName + ".pem").getFullPathName(),
                      "-CAkey", folder.file (authorityName + ".key").getFullPathName(),
                      "-set_serial", juce::String (juce::Random::getSystemRandom().nextInt (1 << 30) + 1),
                      "-days", "2", "-extfile", extensions.getFullPathName(),
                      "-out", folder.file (name + ".pem").getFullPathName() });
}

LocalHttpsServer::LocalHttpsServer (const TestCertificates::Pair& identity)
{
    const auto portFile = folder.file ("port");
    juce::String error;

    if (! process.start ({ pythonProgram, serverScript().getFullPathName(), identity.certificate.getFullPathName(),
                           identity.key.getFullPathName(), folder.get().getFullPathName(), portFile.getFullPathName() },
                         error))
        return;

    // Waits up to 10 s for the port file and stops early if the script ends. port stays 0, and
    // isListening() false, when the start fails, the script dies or no port file appears.
    if (waitUntil ([&] { return portFile.existsAsFile() || ! process.isRunning(); }, 10000) && portFile.existsAsFile())
        port = portFile.loadFileAsString().trim().getIntValue();
}

LocalHttpsServer::~LocalHttpsServer()
{
    // Only a started process is killed, and it is reaped for at most 5 s.
    if (process.wasStarted())
    {
        process.kill();
        process.waitForExit (5000);
        process.finish();
    }
}

void LocalHttpsServer::respond (int status, const juce::String& body)
{
    // The status and body reach the server only through files in the folder the script was given,
    // so they apply to the requests that come after this call.
    folder.file ("status").replaceWithText (juce::String (status), false, false, "\n");
    folder.file ("body").replaceWithText (body, false, false, "\n");
}

void LocalHttpsServer::redirectTo (const juce::String& location)
{
    // An empty location deletes the file, which ends the redirecting.
    if (location.isEmpty())
        folder.file ("location").deleteFile();
    else
        folder.file ("location").replaceWithText (location, false, false, "\n");
}

juce::StringArray LocalHttpsServer::requests() const
{
    juce::StringArray lines;
    lines.addLines (folder.file ("requests.log").loadFileAsString());
    // Blank lines are dropped, so a missing log or a trailing newline adds no entries.
    lines.removeEmptyStrings();
    return lines;
}

int closedPort()
{
    juce::StreamingSocket socket;

    // Port 0 lets the system pick a free port; 1 is returned if no listener can be made.
    if (! socket.createListener (0, "127.0.0.1"))
        return 1;

    const int port = socket.getBoundPort();
    socket.close();
    return port;
}

} // namespace hlc::test
