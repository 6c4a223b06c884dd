#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hlc::test
{

/*  A pointer on a window that has no screen: presses, moves and releases go through JUCE's own mouse sources
    and reach whichever child lies under the point, with the button state, click and drag handling that a
    user's gesture gets. For as long as the pen lives, the window sits in a stand-in for the host's native
    window, whose platform window is a stub.

    It is a pen, not a mouse: a mouse source asks the X server where the pointer is and whether it is over a
    button, and these tests run without a display; a pen answers both from its own last event.
*/
class TestPen final
{
public:
    explicit TestPen (juce::Component& windowToUse) : window (windowToUse)
    {
        window.setVisible (true);
        host.setSize (window.getRight(), window.getBottom());
        host.addChildComponent (window);
        host.setVisible (true);
        host.addToDesktop (0);
    }

    ~TestPen()
    {
        if (down)
            release();

        host.removeFromDesktop();
        host.removeChildComponent (&window);
    }

    // The centre of a child of the window, where the pen puts it.
    juce::Point<float> centreOf (juce::Component& child) const
    {
        return host.getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat();
    }

    void press (juce::Point<float> at)
    {
        send (at, juce::ModifierKeys::leftButtonModifier);
        down = true;
    }

    void moveTo (juce::Point<float> at) { send (at, down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys()); }

    void release()
    {
        down = false;
        send (last, {});
    }

    // Presses, moves `distance` pixels to the right in small steps as a hand does, and releases there.
    void drag (juce::Point<float> from, float distance)
    {
        press (from);

        for (float moved = 2.0f; moved < distance; moved += 2.0f)
            moveTo (from.translated (moved, 0.0f));

        moveTo (from.translated (distance, 0.0f));
        release();
    }

    void click (juce::Point<float> at)
    {
        press (at);
        release();
    }

private:
    // The host's window as the platform layer sees it: here, nothing but its place.
    struct StubPeer final : juce::ComponentPeer
    {
        StubPeer (juce::Component& c, int styleFlags) : juce::ComponentPeer (c, styleFlags) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>&, bool) override {}
        juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return component.getLocalBounds().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        // Never focused, so that a press does not move the keyboard focus, which would ask the display.
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {}; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    };

    struct HostWindow final : juce::Component
    {
        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new StubPeer (*this, styleFlags); }
    };

    void send (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        last = at;

        if (auto* peer = host.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, at, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++time);
    }

    juce::Component& window;
    HostWindow host;
    juce::Point<float> last;
    juce::int64 time = juce::Time::currentTimeMillis();
    bool down = false;
};

} // namespace hlc::test
