#pragma once

#include "manager/InstallLayout.h"
#include "manager/ManagerView.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace hlc::manager::test
{

/*  A system root of the test's own (with a blank in its name, as real paths have), a resource folder with
    an uninstall script, and a fake privileged runner that adds a line to its record each time it starts and
    then runs its arguments, as pkexec does once the user has agreed. The script and its folder belong to the test's user and are
    writable by no one else, so they pass the owner check with the test's user as the expected owner.
*/
class ManagerTestFolder
{
public:
    ManagerTestFolder()
    {
        root().createDirectory();
        resources().createDirectory();
        ::chmod (resources().getFullPathName().toRawUTF8(), 0755);
        writeExecutable (runner(), "#!/bin/bash\necho started >> \"" + runnerRecord().getFullPathName() + "\"\nexec \"$@\"\n");
    }

    juce::File root() const { return folder.file ("system root"); }
    juce::File resources() const { return folder.file ("resources"); }
    juce::File script() const { return resources().getChildFile ("uninstall.sh"); }
    juce::File runner() const { return folder.file ("fake-pkexec"); }
    juce::File runnerRecord() const { return folder.file ("runner-started"); }

    // How often the runner has started so far.
    int runnerStarts() const
    {
        juce::StringArray lines;
        lines.addLines (runnerRecord().loadFileAsString());
        lines.removeEmptyStrings();
        return lines.size();
    }

    InstallLayout layout() const { return { root().getFullPathName() }; }

    UninstallSettings settings() const
    {
        UninstallSettings s;
        s.runner = runner().getFullPathName();
        s.expectedScriptOwner = ::getuid();
        return s;
    }

    ManagerEnvironment environment (std::function<void()> quit = {}) const
    {
        ManagerEnvironment e;
        e.layout = layout();
        e.resourceFolder = resources();
        e.ownVersion = "11.0.184";
        e.uninstall = settings();
        e.quit = std::move (quit);
        return e;
    }

    // The uninstall script with the given body, mode 0755 unless told otherwise.
    void writeScript (const juce::String& body, mode_t mode = 0755) const
    {
        writeExecutable (script(), "#!/bin/bash\n" + body + "\n", mode);
    }

    static void writeExecutable (const juce::File& file, const juce::String& text, mode_t mode = 0755)
    {
        file.replaceWithText (text, false, false, "\n");
        ::chmod (file.getFullPathName().toRawUTF8(), mode);
    }

    // A folder below the root, made with all its parents.
    juce::File makeFolder (const juce::String& path) const
    {
        const auto f = juce::File (root().getFullPathName() + path);
        f.createDirectory();
        return f;
    }

    // A small file below the root, made with all its parent folders.
    juce::File makeFile (const juce::String& path) const
    {
        const auto f = juce::File (root().getFullPathName() + path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
        return f;
    }

    hlc::test::TempFolder folder;
};

} // namespace hlc::manager::test
