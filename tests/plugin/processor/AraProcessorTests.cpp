// The effect build bound to an ARA host: the clips' audio in the block processing, and the one automatic
// clip import driven by the processor's 5 Hz timer.
#include "platform/PluginFolders.h"
#include "plugin/PluginProcessor.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#if ! HLC_INSTRUMENT_BUILD

#include "plugin/ara/AraClipTransfer.h"
#include "tests/plugin/ara/SimulatedAraHost.h"

using hlc::test::makeNoise;
using hlc::test::SimulatedAraHost;

namespace
{
// Host sample rate for every source, region and prepareToPlay here, except the AraImportEnd source
// at 44100 Hz, which shows that the copy keeps the source's own rate rather than the host's.
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

// The reported position comes from hlc::test::playingAt at timeInSamples; the render test sets it
// to 1024, so the processed block must equal clip samples 1024 to 1535.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return hlc::test::playingAt (timeInSamples); }
    juce::int64 timeInSamples = 0;
};

// Only the top level of the captures folder is searched; tests count its result (0 or 1) to tell
// whether an import wrote, kept or deleted its copy.
juce::Array<juce::File> clipFiles()
{
    return hlc::PluginFolders::getCapturesFolder().findChildFiles (juce::File::findFiles, false, "HLC_ARA_*.wav");
}

// The protocol fake as the vocal engine (a job that ends at once), or an engine folder with nothing in it.
struct TestEngine
{
    explicit TestEngine (bool installed)
    {
        // Emptying the captures folder first makes clipFiles count only files made during this
        // test.
        hlc::PluginFolders::getCapturesFolder().deleteRecursively();

        if (installed)
        {
            engine.installVocalEngine();
            // The runner is registered under the vocal extraction script's name; AraImportEnd
            // later reads the record kept under that same name to see whether the job was taken.
            engine.installFakeRunner ("extract_vocals_roformer.py", R"({"steps":[],"exit":1})");
        }
    }

    hlc::test::TempFolder temp;
    hlc::test::FakeEngineFolder engine { temp.file ("engine") };
    hlc::test::ScopedEnvironmentVariable rootVariable { "HLC_ENGINE_ROOT", engine.getRoot().getFullPathName() };
    hlc::test::ScopedEnvironmentVariable jobsVariable { "HLC_PLUGIN_JOBS_ROOT", temp.file ("jobs").getFullPathName() };
};

struct BoundProcessor
{
    explicit BoundProcessor (bool engineInstalled = true) : testEngine (engineInstalled) {}

    // ASSERT_TRUE in a void helper only returns from bind, so a refused bind marks the test failed
    // while the caller keeps running.
    void bind (int roles) { ASSERT_TRUE (processor->bindToARA (host.documentController(), roles)); }

    const juce::String& status() const { return processor->getAraStatusText(); }

    // Polls the status text until it matches exactly; returns false after the timeout, and callers
    // stream the current status into the failure message.
    bool waitForStatus (const juce::String& expected, int timeoutMs = 5000)
    {
        return hlc::test::waitUntil ([&] { return status() == expected; }, timeoutMs);
    }

    // An import can end in any of three ways, and any one of them ends the wait; matching is by
    // prefix because the two failure texts carry a reason after the colon.
    bool waitForImportEnd()
    {
        return hlc::test::waitUntil ([&] { return status().startsWith ("ARA clip transferred")
                                               || status().startsWith ("ARA automatic analysis failed: ")
                                               || status().startsWith ("ARA import failed: "); },
                                     10000);
    }

    void select (std::vector<hlc::ara::PlaybackRegion*> regions)
    {
        // getEditorView is called without a null check, so this helper needs the editor view role
        // bound.
        processor->getEditorView()->notifySelection (hlc::ara::ViewSelection (std::move (regions)));
    }

    TestEngine testEngine; // before the processor, whose bridges look for the engine when they are made
    SimulatedAraHost host;
    // Declared last, so it is built after the engine and the host and destroyed before them; the
    // destruction test relies on the host outliving the processor.
    std::unique_ptr<HalcyraAudioProcessor> processor = std::make_unique<HalcyraAudioProcessor>();
};

// Role mask binding both the playback renderer and the editor view, which most import tests use.
constexpr int playbackAndView = hlc::ara::playbackRendererRole | hlc::ara::editorViewRole;
// Exact status texts that the tests wait for while a copy runs, after the clip changes mid-copy,
// and after a host read fails.
const char* const transferring = "ARA: transferring original clip without playback...";
const char* const clipChanged = "ARA: clip changed; waiting for its new source.";
const char* const readFailed = "ARA: ARA host denied sample access or the source changed during transfer.";
} // namespace

//==============================================================================
TEST (AraAudioPath, BoundItRendersTheClipMetersItAndFeedsNoCapture)
{
    BoundProcessor f;
    auto& p = *f.processor;
    // The first prepareToPlay gives the capture writer a sample rate, without which startCapture
    // is refused.
    p.prepareToPlay (hostRate, blockSize);

    juce::String error;
    // Capture starts before the ARA bind, so the test can show that the bound processor neither
    // feeds the running capture nor allows a new one.
    ASSERT_TRUE (p.startCapture (error)) << error;

    const auto clip = makeNoise (2, 4000, 3);
    auto* source = f.host.addSource (clip, hostRate);
    f.bind (hlc::ara::playbackRendererRole);
    // The region reads source samples 0 to 3999, enough to cover the block at offset 1024.
    p.getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 4000));

    FakePlayHead playHead;
    p.setPlayHead (&playHead);
    p.setNonRealtime (true);
    // Preparing again after binding, in non-realtime mode, must leave the running capture in
    // place, as checked on the next line.
    p.prepareToPlay (hostRate, blockSize);
    ASSERT_TRUE (p.captureWriter.isCapturing());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // A constant 0.01 input that the clip must fully replace; any remainder would break the exact
    // equality checked below.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.01f, blockSize); // the live input

    playHead.timeInSamples = 1024;
    p.processBlock (block, midi);

    float clipPeak = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            // The comparison is exact: the clip's samples at the play-head offset come out with no
            // gain and no mix with the input.
            ASSERT_EQ (block.getSample (ch, i), clip.getSample (ch, 1024 + i));
            clipPeak = juce::jmax (clipPeak, std::abs (clip.getSample (ch, 1024 + i)));
        }

    // The meter follows the rendered clip, not the 0.01 live input that was overwritten.
    EXPECT_EQ (p.getInputPeakLevel(), clipPeak);
    EXPECT_FALSE (p.wasCaptureSignalSeen());
    EXPECT_FALSE (p.wasCaptureTransportSeen());

    EXPECT_FALSE (p.startCapture (error));
    EXPECT_EQ (error, "ARA provides the clip directly; realtime capture is not needed.");

    p.releaseResources();
    p.setPlayHead (nullptr);
}

//==============================================================================
enum class Situation
{
    notBound,
    noEditorAndNoView,
    noClip,
    twoClipsAssigned,
    fourChannelSource,
    negativeStart,
    endsPastTheSource,
    noSampleAccess,
    songAlreadySet,
    oneSelectedWhileRenderersAreEmpty
};

struct SituationCase
{
    const char* name;
    Situation situation;
    const char* expectedStatus; // "" when it stays empty
    bool importStarts;

    friend void PrintTo (const SituationCase& c, std::ostream* os) { *os << c.name; }
};

class AraImportSituations : public testing::TestWithParam<SituationCase> {};

TEST_P (AraImportSituations, TheTimerReportsWhatItWaitsFor)
{
    const auto& c = GetParam();
    BoundProcessor f;
    auto& p = *f.processor;
    // Four channels are used only in the fourChannelSource case; the last argument is false only
    // for noSampleAccess, the case expected to report waiting for host sample access.
    auto* source = f.host.addSource (makeNoise (c.situation == Situation::fourChannelSource ? 4 : 2, 48000, 5), hostRate,
                                     c.situation != Situation::noSampleAccess);
    // 24000 samples from source sample 0, half of the 48000-sample source, so the default region
    // lies within range.
    auto* region = f.host.addRegion (source, hostRate, 0, 0, 24000);

    // The roles bound decide which path can reach an import: renderer only, view only, both, or
    // nothing.
    switch (c.situation)
    {
        case Situation::notBound: break;
        case Situation::noEditorAndNoView: f.bind (hlc::ara::playbackRendererRole); break;
        case Situation::oneSelectedWhileRenderersAreEmpty: f.bind (hlc::ara::editorViewRole); break;
        default: f.bind (playbackAndView); break;
    }

    // A start of -100 lies before the source, and 30000 + 20000 = 50000 runs past its 48000
    // samples; both cases expect the unsupported range status.
    if (c.situation == Situation::negativeStart)
        f.host.moveRegion (region, f.host.regionProperties (source, hostRate, 0, -100, 24000));
    else if (c.situation == Situation::endsPastTheSource)
        f.host.moveRegion (region, f.host.regionProperties (source, hostRate, 0, 30000, 20000));

    hlc::test::TempFolder folder;

    // A song is set before any clip is assigned; the expected empty status and absence of a clip
    // file show that an existing song suppresses the automatic import.
    if (c.situation == Situation::songAlreadySet)
    {
        const auto song = folder.file ("song.wav");
        ASSERT_TRUE (hlc::test::writeWav (song, makeNoise (2, 48000, 6), hostRate));
        juce::String error;
        ASSERT_TRUE (p.setSourceFile (song, error)) << error;
    }

    // The renderer is null unless its role was bound, so in the view-only and unbound cases no
    // region is assigned.
    if (auto* renderer = p.getPlaybackRenderer())
    {
        if (c.situation != Situation::noClip)
            renderer->addPlaybackRegion (region);

        // A second 1000-sample region starting at source sample 24000 gives two assigned clips,
        // which should ask for a single clip instead of importing.
        if (c.situation == Situation::twoClipsAssigned)
            renderer->addPlaybackRegion (f.host.addRegion (source, hostRate, 30000, 24000, 1000));
    }

    if (p.getEditorView() != nullptr && c.situation != Situation::noClip)
        f.select ({ region }); // counts only while the renderers have no clips

    // Only the selection-alone case starts an import; it must leave exactly one clip file, however
    // the import ends.
    if (c.importStarts)
    {
        EXPECT_TRUE (f.waitForImportEnd()) << f.status();
        EXPECT_EQ (clipFiles().size(), 1);
        return;
    }

    // An empty expected status skips the wait, and the pump below then has to show that nothing
    // appears.
    if (*c.expectedStatus != 0)
    {
        EXPECT_TRUE (f.waitForStatus (c.expectedStatus)) << f.status();
    }

    // 500 ms is two and a half periods of the 5 Hz timer, so a status or import that shows up
    // later would be caught here.
    hlc::test::pumpMessages (500);
    EXPECT_EQ (f.status(), juce::String (c.expectedStatus));
    EXPECT_EQ (clipFiles().size(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, AraImportSituations,
    testing::Values (
        SituationCase { "NotBound", Situation::notBound, "", false },
        SituationCase { "NoEditorAndNoView", Situation::noEditorAndNoView, "", false },
        SituationCase { "NoClip", Situation::noClip, "ARA: waiting for an assigned audio clip.", false },
        SituationCase { "TwoClipsAssigned", Situation::twoClipsAssigned,
                        "ARA: select a single audio clip for automatic analysis.", false },
        SituationCase { "FourChannelSource", Situation::fourChannelSource, "ARA: unsupported source range or channel count.", false },
        SituationCase { "NegativeStart", Situation::negativeStart, "ARA: unsupported source range or channel count.", false },
        SituationCase { "EndsPastTheSource", Situation::endsPastTheSource, "ARA: unsupported source range or channel count.", false },
        SituationCase { "NoSampleAccess", Situation::noSampleAccess, "ARA: waiting for host sample access.", false },
        SituationCase { "SongAlreadySet", Situation::songAlreadySet, "", false },
        SituationCase { "OneSelectedWhileRenderersAreEmpty", Situation::oneSelectedWhileRenderersAreEmpty, "", true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct ImportEndCase
{
    const char* name;
    bool engineInstalled;
    const char* expectedStatus; // the refusal text of the bridge follows a status ending in ": "

    friend void PrintTo (const ImportEndCase& c, std::ostream* os) { *os << c.name; }
};

class AraImportEnd : public testing::TestWithParam<ImportEndCase> {};

// The copy is adopted as the song whether or not the engine takes the job; its refusal passes through unchanged.
TEST_P (AraImportEnd, CopiesTheClipAdoptsItAndStartsTheExtractionOnce)
{
    const auto& c = GetParam();
    BoundProcessor f (c.engineInstalled);
    auto& p = *f.processor;
    // 80000 samples at 44100 Hz, of which the region copies 70000 starting at sample 1000; the
    // reader checks below expect 44100, not the 48000 host rate.
    const auto audio = makeNoise (2, 80000, 9);
    auto* source = f.host.addSource (audio, 44100.0);
    f.bind (playbackAndView);
    p.getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 1000, 70000));

    ASSERT_TRUE (f.waitForImportEnd()) << f.status();
    const auto files = clipFiles();
    ASSERT_EQ (files.size(), 1);
    const auto file = files.getFirst();
    // The copy's name is the HLC_ARA_ prefix followed by exactly 32 characters.
    EXPECT_TRUE (file.getFileName().matchesWildcard ("HLC_ARA_????????????????????????????????.wav", false));
    EXPECT_EQ (p.getSourceFile(), file);

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 70000);

    juce::AudioBuffer<float> copy (2, 70000);
    ASSERT_TRUE (reader->read (&copy, 0, 70000, 0, true, true));
    // Copy sample 0 matches source sample 1000, and copy sample 69999 matches source sample 1000 +
    // 69999 = 70999; the 1e-6 tolerance covers the 24-bit rounding step of about 1.2e-7.
    EXPECT_NEAR (copy.getSample (1, 0), audio.getSample (1, 1000), 1.0e-6);
    EXPECT_NEAR (copy.getSample (0, 69999), audio.getSample (0, 70999), 1.0e-6);

    if (c.engineInstalled)
    {
        EXPECT_EQ (f.status(), c.expectedStatus);
        // The vocal job was accepted for the adopted file.
        EXPECT_TRUE (f.testEngine.engine.readRecord ("extract_vocals_roformer.py").isObject()
                     || p.engineBridge.isBusy());
        EXPECT_NE (p.engineBridge.getArtifacts().jobDirectory, juce::File());
    }
    else
    {
        juce::String refusal;
        // Without an engine, a fresh startExtraction gives the refusal text, which must equal what
        // the import appended after the failure prefix.
        EXPECT_FALSE (p.startExtraction (refusal));
        EXPECT_FALSE (refusal.isEmpty());
        EXPECT_EQ (f.status(), c.expectedStatus + refusal);
        EXPECT_EQ (p.engineBridge.getState(), hlc::EngineState::Unavailable);
    }

    // One import per instance: another clip starts nothing.
    ASSERT_TRUE (hlc::test::waitUntil ([&] { return ! p.engineBridge.isBusy(); }, 10000));
    // The comparison baseline is taken only after the bridge goes idle, so a job finishing cannot
    // change the status during the check below.
    const auto statusAfterImport = f.status();
    // Swapping in a new 5000-sample region and pumping 600 ms, three timer periods, must change
    // neither the status nor the file count.
    p.getPlaybackRenderer()->removePlaybackRegion (p.getPlaybackRenderer()->getPlaybackRegions().front());
    p.getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 5000));
    hlc::test::pumpMessages (600);
    EXPECT_EQ (f.status(), statusAfterImport);
    EXPECT_EQ (clipFiles().size(), 1);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, AraImportEnd,
    testing::Values (ImportEndCase { "EngineTakesTheJob", true, "ARA clip transferred - automatic analysis started." },
                     ImportEndCase { "NoEngine", false, "ARA automatic analysis failed: " }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A copy too short to be a song: the finished file is refused as the source, deleted, and the import is over.
TEST (AraImport, AFinishedCopyTheSongRulesRefuseIsDeleted)
{
    BoundProcessor f;
    auto& p = *f.processor;
    auto* source = f.host.addSource (makeNoise (2, 48000, 16), hostRate);
    f.bind (playbackAndView);
    p.getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 100)); // 644 bytes

    // 100 stereo samples at 24 bits make 600 data bytes plus a 44-byte header, the 644 bytes noted
    // above, and the song rules refuse a file that small.
    ASSERT_TRUE (f.waitForStatus ("ARA import failed: The selected audio file is missing or too small.")) << f.status();
    EXPECT_EQ (clipFiles().size(), 0);
    EXPECT_FALSE (p.hasSourceFile());
    EXPECT_FALSE (p.engineBridge.isBusy());

    // A long enough 30000-sample region afterwards still starts nothing, because the refused copy
    // used up the instance's one import.
    p.getPlaybackRenderer()->removePlaybackRegion (p.getPlaybackRenderer()->getPlaybackRegions().front());
    p.getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 30000));
    hlc::test::pumpMessages (600);
    EXPECT_EQ (clipFiles().size(), 0);
    EXPECT_EQ (f.status(), "ARA import failed: The selected audio file is missing or too small.");
}

TEST (AraImport, ATransferThreadThatCannotStartEndsTheImport)
{
    if (! hlc::test::ScopedThreadStartFailure::isAvailable())
        GTEST_SKIP() << "thread starts cannot be refused in this build";

    BoundProcessor f;
    auto& p = *f.processor;
    auto* source = f.host.addSource (makeNoise (2, 48000, 17), hostRate);
    f.bind (playbackAndView);

    // JUCE starts its one timer thread from the message loop after the first timer of the process; it has to
    // be running before thread starts are refused, or the import's timer would never fire.
    ASSERT_TRUE (f.waitForStatus ("ARA: waiting for an assigned audio clip.")) << f.status();

    {
        // While this object is in scope, thread starts are refused; the region is added inside the
        // scope so that the transfer thread fails to start.
        hlc::test::ScopedThreadStartFailure noThreads;
        p.getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 30000));
        EXPECT_TRUE (f.waitForStatus ("ARA: could not start background clip transfer.")) << f.status();
    }

    EXPECT_EQ (clipFiles().size(), 0);
    // After thread starts are allowed again, the status must stay unchanged and no file must
    // appear, so a failed start is not retried.
    hlc::test::pumpMessages (600);
    EXPECT_EQ (f.status(), "ARA: could not start background clip transfer.");
    EXPECT_EQ (clipFiles().size(), 0);
    EXPECT_FALSE (p.hasSourceFile());
}

struct ChangeCase
{
    const char* name;
    bool replaceSamples; // otherwise the clip's range changes

    friend void PrintTo (const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class AraImportClipChanges : public testing::TestWithParam<ChangeCase> {};

// The copy under way is abandoned, its file disappears, and the clip as it is now is copied from scratch.
TEST_P (AraImportClipChanges, AClipChangedDuringTheCopyIsCopiedAgain)
{
    BoundProcessor f;
    auto& p = *f.processor;
    const auto replacement = makeNoise (2, 400000, 12);
    auto* source = f.host.addSource (makeNoise (2, 400000, 11), hostRate);
    // A read delay on a 400000-sample source keeps the 300000-sample copy running long enough to
    // change the clip partway through.
    f.host.setReadDelay (source, 20);
    f.bind (playbackAndView);
    auto* region = f.host.addRegion (source, hostRate, 0, 0, 300000);
    p.getPlaybackRenderer()->addPlaybackRegion (region);

    ASSERT_TRUE (f.waitForStatus (transferring));
    // Waiting for the partial file lets firstFile name the copy that is about to be abandoned.
    ASSERT_TRUE (hlc::test::waitUntil ([] { return clipFiles().size() == 1; }));
    const auto firstFile = clipFiles().getFirst();

    if (GetParam().replaceSamples)
        f.host.replaceSamples (source, replacement);
    else
        f.host.moveRegion (region, f.host.regionProperties (source, hostRate, 0, 50000, 300000));

    EXPECT_TRUE (f.waitForStatus (clipChanged)) << f.status();
    // Removing the delay lets the fresh copy finish within the import wait.
    f.host.setReadDelay (source, 0);
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return ! firstFile.exists(); }));

    ASSERT_TRUE (f.waitForImportEnd()) << f.status();
    const auto file = p.getSourceFile();
    ASSERT_EQ (clipFiles().size(), 1);
    EXPECT_NE (file, firstFile);

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 300000);
    juce::AudioBuffer<float> first (2, 1);
    ASSERT_TRUE (reader->read (&first, 0, 1, 0, true, true));
    // The new copy must start at replacement sample 0, or at source sample 50000 when the region
    // was moved.
    const auto expected = GetParam().replaceSamples ? replacement.getSample (0, 0) : f.host.sourceData (source).audio.getSample (0, 50000);
    EXPECT_NEAR (first.getSample (0, 0), expected, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Cases, AraImportClipChanges,
                          testing::Values (ChangeCase { "RangeChanged", false }, ChangeCase { "SamplesReplaced", true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AraImport, AHostReadFailureEndsTheImportForGood)
{
    BoundProcessor f;
    auto* source = f.host.addSource (makeNoise (2, 100000, 13), hostRate);
    // Reads fail after the second one; setting -1 later allows reads again, but the import must
    // not restart.
    f.host.failReadsAfter (source, 2);
    f.bind (playbackAndView);
    f.processor->getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 100000));

    ASSERT_TRUE (f.waitForStatus (readFailed)) << f.status();
    EXPECT_EQ (clipFiles().size(), 0);

    f.host.failReadsAfter (source, -1);
    hlc::test::pumpMessages (600);
    EXPECT_EQ (f.status(), readFailed);
    EXPECT_EQ (clipFiles().size(), 0);
    EXPECT_FALSE (f.processor->hasSourceFile());
}

// A selection that changes for a moment stops the copy; that is no failure, and the import goes on.
TEST (AraImport, ABriefChangeOfSelectionDoesNotEndTheImport)
{
    BoundProcessor f;
    auto* source = f.host.addSource (makeNoise (2, 300000, 14), hostRate);
    f.host.setReadDelay (source, 20);
    // Only the view role is bound, so the selection alone drives the import.
    f.bind (hlc::ara::editorViewRole);
    auto* region = f.host.addRegion (source, hostRate, 0, 0, 250000);
    f.select ({ region });

    ASSERT_TRUE (f.waitForStatus (transferring));
    // Clearing the selection stops the copy and returns to waiting; selecting the region again
    // resumes the same import, not a failed one.
    f.select ({});
    ASSERT_TRUE (f.waitForStatus ("ARA: waiting for an assigned audio clip."));
    f.select ({ region });
    f.host.setReadDelay (source, 0);

    ASSERT_TRUE (f.waitForImportEnd()) << f.status();
    EXPECT_EQ (clipFiles().size(), 1);
    EXPECT_EQ (f.processor->getSourceFile(), clipFiles().getFirst());
}

TEST (AraImport, DestroyingThePlugInDuringTheCopyDeletesThePartialFile)
{
    BoundProcessor f;
    auto* source = f.host.addSource (makeNoise (2, 400000, 15), hostRate);
    f.host.setReadDelay (source, 20);
    f.bind (playbackAndView);
    f.processor->getPlaybackRenderer()->addPlaybackRegion (f.host.addRegion (source, hostRate, 0, 0, 400000));

    ASSERT_TRUE (f.waitForStatus (transferring));
    ASSERT_TRUE (hlc::test::waitUntil ([] { return clipFiles().size() == 1; }));

    // Destroying the processor mid-copy must remove the partial file by the time reset returns, as
    // checked right away with no wait.
    f.processor.reset();
    EXPECT_EQ (clipFiles().size(), 0);
    // Fewer reads than the region's 400000 / blockSamples blocks show that the copy stopped before
    // reading the whole clip.
    EXPECT_LT (f.host.sourceData (source).readCount.load(), 400000 / hlc::AraClipTransfer::blockSamples);
}

#endif
