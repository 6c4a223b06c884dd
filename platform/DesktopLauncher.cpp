#include "platform/DesktopLauncher.h"

#include "platform/SpawnAttributes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace hlc
{
namespace
{
// setsid --fork starts the opener in a session of its own and exits at once, so the opener (and the
// program it starts) is adopted by the system instead of becoming a child of the host.
constexpr const char* detacher = "/usr/bin/setsid";

bool isHostCharacter (juce::juce_wchar c)
{
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '.' || c == '-';
}

// Follows links, as the detacher's exec does.
bool isExecutableFile (const juce::String& path)
{
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.toRawUTF8(), X_OK) == 0;
}

bool isAllowedAddressCharacter (juce::juce_wchar c)
{
    if (c <= 32 || c >= 127)
        return false;

    return c != '"' && c != '\'' && c != '\\' && c != '<' && c != '>' && c != '`';
}
} // namespace

bool DesktopLauncher::isWellFormedHttpsAddress (const juce::String& address)
{
    const juce::String scheme ("https://");

    if (! address.startsWith (scheme))
        return false;

    const auto rest = address.substring (scheme.length());
    const int hostEnd = [&rest]
    {
        for (int i = 0; i < rest.length(); ++i)
            if (rest[i] == '/' || rest[i] == '?' || rest[i] == '#' || rest[i] == ':')
                return i;

        return rest.length();
    }();

    const auto host = rest.substring (0, hostEnd);

    if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-') || host.endsWithChar ('-'))
        return false;

    for (auto c : host)
        if (! isHostCharacter (c))
            return false;

    auto tail = rest.substring (hostEnd);

    if (tail.startsWithChar (':'))
    {
        int digits = 1;

        while (digits < tail.length() && juce::CharacterFunctions::isDigit (tail[digits]))
            ++digits;

        if (digits == 1 || digits > 6)
            return false;

        tail = tail.substring (digits);

        if (tail.isNotEmpty() && ! (tail.startsWithChar ('/') || tail.startsWithChar ('?') || tail.startsWithChar ('#')))
            return false;
    }

    for (auto c : tail)
        if (! isAllowedAddressCharacter (c))
            return false;

    return true;
}

juce::String DesktopLauncher::findOpener()
{
    const juce::String name (opener);

    if (name.containsChar ('/'))
        return isExecutableFile (name) ? name : juce::String();

    const char* path = std::getenv ("PATH");

    if (path == nullptr)
        return {};

    for (const auto& folder : juce::StringArray::fromTokens (juce::String::fromUTF8 (path), ":", ""))
    {
        // A relative entry would name a folder below whatever the host's working folder happens to be.
        if (! folder.startsWithChar ('/'))
            continue;

        const auto candidate = folder.trimCharactersAtEnd ("/") + "/" + name;

        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

bool DesktopLauncher::launch (const juce::String& target)
{
    // The detacher exits with 0 before it tries to start the opener, so a missing opener is found here or
    // not at all.
    const auto openerPath = findOpener();

    if (openerPath.isEmpty())
        return false;

    std::vector<std::string> arguments { detacher, "--fork", openerPath.toStdString(), target.toStdString() };
    std::vector<char*> argv;

    for (auto& a : arguments)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    // Output discarded, nothing the host has open handed on to the file manager or browser.
    pid_t pid = -1;
    const int result = SpawnAttributes (SpawnAttributes::Grouping::ownGroup, -1).spawn (pid, argv.data());

    if (result != 0)
        return false;

    // The detacher only forks and exits. Its exit is collected here so it never stays a zombie; a host
    // that ignores SIGCHLD has it reaped by the system, and waitpid then reports ECHILD.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

    for (;;)
    {
        int status = 0;
        const pid_t waited = ::waitpid (pid, &status, WNOHANG);

        if (waited == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;

        if (waited < 0 && errno != EINTR)
            return errno == ECHILD;

        if (std::chrono::steady_clock::now() > deadline)
        {
            // A detacher that hangs is not left behind as a zombie either.
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return false;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

bool DesktopLauncher::openFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    return launch (folder.getFullPathName());
}

bool DesktopLauncher::revealInFileManager (const juce::File& fileOrFolder)
{
    if (fileOrFolder.isDirectory())
        return openFolder (fileOrFolder);

    if (! fileOrFolder.existsAsFile())
        return false;

    return openFolder (fileOrFolder.getParentDirectory());
}

bool DesktopLauncher::openWebPage (const juce::String& address)
{
    if (! isWellFormedHttpsAddress (address))
        return false;

    return launch (address);
}

} // namespace hlc
