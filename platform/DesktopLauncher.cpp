#include "platform/DesktopLauncher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

bool DesktopLauncher::launch (const juce::String& target)
{
    std::vector<std::string> arguments { detacher, "--fork", opener, target.toStdString() };
    std::vector<char*> argv;

    for (auto& a : arguments)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    // Nothing the host has open reaches the file manager or browser.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = -1;
    const int result = ::posix_spawn (&pid, detacher, &actions, &attributes, argv.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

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
