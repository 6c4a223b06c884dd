#pragma once

#include "manager/BusySpinner.h"
#include "manager/InstallLayout.h"
#include "manager/ManagerAlert.h"
#include "manager/ManagerLookAndFeel.h"
#include "manager/StatusBox.h"
#include "manager/SymbolIcon.h"
#include "manager/TextBlock.h"
#include "manager/UninstallRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace hlc::manager
{

// What the window depends on outside itself; the program passes the real system, tests their own.
struct ManagerEnvironment
{
    InstallLayout layout;
    juce::File resourceFolder;  // the folder holding uninstall.sh; juce::File() when there is none
    juce::String ownVersion;    // the application's short version
    UninstallSettings uninstall;
    std::function<void()> quit; // "Schließen"
};

/*  The manager window's whole content: header, plug-in notice, installation status, folder buttons and the
    uninstall section with its two alerts. Its width is fixed at 595; its height follows the content.

    All state lives on the message thread. An uninstall runs on a worker of its own; its result comes back
    through the message loop, and until then the rest of the window stays usable.
*/
class ManagerView : public juce::Component
{
public:
    struct State
    {
        bool confirm = false;
        bool busy = false;
        bool finished = false;
        juce::String cleanupNotice;
        bool failed = false;
        juce::String error;
        juce::int64 refresh = 0;
    };

    explicit ManagerView (ManagerEnvironment environment);
    ~ManagerView() override;

    const State& getState() const noexcept { return state; }

    // Starts an uninstall run on a worker and returns at once; ignored while one is in progress.
    void uninstall();

    // Runs the script as administrator and blocks until it has ended.
    static UninstallResult invoke (const juce::String& scriptPath, const UninstallSettings& settings = {});

    // "Version " and the version, or "–" when there is none.
    static juce::String versionLine (const juce::String& ownVersion);

    // For tests and the window: the parts a user sees.
    juce::String getVersionLine() const { return versionText.getText(); }
    const StatusRow* findRow (const juce::String& id) const;
    juce::TextButton* findButton (const juce::String& text);
    ManagerAlert* getAlert() const noexcept { return alert.get(); }
    bool isShowingBusyIndicator() const { return spinner.isVisible() && busyText.isVisible(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setState (const State& newState);
    void complete (UninstallResult result);
    void openFolder (const juce::String& path);
    void updateContent();
    void updateAlert();
    int layOut (bool apply);

    ManagerEnvironment environment;
    State state;
    juce::int64 builtRefresh = -1;

    ManagerLookAndFeel lookAndFeel;
    SymbolIcon headerIcon;
    TextBlock titleText, versionText, notice;
    std::unique_ptr<StatusBox> statusBox;
    juce::TextButton vstButton, auButton, refreshButton;
    int dividerY = 0;

    TextBlock explanation;
    juce::TextButton uninstallButton;
    BusySpinner spinner;
    TextBlock busyText;

    SymbolIcon doneIcon;
    TextBlock doneText, noticeText;
    juce::TextButton closeButton;

    enum class AlertKind { none, confirmation, failure };
    AlertKind alertKind = AlertKind::none;
    std::unique_ptr<ManagerAlert> alert, retiredAlert;

    std::unique_ptr<UninstallRun> run;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManagerView)
};

} // namespace hlc::manager
