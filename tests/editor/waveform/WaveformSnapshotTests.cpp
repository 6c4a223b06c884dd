/*
 * Renders a generated song at five stages into PNG files in HLC_WAVEFORM_SNAPSHOT_DIR for visual
 * inspection. The stages are empty, analysing, idle, half-way while busy, and completed. The test
 * then counts strongly coloured pixels to check that colour appears only left of the progress
 * point at 0.5, and across the right side once completed.
 */
#include "tests/editor/waveform/WaveformTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace hlc::test
{
namespace
{
// Snapshots go into the build folder, beside the window's, for a person to look at.
juce::File snapshotFolder()
{
    return juce::File (HLC_WAVEFORM_SNAPSHOT_DIR);
}

juce::Image saveSnapshot (AnalysisWaveformComponent& view, const juce::String& name)
{
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto file = snapshotFolder().getChildFile (name + ".png");
    // The old file is deleted first because juce::FileOutputStream appends to an existing file
    // rather than truncating it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk()) << file.getFullPathName();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    return image;
}

// Pixels whose channels differ a lot: coloured bars, not the grey ones or the dark background.
int colouredPixels (const juce::Image& image, int fromX, int toX)
{
    int count = 0;
    for (int x = fromX; x < toX; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            // The spread between the largest and smallest channel separates coloured bars from
            // greys. The slate bar colour 82, 96, 118 has a spread of only 36.
            const int spread = std::max ({ c.getRed(), c.getGreen(), c.getBlue() })
                             - std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            if (spread > 100)
                ++count;
        }
    return count;
}
} // namespace

TEST (WaveformSnapshots, GeneratedSongAtThreeStagesOfTheEngine)
{
    ASSERT_TRUE (snapshotFolder().createDirectory());
    TempFolder folder;
    const auto song = folder.file ("Generated Song.wav");
    ASSERT_TRUE (writeWav (song, makeSyntheticSong (44100.0), 44100.0, 24));

    AnalysisWaveformComponent view;
    AnalysisWaveformTestAccess access (view);
    view.setBounds (0, 0, 1100, 240);

    saveSnapshot (view, "0-empty");
    view.loadFile (song);
    saveSnapshot (view, "1-analysing");
    ASSERT_TRUE (waitUntil ([&access] { return ! access.analysing(); }, 20000));
    ASSERT_EQ (view.getLoadedFile(), song);

    const auto idle = saveSnapshot (view, "2-progress-0");

    view.setEngineBusy (true);
    view.setEngineProgress (0.5f);
    access.setBusySweepPhase (0.55f);
    const auto half = saveSnapshot (view, "3-progress-0.5-busy");

    view.setEngineCompleted();
    const auto completed = saveSnapshot (view, "4-completed");

    // The middle is 12 + 538 = 550. The 40 px margins on either side keep the progress line and
    // rounding out of both counts.
    const int middle = 12 + (1100 - 24) / 2;
    EXPECT_EQ (colouredPixels (idle, 0, 1100), 0);
    EXPECT_GT (colouredPixels (half, 0, middle - 40), 1000);
    EXPECT_EQ (colouredPixels (half, middle + 40, 1100), 0);
    EXPECT_GT (colouredPixels (completed, middle + 40, 1100), 1000);
}

} // namespace hlc::test
