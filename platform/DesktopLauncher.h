#pragma once

#include <juce_core/juce_core.h>

namespace hlc
{

/*  Hands a folder or a web page to the desktop's own programs (file manager, browser).

    macOS does this through NSWorkspace; on Linux the desktop's choice is reached through xdg-open. JUCE's
    own helpers (File::revealToUser, URL::launchInDefaultBrowser, Process::openDocument) paste the path or
    address into a /bin/sh command line, so a file named "a;cmd.wav" or a crafted address from a server
    would run commands. Here the target is always one element of an argument vector.

    The opener is looked up before anything is started: the detacher reports success before it tries to
    start it, so a system without one would otherwise report every folder and page as opened.

    The opener runs detached, in a session of its own with its output discarded: a file manager or browser
    that it starts outlives the plug-in window and the host, and never writes into a pipe of ours. Nothing
    waits for it beyond the few milliseconds its launcher takes to fork.
*/
class DesktopLauncher
{
public:
    // The program that opens a folder or an address; looked up on PATH (a fresh system may have none).
   #if JUCE_MAC
    static constexpr const char* opener = "/usr/bin/open";
   #else
    static constexpr const char* opener = "xdg-open";
   #endif

    // Opens the folder in the file manager. False when it is not an existing folder or nothing could be
    // started.
    static bool openFolder (const juce::File& folder);

    // Shows a file or folder in the file manager: a folder is opened, a file's folder is opened.
    static bool revealInFileManager (const juce::File& fileOrFolder);

    // Opens a web page in the browser; only a well-formed https address is handed on.
    static bool openWebPage (const juce::String& address);

    // "https://" + a host of letters, digits, dots and dashes (optionally ":port") + an optional path,
    // query or fragment of printable ASCII without blanks, quotes, backslashes or angle brackets.
    static bool isWellFormedHttpsAddress (const juce::String& address);

    // Starts the opener by its full path with one target argument, detached. False when there is no
    // opener or it could not be started.
    static bool launch (const juce::String& target);

    // The opener's full path: the first executable regular file of that name in an absolute PATH folder
    // (links followed), or empty when there is none.
    static juce::String findOpener();
};

} // namespace hlc
