/*
 * Checks the install status of the five items the manager shows: the path each item gets below a
 * root, how a row turns what is on disk into present or absent plus a text, that rows change only
 * on a refresh, the header's version line and the fixed layout width. Each scenario builds its own
 * ManagerTestFolder, so the root starts empty and the rows see only what the test puts there. The
 * view is built after the disk is prepared, because it reads the status when it is constructed and
 * then only again after a completed refresh.
 */
#include "manager/InstallLayout.h"
#include "manager/ManagerStyle.h"
#include "manager/ManagerTexts.h"
#include "manager/ManagerView.h"
#include "tests/manager/ManagerTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace hlc::manager;
using hlc::manager::test::ManagerTestFolder;

// Writing the file first creates Contents/Resources, so the bundle folder exists afterwards; the
// JSON is written as given, malformed text included.
void writeModuleInfo (const juce::File& bundle, const juce::String& json)
{
    const auto info = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    info.getParentDirectory().createDirectory();
    info.replaceWithText (json);
}

TEST (InstallStatus, ItemsInTheirOrderWithTheirPaths)
{
    // The root is prefixed as text to each absolute system path, so "/r" followed by
    // "/usr/local/lib/vst3/Halcyra.vst3" gives the first path below.
    const auto items = makeStatusItems ({ "/r" });
    ASSERT_EQ (items.size(), 5u);

    const struct { const char* id; const char8_t* title; const char* path; } expected[] = {
        { "vst", u8"VST3 – Halcyra", "/r/usr/local/lib/vst3/Halcyra.vst3" },
        { "vstfx", u8"VST3 – Halcyra FX", "/r/usr/local/lib/vst3/Halcyra FX.vst3" },
        { "au", u8"Audio Unit – Halcyra", "/r/Library/Audio/Plug-Ins/Components/Halcyra.component" },
        { "aufx", u8"Audio Unit – Halcyra FX", "/r/Library/Audio/Plug-Ins/Components/Halcyra FX.component" },
        { "engine", u8"KI-Engine", "/r/opt/halcyra/engine" },
    };

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].id);
        // The titles contain an en dash, so the expected text goes through texts::utf8 instead of
        // a narrow literal.
        EXPECT_EQ (items[i].title, texts::utf8 (expected[i].title));
        EXPECT_EQ (items[i].path, expected[i].path);
    }
}

// Each case installs one thing below a fresh root and reads the row built for it.
TEST (InstallStatus, RowsShowWhatIsInstalled)
{
    enum class Setup { nothing, bundleWithInfo, bundleWithoutInfo, plainFile, folder, danglingLink };

    // Taken together, the cases give the rule: a readable JSON whose Version is a string shows
    // that string, even when it is empty; any other present item shows Installiert; an absent item
    // shows Nicht gefunden.
    const struct Case
    {
        const char* name;
        const char* rowId;
        Setup setup;
        const char* moduleInfo;
        bool present;
        const char8_t* text;
    } cases[] = {
        { "bundle with a version", "vst", Setup::bundleWithInfo, R"({ "Name": "Halcyra", "Version": "11.0.184" })", true, u8"11.0.184" },
        { "bundle without information file", "vstfx", Setup::bundleWithoutInfo, "", true, u8"Installiert" },
        { "information without a version", "vst", Setup::bundleWithInfo, R"({ "Name": "Halcyra" })", true, u8"Installiert" },
        { "empty version string wins", "vstfx", Setup::bundleWithInfo, R"({ "Version": "" })", true, u8"" },
        { "version that is no string", "vst", Setup::bundleWithInfo, R"({ "Version": 11 })", true, u8"Installiert" },
        { "unreadable information file", "vst", Setup::bundleWithInfo, "{ not json", true, u8"Installiert" },
        { "plain file instead of a bundle", "vstfx", Setup::plainFile, "", true, u8"Installiert" },
        { "audio unit bundle", "aufx", Setup::bundleWithInfo, R"({ "Version": "2.1" })", true, u8"2.1" },
        { "engine folder", "engine", Setup::folder, "", true, u8"Installiert" },
        { "missing bundle", "vst", Setup::nothing, "", false, u8"Nicht gefunden" },
        { "missing engine", "engine", Setup::nothing, "", false, u8"Nicht gefunden" },
        { "link to nothing", "vst", Setup::danglingLink, "", false, u8"Nicht gefunden" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManagerTestFolder folder;
        const auto items = makeStatusItems (folder.layout());
        // Every rowId in the table is one of the five ids, so the iterator is dereferenced without
        // a check.
        const auto item = *std::find_if (items.begin(), items.end(), [&c] (const StatusItem& i) { return i.id == c.rowId; });
        const juce::File target (item.path);
        // The parent folder is made in every case, Setup::nothing included, so only the item
        // itself can be missing.
        target.getParentDirectory().createDirectory();

        switch (c.setup)
        {
            case Setup::nothing: break;
            case Setup::bundleWithInfo: writeModuleInfo (target, c.moduleInfo); break;
            case Setup::bundleWithoutInfo: target.getChildFile ("Contents/x86_64-linux").createDirectory(); break;
            case Setup::plainFile: target.replaceWithText ("not a bundle"); break;
            case Setup::folder: target.createDirectory(); break;
            // The link is created at the item's path and points at gone, which never exists, so
            // following it finds nothing and the row counts as absent.
            case Setup::danglingLink: folder.root().getChildFile ("gone").createSymbolicLink (target, true); break;
        }

        ManagerView view (folder.environment());
        const auto* row = view.findRow (c.rowId);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getStatus().present, c.present);
        EXPECT_EQ (row->getStatus().text, texts::utf8 (c.text));
        // Present rows show a filled green check mark; absent rows show a minus sign in the
        // secondary text colour.
        EXPECT_EQ (row->getIcon().getSymbol(), c.present ? SymbolIcon::Symbol::checkmarkCircleFill : SymbolIcon::Symbol::minusCircle);
        EXPECT_EQ (row->getIcon().getSymbolColour(), c.present ? style::green : style::secondaryText);

        // Nothing else is installed, so every other row reads "Nicht gefunden".
        for (const auto& other : items)
        {
            if (other.id != c.rowId)
                EXPECT_EQ (view.findRow (other.id)->getStatus().text, texts::notFound) << other.id;
        }
    }
}

TEST (InstallStatus, RefreshTestsEveryRowAgain)
{
    ManagerTestFolder folder;
    ManagerView view (folder.environment());
    // Index 1 is the vstfx row, following the order checked in ItemsInTheirOrderWithTheirPaths.
    const auto bundle = juce::File (makeStatusItems (folder.layout())[1].path);

    EXPECT_EQ (view.findRow ("vstfx")->getStatus().text, texts::notFound);

    // Installed while the window is open: nothing changes until "Aktualisieren".
    bundle.createDirectory();
    writeModuleInfo (bundle, R"({ "Version": "11.0.184" })");
    EXPECT_EQ (view.findRow ("vstfx")->getStatus().text, texts::notFound);

    view.findButton (texts::refresh)->triggerClick();
    // A refresh finishes asynchronously and raises the counter once per completed pass, so the
    // test waits for 1 here and for 2 below.
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return view.getState().refresh == 1; }));
    EXPECT_EQ (view.findRow ("vstfx")->getStatus().text, "11.0.184");
    EXPECT_TRUE (view.findRow ("vstfx")->getStatus().present);

    // Removed again.
    bundle.deleteRecursively();
    view.findButton (texts::refresh)->triggerClick();
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return view.getState().refresh == 2; }));
    EXPECT_EQ (view.findRow ("vstfx")->getStatus().text, texts::notFound);
}

TEST (InstallStatus, HeaderVersionLine)
{
    EXPECT_EQ (ManagerView::versionLine ("11.0.184"), "Version 11.0.184");
    // An empty version shows an en dash in place of the number.
    EXPECT_EQ (ManagerView::versionLine (""), texts::utf8 (u8"Version –"));

    ManagerTestFolder folder;
    auto environment = folder.environment();
    environment.ownVersion = {};
    ManagerView view (environment);
    EXPECT_EQ (view.getVersionLine(), texts::utf8 (u8"Version –"));
}

TEST (InstallStatus, ContentIsFixedAt595WideWhateverItShows)
{
    ManagerTestFolder folder;
    ManagerView view (folder.environment());
    EXPECT_EQ (view.getWidth(), 595);
    EXPECT_GT (view.getHeight(), 300);
    // 26 + 543 + 26 = 595, so the status box has an equal margin of 26 on each side.
    EXPECT_EQ (view.findChildWithID ("statusBox")->getBounds().getX(), 26);
    EXPECT_EQ (view.findChildWithID ("statusBox")->getBounds().getWidth(), 543);
}
} // namespace
