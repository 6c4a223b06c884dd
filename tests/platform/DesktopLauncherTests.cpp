/*
 * Tests DesktopLauncher, which opens a folder, the folder that holds a file, or an https page by
 * starting an opener program found on PATH. The target is passed as that program's single
 * argument. FakeOpener puts a recording script with the opener's name at the front of PATH and
 * restores PATH when it goes. The tests read back the arguments the script recorded. The cases
 * cover the address rule, arguments containing shell syntax, refusals that must start nothing, and
 * the PATH lookup itself.
 */
#include "platform/DesktopLauncher.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using hlc::DesktopLauncher;

// Puts a recording xdg-open first on PATH for the test's lifetime (setPath replaces PATH instead): it writes
// each argument it got on a line of its own into a file beside it.
class FakeOpener
{
public:
    FakeOpener()
    {
        const auto bin = folder.get().getChildFile ("bin");
        bin.createDirectory();
        // The bin folder's opener is executable; later tests build unusable candidates beside it.
        writeOpener (bin.getChildFile (DesktopLauncher::opener), true);

        // Keeps the previous PATH, or an empty string if PATH is unset, so the destructor can put
        // it back.
        if (const char* path = std::getenv ("PATH"))
            oldPath = path;

        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    // Restores the saved PATH even after setPath has replaced it.
    ~FakeOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    // The recording opener, executable or not; it needs nothing from PATH.
    void writeOpener (const juce::File& script, bool executable) const
    {
        script.getParentDirectory().createDirectory();
        // Writes to a .part file and then renames it, so the record appears complete at once and
        // received() never reads half of it. mv is called by absolute path because PATH may hold
        // only test folders.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record().getFullPathName()
                                    + ".part\"\n/bin/mv \"" + record().getFullPathName() + ".part\" \"" + record().getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (executable);
    }

    // Replaces PATH entirely; the bin folder is searched only when listed.
    void setPath (const juce::StringArray& folders) const { ::setenv ("PATH", folders.joinIntoString (":").toRawUTF8(), 1); }

    juce::File record() const { return folder.file ("arguments.txt"); }

    // The arguments the opener received, once it has run.
    juce::StringArray received() const
    {
        // Waits up to 5 s for the record. If it never appears, the empty file contents give an
        // empty list and the caller's size check fails.
        hlc::test::waitUntil ([this] { return record().existsAsFile(); }, 5000);
        juce::StringArray lines;
        lines.addLines (record().loadFileAsString());
        // Drops the empty line after the last newline, so N arguments give N entries.
        lines.removeEmptyStrings (false);
        return lines;
    }

    hlc::test::TempFolder folder;
    juce::String oldPath;
};

TEST (DesktopLauncher, HttpsAddressRule)
{
    struct Case { const char* address; bool accepted; };
    // Only a lowercase https scheme with a non-empty host is accepted. Rejected forms include a
    // host starting with '-', a space, a quote, a backtick, an underscore, an empty port, a
    // seven-digit port or a port followed by letters. $(id) passes because it is never given to a
    // shell.
    const Case cases[] = {
        { "https://example.com", true },
        { "https://downloads.example.com/halcyra/Halcyra-11.1.pkg", true },
        { "https://example.com:8443/a?b=c&d=e#f", true },
        { "https://127.0.0.1/x", true },
        { "http://example.com/x", false },
        { "HTTPS://example.com", false },
        { "https://", false },
        { "https:///path", false },
        { "https://-rf/", false },
        { "https://exa mple.com", false },
        { "https://example.com/a b", false },
        { "https://example.com/$(id);x|y", true },     // harmless: handed on as one argument
        { "https://example.com/\"; rm -rf ~; \"", false },
        { "https://example.com/`id`", false },
        { "https://example.com:/x", false },
        { "https://example.com:1234567/x", false },
        { "https://example.com:80x", false },
        { "https://ex_ample.com", false },
        { "file:///etc/passwd", false },
        { "--help", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DesktopLauncher::isWellFormedHttpsAddress (juce::String::fromUTF8 (c.address)), c.accepted) << c.address;

    // A host containing bytes outside ASCII is refused.
    EXPECT_FALSE (DesktopLauncher::isWellFormedHttpsAddress (juce::String::fromUTF8 ("https://ex\xc3\xa4mple.com")));
}

TEST (DesktopLauncher, TargetReachesTheOpenerAsOneArgumentAndNoShellRunsIt)
{
    FakeOpener opener;
    hlc::test::TempFolder place;
    // A folder name full of shell syntax; any shell running it would create the pwned files.
    const auto folder = place.file ("a;touch pwned; b $(touch pwned2) 'c'");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (DesktopLauncher::openFolder (folder));
    const auto received = opener.received();
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0], folder.getFullPathName());

    // Gives any stray shell time to create its files before their absence is checked.
    juce::Thread::sleep (100);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST (DesktopLauncher, RevealOpensAFilesFolderAndRefusesWhatDoesNotExist)
{
    FakeOpener opener;
    hlc::test::TempFolder place;
    const auto file = place.file ("song.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // A missing file, and openFolder given a file instead of a folder, are both refused before any
    // opener starts.
    EXPECT_FALSE (DesktopLauncher::revealInFileManager (place.file ("missing.wav")));
    EXPECT_FALSE (DesktopLauncher::openFolder (file));
    EXPECT_FALSE (opener.record().exists());

    ASSERT_TRUE (DesktopLauncher::revealInFileManager (file));
    const auto received = opener.received();
    ASSERT_EQ (received.size(), 1);
    // Revealing a file opens its containing folder, not the file itself.
    EXPECT_EQ (received[0], place.get().getFullPathName());
}

TEST (DesktopLauncher, WebPageOnlyForHttpsAddresses)
{
    FakeOpener opener;

    // The http address is refused, and after 100 ms no record exists, so no opener was started.
    EXPECT_FALSE (DesktopLauncher::openWebPage ("http://example.com/"));
    juce::Thread::sleep (100);
    EXPECT_FALSE (opener.record().exists());

    const juce::String address ("https://example.com/get?a=1&b=$(id)");
    ASSERT_TRUE (DesktopLauncher::openWebPage (address));
    const auto received = opener.received();
    ASSERT_EQ (received.size(), 1);
    // The address arrives unchanged, with its & and $(id) intact.
    EXPECT_EQ (received[0], address);
}

// A fresh system has no opener. Then nothing is started and every request reports failure, so each caller
// shows its failure text; an opener that is found gets the target as its one argument.
TEST (DesktopLauncher, OpensOnlyThroughAnOpenerFoundOnPath)
{
    enum class Path { emptyFolder, notExecutable, folderOfThatName, found, foundAfterUnusableOnes };
    const struct Case
    {
        const char* name;
        Path path;
        bool opens;
    } cases[] = {
        { "no opener anywhere", Path::emptyFolder, false },
        { "an opener without execute permission", Path::notExecutable, false },
        { "a folder of the opener's name", Path::folderOfThatName, false },
        { "an opener", Path::found, true },
        { "an opener after unusable ones", Path::foundAfterUnusableOnes, true },
    };

    hlc::test::TempFolder place;
    const auto song = place.file ("song.wav");
    ASSERT_TRUE (song.replaceWithText ("x"));
    const juce::String page ("https://example.com/download/Halcyra.deb");

    const struct Request
    {
        const char* name;
        std::function<bool()> open;
        juce::String target;
    } requests[] = {
        { "folder", [&] { return DesktopLauncher::openFolder (place.get()); }, place.get().getFullPathName() },
        { "reveal", [&] { return DesktopLauncher::revealInFileManager (song); }, place.get().getFullPathName() },
        { "web page", [&] { return DesktopLauncher::openWebPage (page); }, page },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeOpener opener;
        // Names subfolders of the opener's temporary folder; bin is the one FakeOpener filled with
        // the executable opener.
        const auto folder = [&] (const char* name) { return opener.folder.file (name); };
        const juce::String name (DesktopLauncher::opener);

        // Builds the three unusable candidates: an empty folder, a non-executable opener and a
        // folder carrying the opener's name.
        folder ("empty").createDirectory();
        opener.writeOpener (folder ("not-executable").getChildFile (name), false);
        folder ("folder").getChildFile (name).createDirectory();

        switch (c.path)
        {
            case Path::emptyFolder:            opener.setPath ({ folder ("empty").getFullPathName() }); break;
            case Path::notExecutable:          opener.setPath ({ folder ("not-executable").getFullPathName() }); break;
            case Path::folderOfThatName:       opener.setPath ({ folder ("folder").getFullPathName() }); break;
            case Path::found:                  opener.setPath ({ folder ("bin").getFullPathName() }); break;
            case Path::foundAfterUnusableOnes:
                opener.setPath ({ folder ("empty").getFullPathName(), folder ("not-executable").getFullPathName(),
                                  folder ("folder").getFullPathName(), folder ("bin").getFullPathName() });
                break;
        }

        // findOpener gives an empty string when no folder on PATH holds a usable opener.
        EXPECT_EQ (DesktopLauncher::findOpener().isNotEmpty(), c.opens);

        for (const auto& r : requests)
        {
            SCOPED_TRACE (r.name);
            // Removes the previous request's record so each request is judged on its own.
            opener.record().deleteFile();
            EXPECT_EQ (r.open(), c.opens);

            if (c.opens)
            {
                const auto received = opener.received();
                ASSERT_EQ (received.size(), 1);
                EXPECT_EQ (received[0], r.target);
            }
            else
            {
                // After 100 ms with no record, the failing request started nothing.
                juce::Thread::sleep (100);
                EXPECT_FALSE (opener.record().exists());
            }
        }
    }
}
} // namespace
