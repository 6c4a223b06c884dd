/*
 * Checks the window's layout in two layers: the pure area arithmetic of createLayout and
 * splitButtonRow, then the rectangles a real editor gives its controls at the opening, minimum and
 * maximum sizes and below them. Control tables name only the rectangles a test cares about;
 * expectBounds matches them by name against the full list from controlsOf. A last walk over every
 * child of the window checks that each shown control sits inside the window and one of the
 * layout's areas, in both languages, so new controls are covered without editing a table.
 */
#include "editor/EditorLayout.h"
#include "tests/editor/window/EditorTestAccess.h"
#include "tests/editor/window/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace
{

using Rect = juce::Rectangle<int>;
using hlc::test::instrumentBuild;

// One table row: a name as spelled in controlsOf and the exact rectangle that control must have.
struct Expected
{
    const char* name;
    Rect bounds;
};

// Searches the full control list for each expected name; controls missing from the table go
// unchecked. ASSERT_NE returns from this helper only, so an unknown name stops the rows after it
// but not the calling test.
void expectBounds (const std::vector<std::pair<const char*, juce::Component*>>& components, const std::vector<Expected>& expected)
{
    for (const auto& e : expected)
    {
        // Compared as juce::String, because comparing the two const char* pointers would compare
        // addresses, not names.
        const auto found = std::find_if (components.begin(), components.end(),
                                         [&] (const auto& c) { return juce::String (c.first) == e.name; });
        ASSERT_NE (found, components.end()) << e.name;
        // The message repeats the actual rectangle so a changed table row can be read straight
        // from the failure.
        EXPECT_EQ (found->second->getBounds(), e.bounds) << e.name << " is " << found->second->getBounds().toString();
    }
}

// Every control of the window by name, for tables of expected rectangles.
std::vector<std::pair<const char*, juce::Component*>> controlsOf (EditorTestAccess& a)
{
    // Order is free because expectBounds searches by name; each name should match its accessor so
    // table rows stay readable.
    return {
        { "titleLabel", &a.titleLabel() }, { "versionLabel", &a.versionLabel() }, { "hostLabel", &a.hostLabel() },
        { "languageButton", &a.languageButton() }, { "updateButton", &a.updateButton() }, { "updateLabel", &a.updateLabel() },
        { "step1Label", &a.step1Label() }, { "step5Label", &a.step5Label() },
        { "monitorLabel", &a.monitorLabel() }, { "monitorGainSlider", &a.monitorGainSlider() },
        { "chooseFileButton", &a.chooseFileButton() }, { "openSourceButton", &a.openSourceButton() },
        { "clearButton", &a.clearButton() }, { "captureButton", &a.captureButton() },
        { "refreshEngineButton", &a.refreshEngineButton() }, { "waveformView", &a.waveformView() },
        { "dropHintLabel", &a.dropHintLabel() }, { "resultTitleLabel", &a.resultTitleLabel() },
        { "previewTimeLabel", &a.previewTimeLabel() }, { "positionSlider", &a.positionSlider() },
        { "vocalsDragButton", &a.vocalsDragButton() }, { "instrumentalDragButton", &a.instrumentalDragButton() },
        { "voiceCloneDragButton", &a.voiceCloneDragButton() }, { "voiceRegisterBox", &a.voiceRegisterBox() },
        { "voiceRegisterInfoLabel", &a.voiceRegisterInfoLabel() }, { "consentToggle", &a.consentToggle() },
        { "sourceLabel", &a.sourceLabel() }, { "overallProgressBar", &a.overallProgressBar() },
        { "statusLabel", &a.statusLabel() }, { "midiStatusLabel", &a.midiStatusLabel() },
        { "midiStartButton", &a.midiStartButton() }, { "drumsMidiButton", &a.drumsMidiButton() },
        { "bassMidiButton", &a.bassMidiButton() }, { "melodyMidiButton", &a.melodyMidiButton() },
        { "chordsMidiButton", &a.chordsMidiButton() }, { "fullMidiButton", &a.fullMidiButton() },
    };
}

// Members are built in declaration order: processor, then an editor on it, then access to that
// editor. The processor is never prepared.
class EditorLayout : public ::testing::Test
{
protected:
    HalcyraAudioProcessor processor;
    HalcyraAudioProcessorEditor editor { processor };
    EditorTestAccess access { editor };
};

TEST (EditorLayoutAreas, AtTheOpeningAndTheLimitSizes)
{
    struct Case
    {
        int width, height;
        Rect header, sidebar, banner, dropZone, resultPanel, processingPanel, enginePanel, midiPanel;
    };

    // At 1420 x 900: header 82 high; sidebar 250 wide; content starts at 268 and ends 18 before
    // the right edge (268 + 1134 = 1402); right column 340 wide at 1062, leaving a 16 gap after
    // the drop zone (268 + 778 + 16). Going to 1240 x 780 the drop zone loses all 180 of width and
    // 120 of height; the 120 also costs processing 46 and MIDI 74.
    const Case cases[] = {
        { 1420, 900, { 0, 0, 1420, 82 }, { 0, 82, 250, 818 }, { 268, 98, 1134, 64 }, { 268, 176, 778, 382 },
          { 268, 572, 778, 312 }, { 1062, 176, 340, 188 }, { 1062, 378, 340, 162 }, { 1062, 554, 340, 330 } },
        // Extra space goes to the drop zone and the MIDI panel; the other panels keep their sizes. At the
        // smallest height the processing panel gives up the room under its controls to the MIDI panel.
        { 1240, 780, { 0, 0, 1240, 82 }, { 0, 82, 250, 698 }, { 268, 98, 954, 64 }, { 268, 176, 598, 262 },
          { 268, 452, 598, 312 }, { 882, 176, 340, 142 }, { 882, 332, 340, 162 }, { 882, 508, 340, 256 } },
        { 1800, 1200, { 0, 0, 1800, 82 }, { 0, 82, 250, 1118 }, { 268, 98, 1514, 64 }, { 268, 176, 1158, 682 },
          { 268, 872, 1158, 312 }, { 1442, 176, 340, 188 }, { 1442, 378, 340, 162 }, { 1442, 554, 340, 630 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto layout = hlc::createLayout ({ 0, 0, c.width, c.height });
        EXPECT_EQ (layout.header, c.header);
        EXPECT_EQ (layout.sidebar, c.sidebar);
        EXPECT_EQ (layout.banner, c.banner);
        EXPECT_EQ (layout.dropZone, c.dropZone);
        // The left column is exactly the drop zone, and the right column runs from the processing
        // panel's top to the MIDI panel's bottom.
        EXPECT_EQ (layout.leftColumn, c.dropZone);
        EXPECT_EQ (layout.resultPanel, c.resultPanel);
        EXPECT_EQ (layout.processingPanel, c.processingPanel);
        EXPECT_EQ (layout.enginePanel, c.enginePanel);
        EXPECT_EQ (layout.midiPanel, c.midiPanel);
        EXPECT_EQ (layout.rightColumn, c.processingPanel.withBottom (c.midiPanel.getBottom()));
    }
}

// Sizes below the minimum must still produce areas that are either empty or inside the window.
TEST (EditorLayoutAreas, AWindowSmallerThanTheLimitsGetsEmptyAreasNeverNegativeOnes)
{
    for (const auto& size : { Rect (0, 0, 0, 0), Rect (0, 0, 200, 60), Rect (0, 0, 600, 300), Rect (0, 0, 900, 500) })
    {
        SCOPED_TRACE (size.toString());
        const auto l = hlc::createLayout (size);

        for (const auto& area : { l.header, l.sidebar, l.content, l.banner, l.leftColumn, l.dropZone, l.resultPanel,
                                  l.rightColumn, l.enginePanel, l.midiPanel, l.processingPanel })
        {
            EXPECT_GE (area.getWidth(), 0);
            EXPECT_GE (area.getHeight(), 0);
            // An empty area may sit anywhere, even outside the window, since it draws nothing.
            EXPECT_TRUE (size.contains (area) || area.isEmpty()) << area.toString();
        }
    }

    // In a 200 x 60 window the header takes the whole height and the sidebar the whole width, and
    // the MIDI panel has no room at all.
    const auto tiny = hlc::createLayout ({ 0, 0, 200, 60 });
    EXPECT_EQ (tiny.header, Rect (0, 0, 200, 60));
    EXPECT_EQ (tiny.sidebar.getWidth(), 200);
    EXPECT_TRUE (tiny.midiPanel.isEmpty());
}

// The gap between the two parts is 6: a 316 row leaves 310, split 155 and 155. For 9 the remaining
// 3 splits 1 and 2, so the odd pixel goes to the right part. Below 7 nothing is left, and the
// right part still ends at the row's right edge.
TEST (EditorLayoutAreas, ASplitRowNarrowerThanItsGapGivesBothButtonsNoWidth)
{
    struct Case
    {
        int rowWidth, leftWidth, rightWidth;
    };

    const Case cases[] = { { 0, 0, 0 }, { 3, 0, 0 }, { 5, 0, 0 }, { 6, 0, 0 }, { 7, 0, 1 }, { 8, 1, 1 }, { 9, 1, 2 }, { 316, 155, 155 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rowWidth);
        const auto [leftPart, rightPart] = hlc::splitButtonRow ({ 100, 40, c.rowWidth, 28 });
        EXPECT_EQ (leftPart, Rect (100, 40, c.leftWidth, 28));
        EXPECT_EQ (rightPart.getWidth(), c.rightWidth);
        EXPECT_EQ (rightPart.getRight(), 100 + c.rowWidth);
        EXPECT_EQ (rightPart.getHeight(), 28);
    }
}

// The editor opens at 1420 x 900 without any setSize call here.
TEST_F (EditorLayout, ControlsAtTheOpeningSize)
{
    ASSERT_EQ (editor.getBounds(), Rect (0, 0, 1420, 900));

    std::vector<Expected> expected = {
        { "titleLabel", { 82, 13, 350, 26 } },
        { "versionLabel", { 82, 42, 340, 20 } },
        { "hostLabel", { 990, 10, 350, 21 } },
        { "languageButton", { 1350, 8, 40, 25 } },
        { "updateButton", { 1262, 42, 128, 27 } },
        { "updateLabel", { 1055, 44, 195, 23 } },
        { "step1Label", { 15, 179, 220, 36 } },
        { "step5Label", { 15, 347, 220, 36 } },
        { "waveformView", { 288, 192, 738, 303 } },
        { "dropHintLabel", { 346, 274, 622, 199 } },
        { "chooseFileButton", { 286, 506, 154, 38 } },
        { "openSourceButton", { 446, 506, 112, 38 } },
        { "clearButton", { 564, 506, 78, 38 } },
        { "resultTitleLabel", { 284, 583, 240, 24 } },
        { "previewTimeLabel", { 900, 583, 130, 24 } },
        { "positionSlider", { 504, 629, 526, 32 } },
        { "vocalsDragButton", { 738, 667, 292, 38 } },
        { "instrumentalDragButton", { 738, 708, 292, 38 } },
        { "voiceCloneDragButton", { 715, 751, 315, 40 } },
        { "voiceRegisterBox", { 376, 821, 205, 27 } },
        { "consentToggle", { 284, 848, 746, 25 } },
        { "sourceLabel", { 1076, 214, 312, 38 } },
        { "overallProgressBar", { 1076, 282, 312, 18 } },
        { "statusLabel", { 1074, 468, 316, 38 } },
        { "midiStatusLabel", { 1074, 608, 316, 28 } },
        { "midiStartButton", { 1074, 664, 316, 32 } },
        { "drumsMidiButton", { 1074, 704, 155, 28 } },
        { "bassMidiButton", { 1235, 704, 155, 28 } },
        { "melodyMidiButton", { 1074, 736, 155, 28 } },
        { "chordsMidiButton", { 1235, 736, 155, 28 } },
        { "fullMidiButton", { 1074, 768, 316, 28 } },
    };

    // The build kind is fixed at compile time, so each build checks only its own set of
    // rectangles.
    if constexpr (instrumentBuild)
    {
        // No capture and no input monitor: the refresh button takes their room.
        expected.push_back ({ "refreshEngineButton", { 650, 506, 378, 38 } });
        // An empty Rect is expected: the control stays unplaced in this build.
        expected.push_back ({ "captureButton", {} });
        expected.push_back ({ "monitorGainSlider", {} });
        expected.push_back ({ "monitorLabel", {} });
    }
    else
    {
        expected.push_back ({ "refreshEngineButton", { 776, 506, 252, 38 } });
        expected.push_back ({ "captureButton", { 648, 506, 120, 38 } });
        expected.push_back ({ "monitorLabel", { 913, 190, 115, 19 } });
        expected.push_back ({ "monitorGainSlider", { 921, 209, 99, 99 } });
    }

    expectBounds (controlsOf (access), expected);
}

// At the minimum size the right column moves left by 180 and everything below the drop zone moves
// up by 120. The refresh button goes from y 506 to 386 and loses the 180 of width (378 to 198, or
// 252 to 72).
TEST_F (EditorLayout, AtTheMinimumSizeEveryMidiRowHasItsFullHeight)
{
    editor.setSize (1240, 780);

    std::vector<Expected> expected = {
        { "hostLabel", { 810, 10, 350, 21 } },
        { "languageButton", { 1170, 8, 40, 25 } },
        { "sourceLabel", { 896, 214, 312, 38 } },
        { "overallProgressBar", { 896, 282, 312, 18 } },
        { "statusLabel", { 894, 422, 316, 38 } },
        { "midiStatusLabel", { 894, 562, 316, 28 } },
        { "midiStartButton", { 894, 618, 316, 32 } },
        { "drumsMidiButton", { 894, 658, 155, 28 } },
        { "bassMidiButton", { 1055, 658, 155, 28 } },
        { "melodyMidiButton", { 894, 690, 155, 28 } },
        { "chordsMidiButton", { 1055, 690, 155, 28 } },
        { "fullMidiButton", { 894, 722, 316, 28 } },
        { "refreshEngineButton", { instrumentBuild ? 650 : 776, 386, instrumentBuild ? 198 : 72, 38 } },
    };

    expectBounds (controlsOf (access), expected);
}

// At 1800 x 1200 the waveform grows by 380 x 300, while the MIDI buttons keep their opening rows
// (y 704, 736, 768) and only move right by 380.
TEST_F (EditorLayout, AtTheMaximumSizeEveryMidiRowHasItsFullHeight)
{
    editor.setSize (1800, 1200);

    const std::vector<Expected> expected = {
        { "languageButton", { 1730, 8, 40, 25 } },
        { "waveformView", { 288, 192, 1118, 603 } },
        { "dropHintLabel", { 346, 274, 1002, 499 } },
        { "drumsMidiButton", { 1454, 704, 155, 28 } },
        { "melodyMidiButton", { 1454, 736, 155, 28 } },
        { "fullMidiButton", { 1454, 768, 316, 28 } },
        { "consentToggle", { 284, 1148, 1126, 25 } },
    };

    expectBounds (controlsOf (access), expected);
}

// Names a control in a failure message without a list of controls to keep up to date.
juce::String describeControl (const juce::Component& c)
{
    juce::String text;

    if (const auto* button = dynamic_cast<const juce::Button*> (&c))
        text = button->getButtonText();
    else if (const auto* label = dynamic_cast<const juce::Label*> (&c))
        text = label->getText();

    return juce::String (typeid (c).name()) + " \"" + text + "\" at " + c.getBounds().toString();
}

// Every control that is shown, or placed to be shown later, must be reachable: inside the window, wholly
// inside one of the window's areas and, when shown, not collapsed to nothing. Walks all children, so a
// control added later is covered too; children of controls must lie inside their parent.
void expectEveryControlInsideItsPanel (juce::Component& window)
{
    // The areas come from createLayout for the window's current size, the same function whose
    // numbers the area tests pin.
    const auto layout = hlc::createLayout (window.getLocalBounds());
    const Rect areas[] = { layout.header, layout.sidebar, layout.dropZone, layout.resultPanel,
                           layout.processingPanel, layout.enginePanel, layout.midiPanel };
    int checked = 0;

    for (auto* child : window.getChildren())
    {
        const auto bounds = child->getBounds();

        // Hidden and unplaced means the control does not exist in this build, so it is skipped.
        if (! child->isVisible() && bounds.isEmpty())
            continue; // not part of this build

        // Resize handles are skipped because they sit in the corner, outside every panel.
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr
            || dynamic_cast<juce::ResizableBorderComponent*> (child) != nullptr)
            continue; // the window's own resize handle sits in its corner, outside every panel

        ++checked;
        // A shown control with an empty rectangle could never be seen or clicked.
        EXPECT_FALSE (child->isVisible() && bounds.isEmpty()) << describeControl (*child) << " is shown with no room";
        EXPECT_TRUE (window.getLocalBounds().contains (bounds)) << describeControl (*child) << " leaves the window";
        EXPECT_TRUE (std::any_of (std::begin (areas), std::end (areas), [&bounds] (Rect area) { return area.contains (bounds); }))
            << describeControl (*child) << " leaves its panel";

        // A std::function lets the lambda call itself for any depth; hidden inner children are
        // skipped along with everything below them.
        std::function<void (juce::Component&)> expectInsideParent = [&] (juce::Component& parent)
        {
            for (auto* inner : parent.getChildren())
            {
                if (! inner->isVisible())
                    continue;

                EXPECT_TRUE (parent.getLocalBounds().contains (inner->getBounds()))
                    << describeControl (*inner) << " leaves " << describeControl (parent);
                expectInsideParent (*inner);
            }
        };

        expectInsideParent (*child);
    }

    // Guards against the skips above excluding nearly everything, which would let the walk pass
    // while checking nothing.
    EXPECT_GT (checked, 40);
}

// Each size is checked in German, then in English: one language click before the walk and another
// after it, so the next size starts in German again.
TEST_F (EditorLayout, EveryControlLiesInsideItsPanelAndTheWindowInBothLanguages)
{
    for (const auto& [width, height] : { std::pair (1240, 780), std::pair (1300, 810), std::pair (1420, 900), std::pair (1800, 1200) })
    {
        for (const bool english : { false, true })
        {
            SCOPED_TRACE (juce::String (width) + " x " + juce::String (height) + (english ? " English" : " German"));
            editor.setSize (width, height);
            ASSERT_EQ (editor.getBounds(), Rect (0, 0, width, height));

            if (english)
                access.handleLanguageClicked();

            expectEveryControlInsideItsPanel (editor);

            if (english)
                access.handleLanguageClicked();
        }
    }
}

TEST_F (EditorLayout, TheVersionLineNamesTheProjectVersion)
{
    // HLC_VERSION is pasted into the literal at compile time, so the label must carry the build's
    // own version.
    EXPECT_TRUE (access.versionLabel().getText().startsWith ("VST PLUGIN " HLC_VERSION " | ")) << access.versionLabel().getText();
}

// The ASSERT_EQ shows setBounds really left the window below its limits; then every control must
// still have a size of at least zero.
TEST_F (EditorLayout, AWindowForcedBelowTheLimitsGivesNoControlANegativeSize)
{
    for (const auto& size : { Rect (0, 0, 900, 500), Rect (0, 0, 300, 120), Rect (0, 0, 1, 1) })
    {
        SCOPED_TRACE (size.toString());
        editor.setBounds (size);
        ASSERT_EQ (editor.getBounds(), size);

        for (const auto& [name, component] : controlsOf (access))
        {
            EXPECT_GE (component->getWidth(), 0) << name;
            EXPECT_GE (component->getHeight(), 0) << name;
        }
    }

    // The drop hint keeps its margins only while the view has room for them.
    editor.setBounds (0, 0, 600, 500);
    // At 600 x 500 the view is too small for the drop hint's margins, so the hint collapses to
    // zero width and height.
    EXPECT_EQ (access.dropHintLabel().getWidth(), 0);
    EXPECT_EQ (access.dropHintLabel().getHeight(), 0);
}

} // namespace
