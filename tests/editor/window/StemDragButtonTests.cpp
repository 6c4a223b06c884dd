// The drag-out button: when a press becomes an external file drag, what it offers, and what onClick sees.
#include "tests/editor/window/EditorBehaviourTestAccess.h"

namespace
{
using hlc::test::DragRecorder;

// Every event reports (20, 10) as the press point, so how far a drag has moved is measured from
// there.
juce::MouseEvent mouseAt (StemDragButton& button, juce::Point<float> position, bool dragged)
{
    return hlc::test::mouseOn (button, position, { 20.0f, 10.0f }, dragged);
}

// A button with a file on disk, pressed at (20, 10).
struct PressedButton
{
    // The file exists with content, the 200 by 30 bounds hold every test point, and the press
    // happens here, so each test starts in the middle of a gesture.
    PressedButton()
    {
        file.replaceWithText ("stem");
        button.setBounds (0, 0, 200, 30);
        // The provider reads provided through this on each call, so a test can change what is
        // offered while the press lasts.
        button.fileProvider = [this] { return provided; };
        button.mouseDown (mouseAt (button, { 20.0f, 10.0f }, false));
    }

    void dragBy (float dx, float dy) { button.mouseDrag (mouseAt (button, { 20.0f + dx, 10.0f + dy }, true)); }

    // Declared in this order so the temp folder exists before the file path is taken, and both
    // exist before the button.
    hlc::test::TempFolder temp;
    juce::File file = temp.file ("vocals_ai_final.wav");
    juce::File provided = file;
    StemDragButton button { "VOCALS" };
};
} // namespace

TEST (StemDragButton, SixPixelsStartACopyOnlyDragOfExactlyTheFile)
{
    // The distance from the press point is rounded to the nearest pixel and a drag starts at 6: 3
    // by 4 is exactly 5, 5.4 rounds down to 5, 5.5 rounds up to 6. Upward moves count like
    // rightward ones.
    const struct { float dx, dy; bool drags; } rows[] = {
        { 5.0f, 0.0f, false },
        { 3.0f, 4.0f, false }, // 5 px diagonally
        { 5.4f, 0.0f, false }, // rounds to 5
        { 5.5f, 0.0f, true },  // rounds to 6
        { 6.0f, 0.0f, true },
        { 0.0f, -6.0f, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.dx) + ", " + juce::String (row.dy));
        // A fresh recorder and button for each row, so each row's request count starts at zero.
        DragRecorder recorder;
        PressedButton pressed;
        pressed.dragBy (row.dx, row.dy);

        ASSERT_EQ (recorder.requests.size(), row.drags ? 1u : 0u);
        EXPECT_EQ (pressed.button.dragStarted, row.drags);

        if (row.drags)
        {
            // The request carries exactly the one provided file, forbids moving it so it can only
            // be copied, and names the button as its source.
            EXPECT_EQ (recorder.requests[0].files, juce::StringArray (pressed.file.getFullPathName()));
            EXPECT_FALSE (recorder.requests[0].canMoveFiles);
            EXPECT_EQ (recorder.requests[0].source, &pressed.button);
        }
    }
}

TEST (StemDragButton, OneDragPerPressAndTheFlagLastsUntilTheRelease)
{
    DragRecorder recorder;
    PressedButton pressed;
    // 8 px starts the drag; moving on to 20 px in the same press must not start a second.
    pressed.dragBy (8.0f, 0.0f);
    pressed.dragBy (20.0f, 0.0f);
    EXPECT_EQ (recorder.requests.size(), 1u);
    EXPECT_TRUE (pressed.button.dragStarted);

    // The flag holds for the whole press and only the release clears it.
    pressed.button.mouseUp (mouseAt (pressed.button, { 40.0f, 10.0f }, true));
    EXPECT_FALSE (pressed.button.dragStarted);

    // The next press starts clean.
    pressed.button.mouseDown (mouseAt (pressed.button, { 20.0f, 10.0f }, false));
    EXPECT_FALSE (pressed.button.dragStarted);
    // 7 px in the new press is past the threshold, so a second request is made.
    pressed.dragBy (7.0f, 0.0f);
    EXPECT_EQ (recorder.requests.size(), 2u);
}

TEST (StemDragButton, NothingToDragOrDisabledStartsNothingAndALaterEventRetries)
{
    DragRecorder recorder;

    {
        PressedButton pressed;
        // Disabled: a 30 px move, far past the threshold, requests nothing.
        pressed.button.setEnabled (false);
        pressed.dragBy (30.0f, 0.0f);
        EXPECT_TRUE (recorder.requests.empty()) << "disabled";
    }

    {
        PressedButton pressed;
        // Without a provider there is no file to offer, so nothing is requested.
        pressed.button.fileProvider = nullptr;
        pressed.dragBy (30.0f, 0.0f);
        EXPECT_TRUE (recorder.requests.empty()) << "no provider";
    }

    PressedButton pressed;
    // A provided file that does not exist makes no request and leaves the flag down, so the same
    // press can still start a drag later.
    pressed.provided = pressed.temp.file ("not_yet.wav");
    pressed.dragBy (10.0f, 0.0f);
    EXPECT_TRUE (recorder.requests.empty());
    EXPECT_FALSE (pressed.button.dragStarted);

    // The platform refuses: the press may still try again.
    pressed.provided = pressed.file;
    // A request the platform refuses is still recorded but does not set the flag; the next move in
    // the same press asks again and, accepted, sets it.
    recorder.platformAccepts = false;
    pressed.dragBy (11.0f, 0.0f);
    EXPECT_EQ (recorder.requests.size(), 1u);
    EXPECT_FALSE (pressed.button.dragStarted);

    recorder.platformAccepts = true;
    pressed.dragBy (12.0f, 0.0f);
    EXPECT_EQ (recorder.requests.size(), 2u);
    EXPECT_TRUE (pressed.button.dragStarted);
}
