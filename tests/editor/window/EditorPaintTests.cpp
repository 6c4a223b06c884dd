/*
 * Checks painting by rendering the editor or single plug-in widgets into images and comparing
 * chosen pixels with expected colours. Many expected colours come from the same accent gradient
 * the look-and-feel uses, and regions come from hlc::createLayout, so the checks follow the
 * editor's own layout. The EditorPaint fixture gives each test its own processor, editor and
 * access object, so language and drag highlight never carry between tests. Fixed coordinates
 * assume the default 1420x900 size. Free helpers draw one button, progress bar or slider
 * off-screen to test PluginLookAndFeel on its own.
 */
#include "editor/EditorLayout.h"
#include "tests/editor/window/EditorTestAccess.h"
#include "tests/editor/window/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using hlc::test::snapshotOf;

// The uint8 casts select JUCE's opaque RGB constructor; components are taken as 0 to 255.
juce::Colour rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }

// The colour of above painted opaquely at alpha/255 coverage over below, as a linear mix. For
// example, alpha 128 gives about a 50% blend. above is made opaque first so that only the alpha
// argument sets the mix.
juce::Colour over (juce::Colour below, juce::Colour above, int alpha)
{
    return below.interpolatedWith (above.withAlpha (1.0f), (float) alpha / 255.0f);
}

// Maps x to its fraction along area's width and reads the horizontal accent gradient there. For
// area x 0 and width 1420, x 710.5 gives 0.5004. Callers pass pixel centres (n + 0.5).
juce::Colour accentAt (juce::Rectangle<float> area, float x)
{
    return PluginLookAndFeel::accentGradient (area, false).getColourAtPosition ((x - area.getX()) / area.getWidth());
}

// Members are constructed in this order: the editor needs the processor and the access object
// needs the editor. They are destroyed in reverse.
class EditorPaint : public ::testing::Test
{
protected:
    HalcyraAudioProcessor processor;
    HalcyraAudioProcessorEditor editor { processor };
    EditorTestAccess access { editor };
};

TEST_F (EditorPaint, SnapshotsOfBothLanguagesAndSizesAreKeptForInspection)
{
    // Covers the default and the minimum size, each in both languages, and saves four snapshots
    // named like "de-1420x900".
    for (const auto& [width, height] : { std::pair { 1420, 900 }, std::pair { 1240, 780 } })
    {
        editor.setSize (width, height);

        for (const bool english : { false, true })
        {
            // handleLanguageClicked flips the language, so it is called only when the current one
            // differs.
            if (access.useEnglish() != english)
                access.handleLanguageClicked();

            const auto image = snapshotOf (editor);
            ASSERT_EQ (image.getWidth(), width);
            hlc::test::saveSnapshot (image, juce::String (english ? "en-" : "de-") + juce::String (width) + "x" + juce::String (height));

            // Text reached the pixels: the painted title is not the header's plain fill.
            int titlePixels = 0;
            // Row 29 from x 82 to 199 crosses the painted title. More than 20 pixels there must
            // differ from the header fill.
            for (int x = 82; x < 200; ++x)
                titlePixels += image.getPixelAt (x, 29) != rgb (5, 10, 25) ? 1 : 0;
            EXPECT_GT (titlePixels, 20);
        }
    }
}

// Takes one snapshot before and one after a single language toggle. Areas whose text is the same
// in both languages must match pixel for pixel, while worded texts must change somewhere in their
// area.
TEST_F (EditorPaint, TheLanguageSwitchRepaintsTheWordedTextsOnly)
{
    const auto german = snapshotOf (editor);
    access.handleLanguageClicked();
    const auto english = snapshotOf (editor);

    const auto same = [&] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (german.getPixelAt (x, y) != english.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto layout = hlc::createLayout (editor.getLocalBounds());
    // A panel's title strip is inset 14 px on each side, starts 10 px down and is 24 px high. A
    // panel at (100, 200) that is 300 wide gives (114, 210, 272, 24).
    const auto titleOf = [] (juce::Rectangle<int> panel) { return juce::Rectangle<int> (panel.getX() + 14, panel.getY() + 10, panel.getWidth() - 28, 24); };

    EXPECT_TRUE (same ({ 82, 17, 340, 24 })) << "title";
    EXPECT_TRUE (same (layout.sidebar.withTrimmedTop (14).withHeight (80))) << "sidebar heading and badge";
    EXPECT_TRUE (same (titleOf (layout.midiPanel))) << "MIDI panel title";
    EXPECT_FALSE (same ({ 455, 16, 510, 27 })) << "tagline";
    EXPECT_FALSE (same ({ 455, 45, 510, 18 })) << "sub-tagline";
    EXPECT_FALSE (same (layout.banner.reduced (16, 8))) << "banner";
    EXPECT_FALSE (same (titleOf (layout.enginePanel))) << "engine panel title";
    EXPECT_FALSE (same (titleOf (layout.processingPanel))) << "processing panel title";
    EXPECT_FALSE (same ({ layout.midiPanel.getX() + 12, layout.midiPanel.getY() + 36, layout.midiPanel.getWidth() - 24, 22 })) << "MIDI subtitle";
}

TEST_F (EditorPaint, HeaderSidebarAndPanelsFollowTheirColourRules)
{
    const auto image = snapshotOf (editor);

    // Header fill, and the 2-pixel accent line under it.
    EXPECT_PIXEL_NEAR (image, 1000, 75, rgb (5, 10, 25), 0);
    // The accent line covers rows 80 and 81, while row 79 is still header fill. Pixel centres are
    // sampled at x 710.5.
    const juce::Rectangle<float> line (0.0f, 80.0f, 1420.0f, 2.0f);
    EXPECT_PIXEL_NEAR (image, 710, 80, accentAt (line, 710.5f), 2);
    EXPECT_PIXEL_NEAR (image, 710, 81, accentAt (line, 710.5f), 2);
    EXPECT_PIXEL_NEAR (image, 710, 79, rgb (5, 10, 25), 0);

    // The sidebar covers the frame's left edge; its rightmost column is the 1-pixel edge line.
    EXPECT_PIXEL_NEAR (image, 1, 500, rgb (7, 16, 32), 0);
    EXPECT_PIXEL_NEAR (image, 248, 500, rgb (7, 16, 32), 0);
    EXPECT_PIXEL_NEAR (image, 249, 500, rgb (36, 56, 92), 0);
    EXPECT_PIXEL_NEAR (image, 250, 500, rgb (3, 8, 23), 0);

    // Engine panel: its fill inside, the 1-pixel border centred on its left edge half over the fill.
    EXPECT_PIXEL_NEAR (image, 1068, 460, rgb (13, 25, 48), 0);
    // A 1-pixel stroke centred on the edge spans x 1061.5 to 1062.5 and covers half of each pixel.
    // That gives about 128/255 border over the fill at 1062 and over the background at 1061.
    EXPECT_PIXEL_NEAR (image, 1062, 460, over (rgb (13, 25, 48), rgb (36, 56, 92), 128), 2);
    EXPECT_PIXEL_NEAR (image, 1061, 460, over (rgb (3, 8, 23), rgb (36, 56, 92), 128), 2);
}

TEST_F (EditorPaint, TheLogoIsDrawnOnItsDiscAndAnUndecodablePictureLeavesTheDiscAlone)
{
    // The picture, 48 pixels square at (19, 17), covers the middle of the disc.
    ASSERT_TRUE (access.headerImage().isValid());
    // (43, 41) lies inside the picture's square from (19, 17) to (66, 64), so with the logo it
    // must differ from the plain disc colour by more than 6.
    EXPECT_FALSE (hlc::test::coloursClose (snapshotOf (editor).getPixelAt (43, 41), rgb (10, 19, 38), 6));

    // Replacing the image with an invalid one shows that the disc is still painted and the picture
    // step is skipped.
    access.headerImage() = juce::Image();
    const auto withoutPicture = snapshotOf (editor);
    EXPECT_PIXEL_NEAR (withoutPicture, 43, 41, rgb (10, 19, 38), 0);
    EXPECT_PIXEL_NEAR (withoutPicture, 25, 41, rgb (10, 19, 38), 0);
}

TEST_F (EditorPaint, TheDragHighlightWashesTheDropZoneOnlyWhileSet)
{
    // A point in the drop zone's margin, inside the wash and clear of its border.
    constexpr int x = 279, y = 400;
    const auto plain = snapshotOf (editor).getPixelAt (x, y);

    access.fileDragHighlight() = true;
    const auto highlighted = snapshotOf (editor);
    // The wash is the purple at 50/255 over whatever was there before.
    EXPECT_PIXEL_NEAR (highlighted, x, y, over (plain, rgb (157, 77, 255), 50), 2);

    // The thick border runs 5 pixels inside the zone, coloured by the accent at its left end.
    const auto zone = hlc::createLayout (editor.getLocalBounds()).dropZone.toFloat();
    // The accent varies along x and the border is thick, so this sample gets a wider margin of 12.
    EXPECT_PIXEL_NEAR (highlighted, 273, 400, accentAt (zone, 273.5f), 12);

    access.fileDragHighlight() = false;
    // Clearing the flag restores the exact plain pixel, so the highlight leaves nothing behind.
    EXPECT_EQ (snapshotOf (editor).getPixelAt (x, y), plain);
}

TEST_F (EditorPaint, WindowsForcedBelowTheLimitsStillPaint)
{
    // Areas shrink to nothing here; an empty area is left unpainted instead of getting a gradient from two
    // coinciding points.
    for (const auto& size : { juce::Rectangle<int> (0, 0, 1, 1), juce::Rectangle<int> (0, 0, 250, 90),
                              juce::Rectangle<int> (0, 0, 300, 200), juce::Rectangle<int> (0, 0, 620, 420) })
    {
        SCOPED_TRACE (size.toString());
        // setBounds skips the constrainer, and the drag highlight is switched on so its wash and
        // border are painted at these sizes too. The only check is that painting completes with an
        // image of the forced size.
        editor.setBounds (size);
        access.fileDragHighlight() = true;
        const auto image = snapshotOf (editor);
        EXPECT_EQ (image.getBounds(), size);
    }
}

// Draws one button with the plug-in's look-and-feel.
juce::Image drawButton (PluginLookAndFeel& lookAndFeel, juce::Colour colour, bool enabled, bool toggled, bool down,
                        int height = 36, const juce::String& text = {})
{
    // The button is never added to a parent. Its background is drawn with mouse-over off and the
    // given pressed state.
    juce::TextButton button (text);
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 200, height);
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setToggleState (toggled, juce::dontSendNotification);
    button.setEnabled (enabled);

    juce::Image image (juce::Image::ARGB, 200, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    lookAndFeel.drawButtonBackground (g, button, colour, false, down);

    if (text.isNotEmpty())
    {
        // With text, the background is cleared back to black so that only the text's ink remains
        // for inkWidth.
        image.clear (image.getBounds(), juce::Colours::black);
        lookAndFeel.drawButtonText (g, button, false, false);
    }

    // Detaches the caller's look-and-feel before the button is destroyed at the end of this
    // function.
    button.setLookAndFeel (nullptr);
    return image;
}

TEST (PluginLookAndFeel, ButtonFacesChooseAccentPlainOrDisabledByTheirRule)
{
    PluginLookAndFeel lookAndFeel;
    // The face of a 200x36 button inset by 0.75 on each side. The sample at x 4 is read at its
    // centre, 4.5.
    const juce::Rectangle<float> face (0.75f, 0.75f, 198.5f, 34.5f);
    constexpr int x = 4, y = 18; // left end of the face, clear of the rounded corners and the outline

    struct Case
    {
        const char* name;
        juce::Colour colour;
        bool enabled, toggled, down;
        juce::Colour expected;
    };

    // Only the exact purple or pink colours, or the toggled state, give the accent face, and a
    // colour one step off stays plain. A transparent colour falls back to the theme's default
    // button colour, and pressing darkens plain faces by 0.22. Disabled wins over toggled, giving
    // a veiled plain face.
    const Case cases[] = {
        { "purple face is accent", rgb (157, 77, 255), true, false, false, accentAt (face, 4.5f) },
        { "one step off purple is plain", rgb (157, 77, 254), true, false, false, rgb (157, 77, 254) },
        { "pink face is accent", rgb (255, 61, 174), true, false, false, accentAt (face, 4.5f) },
        { "toggled on is accent", rgb (16, 33, 59), true, true, false, accentAt (face, 4.5f) },
        { "pressed accent turns dark purple", rgb (157, 77, 255), true, false, true, rgb (63, 35, 130) },
        { "transparent face falls back", juce::Colours::transparentBlack, true, false, false, rgb (16, 33, 59) },
        { "pressed plain darkens", rgb (100, 100, 100), true, false, true, rgb (100, 100, 100).darker (0.22f) },
        { "disabled toggled is plain and veiled", rgb (157, 77, 255), false, true, false, over (rgb (24, 33, 48), rgb (5, 10, 25), 122) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawButton (lookAndFeel, c.colour, c.enabled, c.toggled, c.down);
        EXPECT_PIXEL_NEAR (image, x, y, c.expected, 6);
    }
}

// The width of the ink that a text leaves in an image.
int inkWidth (const juce::Image& image)
{
    // An image without ink leaves first at the width and last at -1, so it returns -width, for
    // example -200.
    int first = image.getWidth(), last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                first = juce::jmin (first, x);
                last = juce::jmax (last, x);
            }

    return last - first + 1;
}

// Draws the text white on black, centred in a 200x40 image with a plain font of the given height.
// This is the reference for the ink width a button's text should have.
int inkWidthAtFontHeight (const juce::String& text, float fontHeight)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (fontHeight));
    g.drawText (text, image.getBounds(), juce::Justification::centred);
    return inkWidth (image);
}

TEST (PluginLookAndFeel, ButtonTextIsCappedForLowButtons)
{
    PluginLookAndFeel lookAndFeel;
    const juce::String text ("HHHHHHHHHH");

    struct Case
    {
        int buttonHeight;
        float fontHeight;
    };

    // The default button font here is min(16, 0.6 x height): 16 from 27 pixels up.
    const Case cases[] = { { 16, 9.6f }, { 30, 12.0f }, { 31, 13.0f }, { 36, 13.0f }, { 37, 16.0f }, { 40, 16.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonHeight);
        const auto image = drawButton (lookAndFeel, rgb (16, 33, 59), true, false, false, c.buttonHeight, text);
        EXPECT_NEAR (inkWidth (image), inkWidthAtFontHeight (text, c.fontHeight), 1);
    }
}

juce::Image drawProgress (PluginLookAndFeel& lookAndFeel, double progress)
{
    double value = progress;
    // The bar object is only passed along; the value drawn is the progress argument.
    juce::ProgressBar bar (value);
    juce::Image image (juce::Image::ARGB, 200, 18, true);
    juce::Graphics g (image);
    lookAndFeel.drawProgressBar (g, bar, 200, 18, progress, {});
    return image;
}

TEST (PluginLookAndFeel, ProgressBarsFillUpToTheirShareAndIndeterminateShowsOnlyTheTrack)
{
    PluginLookAndFeel lookAndFeel;
    const juce::Rectangle<float> full (0.0f, 0.0f, 200.0f, 18.0f);

    // 1.5 is drawn as a full bar with the accent across all 200 px.
    const auto overfull = drawProgress (lookAndFeel, 1.5);
    EXPECT_PIXEL_NEAR (overfull, 190, 9, accentAt (full, 190.5f), 4);
    EXPECT_PIXEL_NEAR (overfull, 10, 9, accentAt (full, 10.5f), 4);

    const auto half = drawProgress (lookAndFeel, 0.5);
    // At 0.5 the fill covers x 0 to 100, and its gradient spans that filled width rather than the
    // whole bar.
    EXPECT_PIXEL_NEAR (half, 50, 9, accentAt ({ 0.0f, 0.0f, 100.0f, 18.0f }, 50.5f), 4);
    EXPECT_PIXEL_NEAR (half, 150, 9, rgb (15, 35, 57), 0);

    // Both -1, the indeterminate value in JUCE, and 0 show only the track colour.
    for (const double empty : { -1.0, 0.0 })
    {
        const auto image = drawProgress (lookAndFeel, empty);
        for (const int x : { 10, 100, 190 })
            EXPECT_PIXEL_NEAR (image, x, 9, rgb (15, 35, 57), 0);
    }
}

TEST (PluginLookAndFeel, SlidersDrawTrackFillAndThumb)
{
    PluginLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

    const auto draw = [&] (float position, juce::Slider::SliderStyle style)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The value range is 0 to 200, so position is in pixels: 100 puts the thumb at mid-width.
        lookAndFeel.drawLinearSlider (g, 0, 0, 200, 20, position, 0.0f, 200.0f, style, slider);
        return image;
    };

    // At its minimum: the thumb at the left end, then only the track.
    const auto minimum = draw (0.0f, juce::Slider::LinearHorizontal);
    EXPECT_PIXEL_NEAR (minimum, 1, 10, rgb (25, 200, 255), 8);
    for (const int x : { 20, 100, 190 })
        EXPECT_PIXEL_NEAR (minimum, x, 10, rgb (15, 35, 57), 0);

    // Halfway: the accent up to the thumb, the track after it.
    const auto halfway = draw (100.0f, juce::Slider::LinearHorizontal);
    // The fill gradient spans from the left end to the thumb, over a 6 px high track at y 7.
    EXPECT_PIXEL_NEAR (halfway, 20, 10, accentAt ({ 0.0f, 7.0f, 100.0f, 6.0f }, 20.5f), 4);
    EXPECT_PIXEL_NEAR (halfway, 100, 10, rgb (25, 200, 255), 0);
    EXPECT_PIXEL_NEAR (halfway, 150, 10, rgb (15, 35, 57), 0);

    // Vertical sliders are the base class's.
    const auto vertical = draw (100.0f, juce::Slider::LinearVertical);
    // A vertical style goes to the base drawing, so the sample does not show this theme's track
    // colour.
    EXPECT_NE (vertical.getPixelAt (20, 10), rgb (15, 35, 57));
}

TEST (PluginLookAndFeel, SetsTheThemeColoursAndKeepsTheRestOfTheDefaultScheme)
{
    PluginLookAndFeel ours;
    juce::LookAndFeel_V4 base;

    // Only the theme's own IDs change; other IDs keep LookAndFeel_V4's defaults, as the last two
    // checks show.
    EXPECT_EQ (ours.findColour (juce::TextButton::buttonColourId), rgb (16, 33, 59));
    EXPECT_EQ (ours.findColour (juce::ProgressBar::foregroundColourId), rgb (157, 77, 255));
    EXPECT_EQ (ours.findColour (juce::ComboBox::outlineColourId), rgb (54, 90, 136));
    EXPECT_EQ (ours.findColour (juce::TextEditor::focusedOutlineColourId), rgb (157, 77, 255));
    EXPECT_EQ (ours.findColour (juce::Slider::rotarySliderFillColourId), base.findColour (juce::Slider::rotarySliderFillColourId));
    EXPECT_EQ (ours.findColour (juce::ToggleButton::tickColourId), base.findColour (juce::ToggleButton::tickColourId));

    // The accent runs blue, purple, pink, orange, along the chosen axis.
    const auto horizontal = PluginLookAndFeel::accentGradient ({ 10.0f, 20.0f, 100.0f, 40.0f }, false);
    // A horizontal gradient runs along the vertical centre, from the left edge to the right edge:
    // y 20 + 40/2 = 40. A vertical gradient runs from top centre to bottom centre: x 10 + 100/2 =
    // 60. Colour stops sit at 0, 0.38, 0.68 and 1.
    EXPECT_EQ (horizontal.point1, juce::Point<float> (10.0f, 40.0f));
    EXPECT_EQ (horizontal.point2, juce::Point<float> (110.0f, 40.0f));
    EXPECT_EQ (horizontal.getColourAtPosition (0.0), rgb (13, 124, 255));
    EXPECT_EQ (horizontal.getColourAtPosition (0.38), rgb (125, 44, 255));
    EXPECT_EQ (horizontal.getColourAtPosition (0.68), rgb (240, 42, 166));
    EXPECT_EQ (horizontal.getColourAtPosition (1.0), rgb (255, 138, 31));
    const auto vertical = PluginLookAndFeel::accentGradient ({ 10.0f, 20.0f, 100.0f, 40.0f }, true);
    EXPECT_EQ (vertical.point1, juce::Point<float> (60.0f, 20.0f));
    EXPECT_EQ (vertical.point2, juce::Point<float> (60.0f, 60.0f));
}

} // namespace
