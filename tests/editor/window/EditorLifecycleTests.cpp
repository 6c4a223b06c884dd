/*
 * Tests the editor window's lifecycle: its opening size and limits, the theme on its parts, which
 * controls the instrument build leaves out, how auto-capture arming depends on the processor's
 * state when a window opens, repeated windows on one processor, and what closing a window stops.
 * The last two tests check the embedded PNG resource table and, on Linux, the default font. Each
 * test builds its own processor and editor and reads private members through EditorTestAccess. The
 * arming test points the processor at a fake engine folder through an environment variable and
 * writes temporary WAV files.
 */
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/editor/window/EditorTestAccess.h"
#include "tests/editor/window/EditorTestSupport.h"
#include "tests/plugin/processor/ProcessorTestDriver.h"
#include "tests/support/TestSupport.h"

#include "EditorImages.h"

#if ! HLC_INSTRUMENT_BUILD
 #include "tests/plugin/ara/SimulatedAraHost.h"
#endif

#include <gtest/gtest.h>

namespace
{

using hlc::test::instrumentBuild;

// Writes a stereo 48 kHz WAV in which every sample equals value, fails the current test if writing
// fails, and returns the same file so the call can be nested as an argument. The frame count is
// seconds times 48000, truncated: 1.5 s gives 72000 frames.
juce::File writeConstantWav (const juce::File& file, float value, double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * 48000.0));

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, audio.getNumSamples());

    EXPECT_TRUE (hlc::test::writeWav (file, audio, 48000.0));
    return file;
}

TEST (EditorWindow, OpensResizableWithinItsLimits)
{
    HalcyraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // This check must pass before the static_cast on the next line, because createEditor is
    // declared to return only the base editor type.
    ASSERT_NE (dynamic_cast<HalcyraAudioProcessorEditor*> (editor.get()), nullptr);
    EditorTestAccess access (*static_cast<HalcyraAudioProcessorEditor*> (editor.get()));

    // The default 1420x900 lies inside the constrainer's range of 1240x780 to 1800x1200 checked
    // below.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1420, 900));
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NE (editor->resizableCorner, nullptr);
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1240);
    EXPECT_EQ (limits->getMinimumHeight(), 780);
    EXPECT_EQ (limits->getMaximumWidth(), 1800);
    EXPECT_EQ (limits->getMaximumHeight(), 1200);

    EXPECT_EQ (&editor->getLookAndFeel(), &access.pluginLookAndFeel());
    EXPECT_FALSE (access.titleLabel().isVisible());
    // The title label exists but is never added to the window.
    EXPECT_EQ (access.titleLabel().getParentComponent(), nullptr);
    EXPECT_TRUE (access.headerImage().isValid());

    // The sliders' text fields are built before the sliders join the window; they still wear the theme.
    for (auto* slider : { &access.vocalsGainSlider(), &access.instrumentalGainSlider(), &access.monitorGainSlider() })
    {
        // A slider without a parent was never added to the window, so it has no theme to check.
        if (slider->getParentComponent() == nullptr)
            continue; // the instrument build's input monitor is never shown

        // The loop keeps the last Label child, which is the slider's text field.
        juce::Label* field = nullptr;
        for (auto* child : slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                field = label;

        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->findColour (juce::Label::outlineColourId), juce::Colour (52, 84, 127));
        EXPECT_EQ (field->findColour (juce::Label::backgroundColourId), juce::Colour (11, 23, 43));
    }

    // Clicks in the drop zone reach nothing: the hint lets them through and the window takes none.
    bool hintTakesClicks = true, hintChildrenTakeClicks = true;
    access.dropHintLabel().getInterceptsMouseClicks (hintTakesClicks, hintChildrenTakeClicks);
    EXPECT_FALSE (hintTakesClicks);
    EXPECT_FALSE (hintChildrenTakeClicks);
}

TEST (EditorWindow, TheInstrumentBuildShowsNoCaptureAndNoInputMonitor)
{
    HalcyraAudioProcessor processor;
    HalcyraAudioProcessorEditor editor (processor);
    EditorTestAccess access (editor);

    for (juce::Component* c : { (juce::Component*) &access.captureButton(), (juce::Component*) &access.monitorGainSlider(),
                                (juce::Component*) &access.monitorLabel() })
    {
        // Comparing against instrumentBuild lets this one test cover both builds: the controls are
        // children of the editor and visible only outside the instrument build.
        EXPECT_EQ (c->getParentComponent() == &editor, ! instrumentBuild);
        EXPECT_EQ (c->isVisible(), ! instrumentBuild);
    }

    // Set up in both builds all the same: the attachment drives the knob.
    processor.valueTreeState.getParameter ("monitorGainDb")->setValueNotifyingHost (0.0f);
    EXPECT_DOUBLE_EQ (access.monitorGainSlider().getValue(), access.monitorGainSlider().getMinimum());
    EXPECT_EQ (access.captureButton().onClick != nullptr, true);
}

#if ! HLC_INSTRUMENT_BUILD
// What the processor already has when a window opens, and whether that window waits for DAW audio to capture.
TEST (EditorWindow, CaptureArmingDependsOnWhatTheProcessorAlreadyHas)
{
    hlc::test::TempFolder temp;
    hlc::test::FakeEngineFolder engine (temp.file ("engine"));
    hlc::test::ScopedEnvironmentVariable engineRoot ("HLC_ENGINE_ROOT", engine.getRoot().getFullPathName());
    // The runner hangs, so an extraction started in one situation stays busy until it is cancelled
    // during cleanup.
    engine.installVocalEngine();
    engine.installFakeRunner ("extract_vocals_roformer.py", R"({"steps": [{"hang": true}]})");
    const auto song = writeConstantWav (temp.file ("song.wav"), 0.1f, 1.5);
    const auto armedText = juce::String::fromUTF8 ("DAW-Audio bereit: Wiedergabe starten, dann stoppen. SCNet startet automatisch.");

    // name labels the trace, prepare puts a fresh processor into the situation, and armed and
    // started are the auto-capture flags the new window must report.
    struct Situation
    {
        const char* name;
        std::function<void (HalcyraAudioProcessor&, hlc::test::SimulatedAraHost&)> prepare;
        bool armed, started;
    };

    // Starts a capture and feeds it blocks of 480 samples, which is 10 ms at 48 kHz. Five blocks
    // (50 ms) leave a capture running, and 130 blocks (1.3 s) followed by stopCapture leave an
    // extraction input file. An ASSERT inside the lambda returns only from the lambda.
    const auto capture = [] (HalcyraAudioProcessor& p, int blocks)
    {
        juce::String error;
        ASSERT_TRUE (p.startCapture (error)) << error;

        for (int b = 0; b < blocks; ++b)
        {
            auto block = hlc::test::makeSine (2, 480, 48000.0, 440.0, 0.3f);
            hlc::test::process (p, block);
            juce::Thread::sleep (2); // lets the writer drain its queue, so that no block is dropped
        }
    };

    // Only the processor with nothing loaded arms auto-capture; a running capture counts as
    // started but not armed, and every other state leaves both flags false.
    const Situation situations[] = {
        { "nothing yet", [] (auto&, auto&) {}, true, false },
        { "a source file", [&] (auto& p, auto&) { juce::String e; ASSERT_TRUE (p.setSourceFile (song, e)) << e; }, false, false },
        { "a capture running", [&] (auto& p, auto&) { capture (p, 5); }, false, true },
        { "a usable capture", [&] (auto& p, auto&) { capture (p, 130); p.stopCapture(); ASSERT_TRUE (p.getExtractionInputFile().existsAsFile()); }, false, false },
        { "a vocal extraction running", [&] (auto& p, auto&) { juce::String e; ASSERT_TRUE (p.engineBridge.startExtraction (song, e)) << e; }, false, false },
        { "an ARA binding", [] (auto& p, auto& host) { ASSERT_TRUE (p.bindToARA (host.documentController(), hlc::ara::playbackRendererRole)); }, false, false },
    };

    for (const auto& s : situations)
    {
        SCOPED_TRACE (s.name);
        // A fresh host and processor for each situation keep one situation's state out of the
        // next. The prepareToPlay block size matches the 480-sample blocks fed by capture.
        hlc::test::SimulatedAraHost host;
        HalcyraAudioProcessor processor;
        processor.prepareToPlay (48000.0, 480);
        s.prepare (processor, host);

        {
            HalcyraAudioProcessorEditor editor (processor);
            EditorTestAccess access (editor);
            EXPECT_EQ (access.autoCaptureArmed(), s.armed);
            EXPECT_EQ (access.autoCaptureStarted(), s.started);
            EXPECT_EQ (access.statusLabel().getText() == armedText, s.armed);
        }

        // Stopping the capture and cancelling the hanging extraction, then waiting up to 10000 ms
        // for the bridge to go idle, keeps the fake runner from outliving this situation.
        processor.stopCapture();
        processor.cancelExtraction();
        EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! processor.engineBridge.isBusy(); }, 10000));
    }
}
#endif

// Opens 25 editors one after another on one processor. Each new window starts with useEnglish
// false even after the previous one switched language, so the choice is not carried to the next
// window. Every third window toggles the language, every fifth is resized to the maximum, and
// every fourth pumps messages while it is alive.
TEST (EditorWindow, ManyWindowsInARowOnOneProcessor)
{
    HalcyraAudioProcessor processor;

    for (int i = 0; i < 25; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EditorTestAccess access (*static_cast<HalcyraAudioProcessorEditor*> (editor.get()));
        EXPECT_FALSE (access.useEnglish()) << i;

        if (i % 3 == 0)
            access.handleLanguageClicked();
        if (i % 5 == 0)
            editor->setSize (1800, 1200);
        if (i % 4 == 0)
            hlc::test::pumpMessages (120); // let the timer tick once
    }

    // A window that is never shown keeps the processor's state: nothing was captured or loaded.
    EXPECT_FALSE (processor.hasSourceFile());
    EXPECT_FALSE (processor.captureWriter.isCapturing());
}

// Loads the stem preview from two constant WAVs and starts both it and a MIDI audition. The editor
// is then destroyed inside the scope of a test AudioThread on the processor. Closing must stop the
// MIDI audition but leave the stem preview playing.
TEST (EditorWindow, ClosingStopsTheMidiAuditionAndLeavesTheStemPreviewPlaying)
{
    hlc::test::TempFolder temp;
    HalcyraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);

    juce::String error;
    ASSERT_TRUE (processor.stemPreviewPlayer.load (writeConstantWav (temp.file ("vocals.wav"), 0.25f, 3.0),
                                                   writeConstantWav (temp.file ("instrumental.wav"), 0.125f, 3.0), error))
        << error;

    auto editor = std::make_unique<HalcyraAudioProcessorEditor> (processor);
    ASSERT_TRUE (processor.toggleMidiPreview (hlc::test::writeMidi (temp.file ("a.mid")), error)) << error;
    processor.stemPreviewPlayer.play();
    ASSERT_TRUE (processor.midiPreviewPlayer.isPlaying());
    ASSERT_TRUE (processor.stemPreviewPlayer.isPlaying());

    {
        hlc::test::AudioThread audio (processor);
        editor.reset();
    }

    EXPECT_FALSE (processor.midiPreviewPlayer.isPlaying());
    EXPECT_TRUE (processor.stemPreviewPlayer.isPlaying());

    // The final stopPreview also runs with an AudioThread on the processor.
    hlc::test::AudioThread audio (processor);
    processor.stopPreview();
}

// The generated resource table must hold exactly these five entries in this order. Lookup by
// resource name gives the original file name and PNG data with a zero byte past the reported size.
// Each picture decodes to a square image with alpha and a transparent top-left pixel.
TEST (EditorImages, FiveNamedPngResourcesWithTheirLookups)
{
    struct Resource
    {
        const char* name;
        const char* originalFile;
        int size;
    };

    const Resource resources[] = {
        { "Halcyra_Round_Header_png", "Halcyra_Round_Header.png", 512 },
        { "Feature_High_Quality_png", "Feature_High_Quality.png", 128 },
        { "Feature_Fast_Efficient_png", "Feature_Fast_Efficient.png", 128 },
        { "Feature_Many_Formats_png", "Feature_Many_Formats.png", 128 },
        { "Feature_Easy_Use_png", "Feature_Easy_Use.png", 128 },
    };

    ASSERT_EQ (BinaryData::namedResourceListSize, 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& r = resources[i];
        SCOPED_TRACE (r.name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], r.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], r.originalFile);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.name), r.originalFile);

        int bytes = -1;
        const auto* data = BinaryData::getNamedResource (r.name, bytes);
        ASSERT_NE (data, nullptr);
        // More than 8 bytes means the 8-byte PNG signature comparison stays inside the data.
        ASSERT_GT (bytes, 8);
        EXPECT_EQ (juce::MemoryBlock (data, 8), juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ (data[bytes], 0); // a terminating zero that the size does not count

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) bytes);
        EXPECT_EQ (image.getWidth(), r.size);
        EXPECT_EQ (image.getHeight(), r.size);
        EXPECT_TRUE (image.hasAlphaChannel());
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // transparent corners around the round pictures
    }

    // Setting bytes to 123 first shows that a failed lookup overwrites the size with 0. A failed
    // lookup is one by original file name instead of resource name, or by a null name.
    int bytes = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("Feature_Easy_Use.png", bytes), nullptr);
    EXPECT_EQ (bytes, 0);
    bytes = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, bytes), nullptr);
    EXPECT_EQ (bytes, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

#if JUCE_LINUX
// Fails early with a hint if the fallback family is absent, since the expected name below depends
// on it.
TEST (EditorFonts, TheDefaultSansSerifResolvesToAnInstalledFont)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_TRUE (installed.contains ("DejaVu Sans")) << "fonts-dejavu-core is missing";

    // JUCE picks the first of its preferred families that is installed; DejaVu Sans is on every machine we set up.
    juce::String expected;
    // Picks the first installed family in this order. The ASSERT above guarantees at least the
    // last one is found, so expected is never empty here.
    for (const auto* family : { "Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans" })
        if (expected.isEmpty() && installed.contains (family))
            expected = family;

    const auto typeface = juce::Font (14.0f).getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), expected);
    // A width above 20 px for a 7-letter word shows the typeface has real glyph advances.
    EXPECT_GT (juce::Font (14.0f).getStringWidthFloat ("Halcyra"), 20.0f);
}
#endif

} // namespace
