#include "manager/ManagerView.h"
#include "manager/ManagerTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace hlc::manager;

// The one window: fixed content width, height following the content, closing it ends the program.
class ManagerWindow : public juce::DocumentWindow
{
public:
    explicit ManagerWindow (ManagerEnvironment environment)
        : juce::DocumentWindow (texts::appTitle, juce::Colour (0xffececec),
                                juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton,
                                false)
    {
        setUsingNativeTitleBar (true);
        setResizable (false, false);
        setContentOwned (new ManagerView (std::move (environment)), true);
        centreWithSize (getWidth(), getHeight());

        // The native window is made only now, once, with its final size and position. Made earlier (as a
        // DocumentWindow does by default, at its 128 x 128 minimum, and again when it switches to the native
        // title bar), a busy window manager may place it with one of those early sizes, and the window
        // takes the window manager's geometry as its own: a fixed-size window would then stay 128 x 128.
        addToDesktop();
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class HalcyraManager : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return texts::appTitle; }
    const juce::String getApplicationVersion() override { return HLC_MANAGER_VERSION; }

    void initialise (const juce::String&) override
    {
        ManagerEnvironment environment;
        // The installer puts the resource folder beside the program.
        const auto resources = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("resources");
        environment.resourceFolder = resources.isDirectory() ? resources : juce::File();
        environment.ownVersion = getApplicationVersion();
        environment.quit = [] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); };
        window = std::make_unique<ManagerWindow> (std::move (environment));
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<ManagerWindow> window;
};
} // namespace

START_JUCE_APPLICATION (HalcyraManager)
