/*
 * Drives ManagerView through the uninstall flow, using the fake privileged runner and the script
 * from ManagerTestFolder. The uninstall button asks for confirmation; confirming starts the
 * runner, which records its start and runs the script. The view stays busy until the script ends,
 * then shows either the done form with a refreshed status or the failure alert. A
 * FL_DATABASE_CLEANUP_RESULT line in the script's output selects the cleanup notice, as the
 * SKIPPED and DEFERRED cases show. Runs end asynchronously, so results are awaited with waitUntil.
 */
#include "manager/ManagerTexts.h"
#include "manager/ManagerView.h"
#include "tests/manager/ManagerTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace hlc::manager;
using hlc::manager::test::ManagerTestFolder;
using hlc::test::waitUntil;

// A missing or disabled button fails here instead of a click silently doing nothing; the short
// message pump lets messages posted by the click be handled before the caller checks the state.
void press (ManagerView& view, const juce::String& text)
{
    auto* button = view.findButton (text);
    ASSERT_NE (button, nullptr) << text;
    ASSERT_TRUE (button->isEnabled()) << text;
    button->triggerClick();
    hlc::test::pumpMessages (20);
}

// Presses the uninstall button, then "Deinstallieren" in the confirmation alert.
void confirmUninstall (ManagerView& view)
{
    press (view, texts::uninstallButton);
    ASSERT_TRUE (view.getState().confirm);
    ASSERT_NE (view.getAlert(), nullptr);
    EXPECT_EQ (view.getAlert()->getTitle(), texts::confirmTitle);
    EXPECT_EQ (view.getAlert()->getMessage(), texts::confirmMessage);
    // Confirming closes the alert and clears confirm; the run has started but may still be busy
    // when this returns.
    press (view, texts::confirmUninstall);
    EXPECT_FALSE (view.getState().confirm);
}

void saveSnapshot (ManagerView& view, const juce::String& phase)
{
    const juce::File folder (HLC_MANAGER_SNAPSHOT_DIR);
    folder.createDirectory();
    // A scale of 2.0 makes the image twice the view's size, which the last running-phase check
    // expects as 595 * 2 wide.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f);
    const auto file = folder.getChildFile ("manager-" + phase + ".png");
    // FileOutputStream appends to an existing file, so the old picture is deleted first to leave
    // only the new one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

TEST (ManagerView, CancelInTheConfirmationRunsNothing)
{
    ManagerTestFolder folder;
    // The script would succeed, so any run would leave a trace; the runner's record never
    // appearing shows nothing was started.
    folder.writeScript ("echo FL_DATABASE_CLEANUP_RESULT=SKIPPED");
    ManagerView view (folder.environment());

    press (view, texts::uninstallButton);
    ASSERT_TRUE (view.getState().confirm);
    press (view, texts::cancel);

    hlc::test::pumpMessages (200);
    EXPECT_FALSE (view.getState().confirm);
    EXPECT_FALSE (view.getState().busy);
    EXPECT_EQ (view.getAlert(), nullptr);
    EXPECT_FALSE (folder.runnerRecord().exists());
    EXPECT_EQ (view.getState().refresh, 0);
}

TEST (ManagerView, SuccessShowsTheDoneFormAndRefreshesTheStatus)
{
    ManagerTestFolder folder;
    const auto engine = folder.makeFolder ("/opt/halcyra/engine");
    // The script removes the engine folder and reports DEFERRED, so the refresh after success
    // finds the engine gone and the notice is noticeDeferred.
    folder.writeScript ("rm -rf \"" + engine.getFullPathName() + "\"\necho FL_DATABASE_CLEANUP_RESULT=DEFERRED");
    int quits = 0;
    ManagerView view (folder.environment ([&quits] { ++quits; }));
    EXPECT_TRUE (view.findRow ("engine")->getStatus().present);

    confirmUninstall (view);
    ASSERT_TRUE (waitUntil ([&] { return ! view.getState().busy; }, hlc::test::ownSessionTimeoutMs));

    const auto& state = view.getState();
    EXPECT_TRUE (state.finished);
    EXPECT_FALSE (state.failed);
    EXPECT_EQ (state.cleanupNotice, texts::noticeDeferred);
    EXPECT_EQ (state.refresh, 1);
    EXPECT_EQ (view.findRow ("engine")->getStatus().text, texts::notFound);
    // The done form hides the uninstall button and offers Close, which calls the quit callback
    // exactly once.
    EXPECT_FALSE (view.findButton (texts::uninstallButton)->isVisible());

    press (view, texts::close);
    EXPECT_EQ (quits, 1);
}

// Every failure ends in the failure alert; "OK" returns to the ready form, and a new attempt is possible.
TEST (ManagerView, FailureShowsTheAlertAndAllowsAnotherAttempt)
{
    // The first three cases never run the script: a missing script, one without execute permission
    // (0644) and one others may write (0777) each give scriptMissing. The last two do run it: the
    // alert shows what the script printed, including its final newline, or empty text when it
    // printed nothing.
    const struct Case
    {
        const char* name;
        bool writeScript;
        mode_t mode;
        const char* body;
        juce::String alertText;
    } cases[] = {
        { "no script", false, 0755, "", texts::scriptMissing },
        { "script without execute permission", true, 0644, "exit 0", texts::scriptMissing },
        { "script others may change", true, 0777, "exit 0", texts::scriptMissing },
        { "script fails", true, 0755, "echo 'rm: cannot remove'\nexit 1", "rm: cannot remove\n" },
        { "script fails silently", true, 0755, "exit 1", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerTestFolder folder;

        if (c.writeScript)
            folder.writeScript (c.body, c.mode);

        ManagerView view (folder.environment());
        confirmUninstall (view);
        ASSERT_TRUE (waitUntil ([&] { return ! view.getState().busy; }, hlc::test::ownSessionTimeoutMs));

        EXPECT_TRUE (view.getState().failed);
        EXPECT_FALSE (view.getState().finished);
        EXPECT_EQ (view.getState().error, c.alertText);
        // A failed run does not refresh the status.
        EXPECT_EQ (view.getState().refresh, 0);
        ASSERT_NE (view.getAlert(), nullptr);
        EXPECT_EQ (view.getAlert()->getTitle(), texts::failureTitle);
        EXPECT_EQ (view.getAlert()->getMessage(), c.alertText);

        press (view, texts::ok);
        EXPECT_FALSE (view.getState().failed);
        EXPECT_EQ (view.getAlert(), nullptr);
        EXPECT_TRUE (view.findButton (texts::uninstallButton)->isEnabled());
        EXPECT_TRUE (view.findButton (texts::uninstallButton)->isVisible());

        // A second attempt runs again.
        folder.writeScript ("echo FL_DATABASE_CLEANUP_RESULT=SKIPPED");
        confirmUninstall (view);
        ASSERT_TRUE (waitUntil ([&] { return ! view.getState().busy; }, hlc::test::ownSessionTimeoutMs));
        EXPECT_TRUE (view.getState().finished);
        EXPECT_EQ (view.getState().cleanupNotice, texts::noticeSkipped);
        EXPECT_EQ (view.getState().refresh, 1);
    }
}

// While the script runs, only the uninstall button is disabled; the status and folder buttons keep working.
// The window also saves a picture of each phase into the build folder.
TEST (ManagerView, RunningPhaseAndSnapshotsOfEveryPhase)
{
    ManagerTestFolder folder;
    // The script loops until this file exists, so the test decides when the run ends; it then
    // prints a pkexec-style message and exits with 126 to reach the failure alert.
    const auto release = folder.folder.file ("release");
    // Two VST3 bundles and the engine are installed so the pictures show present rows, one of them
    // with a version.
    folder.makeFolder ("/usr/local/lib/vst3/Halcyra.vst3/Contents/Resources")
        .getChildFile ("moduleinfo.json")
        .replaceWithText (R"({ "Version": "11.0.184" })");
    folder.makeFolder ("/usr/local/lib/vst3/Halcyra FX.vst3");
    folder.makeFolder ("/opt/halcyra/engine");
    folder.writeScript ("while [ ! -e \"" + release.getFullPathName() + "\" ]; do sleep 0.02; done\necho 'pkexec: Request dismissed'\nexit 126");

    ManagerView view (folder.environment());
    saveSnapshot (view, "ready");

    press (view, texts::uninstallButton);
    saveSnapshot (view, "confirming");
    press (view, texts::confirmUninstall);

    ASSERT_TRUE (view.getState().busy);
    // Waiting for the runner to start makes sure the script is really running before the busy
    // indicator is checked and the picture taken.
    ASSERT_TRUE (waitUntil ([&] { return folder.runnerStarts() == 1; }));
    EXPECT_TRUE (view.isShowingBusyIndicator());
    EXPECT_FALSE (view.findButton (texts::uninstallButton)->isEnabled());
    saveSnapshot (view, "running");

    // Refresh still works during a run: it raises the counter to 1 while busy stays set.
    press (view, texts::refresh);
    EXPECT_EQ (view.getState().refresh, 1);
    EXPECT_TRUE (view.findButton (texts::openVst3Folder)->isEnabled());
    EXPECT_TRUE (view.getState().busy);

    // No second run starts while one runs, even when asked directly, and the first one goes on.
    view.uninstall();
    hlc::test::pumpMessages (300);
    EXPECT_EQ (folder.runnerStarts(), 1);
    EXPECT_TRUE (view.getState().busy);

    release.replaceWithText ("go");
    ASSERT_TRUE (waitUntil ([&] { return ! view.getState().busy; }, hlc::test::ownSessionTimeoutMs));
    EXPECT_FALSE (view.isShowingBusyIndicator());
    // The error is the script's output, newline included.
    EXPECT_EQ (view.getState().error, "pkexec: Request dismissed\n");
    saveSnapshot (view, "failed");
    press (view, texts::ok);

    folder.writeScript ("echo FL_DATABASE_CLEANUP_RESULT=SKIPPED");
    confirmUninstall (view);
    ASSERT_TRUE (waitUntil ([&] { return view.getState().finished; }, hlc::test::ownSessionTimeoutMs));
    saveSnapshot (view, "done");

    // Each picture is read back from disk, so the check covers every file that was written, not
    // only the last image.
    for (auto* phase : { "ready", "confirming", "running", "failed", "done" })
    {
        const auto image = juce::ImageFileFormat::loadFrom (juce::File (HLC_MANAGER_SNAPSHOT_DIR).getChildFile (juce::String ("manager-") + phase + ".png"));
        EXPECT_EQ (image.getWidth(), 595 * 2) << phase;
    }
}

TEST (ManagerView, ClosingTheWindowDuringARunAbandonsIt)
{
    ManagerTestFolder folder;
    // The script sleeps for 30 seconds, far beyond the 10-second limit checked at the end.
    folder.writeScript ("sleep 30");
    const auto start = juce::Time::getMillisecondCounter();

    {
        ManagerView view (folder.environment());
        confirmUninstall (view);
        // Waiting for the record makes sure the run has started before the view is destroyed at
        // the end of the block.
        ASSERT_TRUE (waitUntil ([&] { return folder.runnerRecord().exists(); }));
    }

    // The completion of the abandoned run never reaches the destroyed window.
    hlc::test::pumpMessages (200);
    // Staying under 10 seconds shows that destroying the view did not wait for the sleeping
    // script; the counter is unsigned, hence 10000u.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);
}

// Puts a recording xdg-open first on PATH: it writes each argument on a line of its own.
TEST (ManagerView, FolderButtonsHandTheFolderToTheOpenerAsOneArgument)
{
    ManagerTestFolder folder;
    const auto bin = folder.folder.file ("bin");
    bin.createDirectory();
    const auto record = folder.folder.file ("opened.txt");
    // Because printf writes one argument per line, a path split into several arguments would
    // appear as several lines.
    ManagerTestFolder::writeExecutable (bin.getChildFile ("xdg-open"),
                                        "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + record.getFullPathName() + "\"\n");
    // The old PATH is kept so the recording opener can be put in front and the original restored
    // at the end.
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto vst = folder.makeFolder (InstallLayout::vst3Folder);
    ManagerView view (folder.environment());

    // The Audio Unit folder does not exist: nothing is opened, nothing changes.
    const auto before = view.getState();
    press (view, texts::openAuFolder);
    // Pumping messages gives time for an opener that was started by mistake to write its record.
    hlc::test::pumpMessages (300);
    EXPECT_FALSE (record.exists());
    EXPECT_EQ (view.getState().refresh, before.refresh);
    EXPECT_EQ (view.getAlert(), nullptr);

    press (view, texts::openVst3Folder);
    // Waiting for the trailing newline ensures the line is complete before it is read.
    ASSERT_TRUE (waitUntil ([&] { return record.existsAsFile() && record.loadFileAsString().endsWith ("\n"); }));
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    // The root's name contains a blank, so exactly one line shows that the whole path arrived as
    // one argument.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], vst.getFullPathName());

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
}
} // namespace
