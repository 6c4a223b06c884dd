#include "platform/DesktopLauncher.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using hlc::DesktopLauncher;

// Puts a recording xdg-open first on PATH for the test's lifetime: it writes each argument it got on a
// line of its own into a file beside it.
class FakeOpener
{
public:
    FakeOpener()
    {
        const auto bin = folder.get().getChildFile ("bin");
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record().getFullPathName()
                                    + ".part\"\nmv \"" + record().getFullPathName() + ".part\" \"" + record().getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        if (const char* path = std::getenv ("PATH"))
            oldPath = path;

        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File record() const { return folder.file ("arguments.txt"); }

    // The arguments the opener received, once it has run.
    juce::StringArray received() const
    {
        hlc::test::waitUntil ([this] { return record().existsAsFile(); }, 5000);
        juce::StringArray lines;
        lines.addLines (record().loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

    hlc::test::TempFolder folder;
    juce::String oldPath;
};

TEST (DesktopLauncher, HttpsAddressRule)
{
    struct Case { const char* address; bool accepted; };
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

    EXPECT_FALSE (DesktopLauncher::isWellFormedHttpsAddress (juce::String::fromUTF8 ("https://ex\xc3\xa4mple.com")));
}

TEST (DesktopLauncher, TargetReachesTheOpenerAsOneArgumentAndNoShellRunsIt)
{
    FakeOpener opener;
    hlc::test::TempFolder place;
    const auto folder = place.file ("a;touch pwned; b $(touch pwned2) 'c'");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (DesktopLauncher::openFolder (folder));
    const auto received = opener.received();
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0], folder.getFullPathName());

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

    EXPECT_FALSE (DesktopLauncher::revealInFileManager (place.file ("missing.wav")));
    EXPECT_FALSE (DesktopLauncher::openFolder (file));
    EXPECT_FALSE (opener.record().exists());

    ASSERT_TRUE (DesktopLauncher::revealInFileManager (file));
    const auto received = opener.received();
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0], place.get().getFullPathName());
}

TEST (DesktopLauncher, WebPageOnlyForHttpsAddresses)
{
    FakeOpener opener;

    EXPECT_FALSE (DesktopLauncher::openWebPage ("http://example.com/"));
    juce::Thread::sleep (100);
    EXPECT_FALSE (opener.record().exists());

    const juce::String address ("https://example.com/get?a=1&b=$(id)");
    ASSERT_TRUE (DesktopLauncher::openWebPage (address));
    const auto received = opener.received();
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0], address);
}
} // namespace
