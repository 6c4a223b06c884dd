// The processor as the one place where user actions become jobs: the source file, the extraction input, the
// exclusion rules with their texts, what each change makes stale, and the two previews.
#include "plugin/PluginProcessor.h"
#include "tests/plugin/processor/ProcessorTestDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using hlc::test::AudioThread;
using hlc::test::process;
using hlc::test::writeMidi;

// Compile-time build flag; the tests branch on it with if constexpr so each build checks only the
// texts and behaviour it has, since the instrument build offers no DAW capture.
constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;
constexpr double rate = 48000.0;
// At 48 kHz a block of 480 frames is 10 ms, so the capture rows count time in blocks: 100 blocks
// make 1.0 s and 90 make 0.9 s.
constexpr int blockSize = 480;

// The expected refusal for a missing input depends on the build, because only the non-instrument
// build offers a DAW capture as a second kind of input.
const juce::String noInputText = instrument ? "Drop/load an audio file first."
                                            : "Drop/load an audio file first or record a DAW capture.";

juce::File fixture (const char* name)
{
    // HLC_TEST_FIXTURES_DIR comes from the build; fixtures are read from its "source" subfolder,
    // such as the 1.5 s MP3 row below.
    return juce::File (HLC_TEST_FIXTURES_DIR).getChildFile ("source").getChildFile (name);
}

juce::File writeConstantWav (const juce::File& file, float value, double seconds, double fileRate = rate)
{
    // Stereo buffer of seconds × fileRate frames, truncated to int: 3.0 s at 48 kHz gives 144000
    // frames. Every sample holds the same value, so the level of a mix can be predicted exactly,
    // as with the 0.25 + 0.125 = 0.375 the preview test hears.
    juce::AudioBuffer<float> audio (2, (int) (seconds * fileRate));

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, audio.getNumSamples());

    // EXPECT instead of ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value; the file is returned anyway so that later checks fail on it.
    EXPECT_TRUE (hlc::test::writeWav (file, audio, fileRate));
    return file;
}

juce::File writeWithFormat (juce::AudioFormat& format, const juce::File& file, double seconds)
{
    // 330 Hz sine at amplitude 0.4 and 44.1 kHz, with seconds × 44100 frames, so the 1.0 s FLAC
    // and 0.5 s AIFF rows can check the duration the processor reads back.
    const auto audio = hlc::test::makeSine (2, (int) (seconds * 44100.0), 44100.0, 330.0, 0.4f);
    // A JUCE FileOutputStream opened on an existing file writes at its end, so the old file is
    // deleted first to make the new one start from byte zero.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // Writer at 44.1 kHz, 2 channels and 16 bits, with no metadata and quality index 0; it may be
    // null if the format refuses these settings.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr)
    {
        // A JUCE writer deletes the stream it was given, so ownership moves from the unique_ptr to
        // the writer only once a writer exists; on failure the unique_ptr still frees the stream.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The writer is destroyed as the function returns, which finishes the file before the caller
    // reads it.
    return file;
}

// A well-formed WAV with no samples at all, padded with a JUNK chunk so that it passes the size check.
juce::File writeEmptyWav (const juce::File& file)
{
    // 5000 bytes of JUNK lift the file over the 4096-byte minimum the size check expects, so the
    // row fails on its content and not on its size.
    juce::MemoryOutputStream out;
    const int junkBytes = 5000;
    out.write ("RIFF", 4);
    // The RIFF size counts everything after this field: 4 for "WAVE", 8 + 16 for the fmt chunk, 8
    // + 5000 for JUNK and 8 for the data header, 5044 in all, so the whole file is 5052 bytes.
    out.writeInt (4 + (8 + 16) + (8 + junkBytes) + 8);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);     // PCM
    out.writeShort (2);     // channels
    out.writeInt (44100);
    // Byte rate 44100 × 4: four bytes a frame for two 16-bit channels, matching the block align of
    // 4 written next.
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("JUNK", 4);
    out.writeInt (junkBytes);
    out.writeRepeatedByte (0, (size_t) junkBytes);
    out.write ("data", 4);
    // The data chunk declares zero bytes, so a reader finds a valid format but no frames;
    // setSourceFile refuses this as unsupported rather than as too small.
    out.writeInt (0);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// A valid WAV cut to exactly `bytes` bytes.
juce::File writeWavOfSize (const juce::File& file, juce::int64 bytes)
{
    // A short valid WAV is written first and then cut, so its header stays readable whatever size
    // it is cut to.
    writeConstantWav (file, 0.2f, 0.1, 44100.0);
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // The loaded bytes are cut to exactly the requested count, which puts the 4095 and 4096 rows
    // on either side of the minimum size.
    data.setSize ((size_t) bytes);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

// What a refused operation must leave alone.
struct Observed
{
    // Only what a refused call could disturb: the source, the stem and MIDI previews, the last
    // capture file and the capture flag, and the input duration.
    juce::File source, stemVocals, midiFile, captureFile;
    bool stemLoaded, stemPlaying, midiPlaying, capturing;
    double inputDuration;

    // Takes a snapshot through the processor's public getters and its players, so the same
    // snapshot works for every operation in the tables.
    static Observed of (const HalcyraAudioProcessor& p)
    {
        return { p.getSourceFile(),
                 p.stemPreviewPlayer.getVocalsFile(),
                 p.midiPreviewPlayer.getLoadedFile(),
                 p.captureWriter.getLastCaptureFile(),
                 p.stemPreviewPlayer.isLoaded(),
                 p.stemPreviewPlayer.isPlaying(),
                 p.midiPreviewPlayer.isPlaying(),
                 p.captureWriter.isCapturing(),
                 p.getExtractionInputDurationSeconds() };
    }

    // Compares field by field so that a failure names the exact state a refused call changed;
    // exact equality on the duration is intended, since it must stay unchanged.
    void expectSame (const Observed& o) const
    {
        EXPECT_EQ (source, o.source);
        EXPECT_EQ (stemVocals, o.stemVocals);
        EXPECT_EQ (midiFile, o.midiFile);
        EXPECT_EQ (captureFile, o.captureFile);
        EXPECT_EQ (stemLoaded, o.stemLoaded);
        EXPECT_EQ (stemPlaying, o.stemPlaying);
        EXPECT_EQ (midiPlaying, o.midiPlaying);
        EXPECT_EQ (capturing, o.capturing);
        EXPECT_EQ (inputDuration, o.inputDuration);
    }
};

// Each test gets a fresh processor prepared at 48 kHz with 480-frame blocks and its own temporary
// folder for the files it writes.
class JobRules : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (rate, blockSize); }

    void TearDown() override
    {
        // The stops run while AudioThread keeps calling the processor, the same pattern the tests
        // use around every stop or unload of a playing preview.
        AudioThread audio (processor);
        processor.stopPreview();
        processor.stopMidiPreview();
        processor.stopCapture();
    }

    // Stem preview loaded straight into the player (the extraction's own stems need a finished engine job).
    void loadStems()
    {
        juce::String error;
        // Both stems last 3 s: vocals at a constant 0.25 and the instrumental at 0.125, so the
        // stem preview plays a constant 0.375 when the two are summed.
        ASSERT_TRUE (processor.stemPreviewPlayer.load (writeConstantWav (temp.file ("vocals.wav"), 0.25f, 3.0),
                                                       writeConstantWav (temp.file ("instrumental.wav"), 0.125f, 3.0),
                                                       error))
            << error;
    }

    // Records `blocks` blocks of a sine (or of silence) through the capture feed; oversize adds one block that
    // cannot fit into the writer's queue.
    void capture (int blocks, bool silent, bool oversize = false)
    {
        juce::String error;
        ASSERT_TRUE (processor.startCapture (error)) << error;
        // Start time for pacing: block b is due at started + (b + 1) × 10 ms, so the 100th block
        // (b = 99) is due 1000 ms after the start.
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int b = 0; b < blocks; ++b)
        {
            // A JUCE AudioBuffer starts with undefined contents, so the silent branch clears its
            // buffer explicitly.
            auto block = silent ? juce::AudioBuffer<float> (2, blockSize)
                                : hlc::test::makeSine (2, blockSize, rate, 440.0, 0.3f);

            if (silent)
                block.clear();

            process (processor, block);
            // Blocks arrive no faster than a host would send them, in real time: the writer's queue holds about
            // 68 blocks, and a burst faster than real time could outrun a writer thread starved by a loaded
            // machine and drop a block by accident.
            const auto due = started + (b + 1) * 1000.0 * blockSize / rate;

            while (juce::Time::getMillisecondCounterHiRes() < due)
                juce::Thread::sleep (1);
        }

        if (oversize)
        {
            // 40000 frames in one block, far beyond the 480 the writer was sized for, which makes
            // exactly one drop.
            auto huge = hlc::test::makeSine (2, 40000, rate, 440.0, 0.3f);
            process (processor, huge);
        }

        processor.stopCapture();
        // Exactly one drop with the oversized block and none without it, which shows that the
        // paced blocks never overran the writer's queue.
        ASSERT_EQ (processor.captureWriter.getDroppedBlockCount(), oversize ? 1 : 0);
    }

    hlc::test::TempFolder temp;
    HalcyraAudioProcessor processor;
};

// Each row is either refused with its exact text and no change of state, or accepted, with its
// file becoming both the source and the extraction input.
TEST_F (JobRules, SetSourceFileChecksSizeAndFormat)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    const auto textWav = temp.file ("notes.wav");
    // 400 repeats of an 18-byte line give 7200 bytes, well over the minimum size, yet the file is
    // not audio, so it must be refused as unsupported.
    textWav.replaceWithText (juce::String::repeatedString ("this is not audio\n", 400));

    const juce::String tooSmall = "The selected audio file is missing or too small.";
    const juce::String unsupported = "Unsupported audio file. Use WAV, MP3, FLAC or AIFF.";

    struct Row
    {
        juce::File file;
        juce::String expectedError; // empty: accepted
        // Positive values are checked within 0.06 s, 0.0 belongs to refused rows, and -1.0 skips
        // the duration check for the cut 4096-byte file.
        double expectedSeconds;
    };

    // The order matters: refused rows come between accepted ones, so they prove that a refusal
    // keeps the source of the last accepted row.
    const Row rows[] = {
        { temp.file ("missing.wav"), tooSmall, 0.0 },
        { writeWavOfSize (temp.file ("4095.wav"), 4095), tooSmall, 0.0 },
        { writeWavOfSize (temp.file ("4096.wav"), 4096), {}, -1.0 },
        { textWav, unsupported, 0.0 },
        { writeEmptyWav (temp.file ("empty.wav")), unsupported, 0.0 },
        { writeWithFormat (flac, temp.file ("song.flac"), 1.0), {}, 1.0 },
        { writeWithFormat (aiff, temp.file ("song.aiff"), 0.5), {}, 0.5 },
        { fixture ("sine_1500ms.mp3"), {}, 1.5 },
        { writeConstantWav (temp.file ("song.wav"), 0.1f, 2.0), {}, 2.0 },
    };

    juce::File current;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file.getFileName());
        const auto before = Observed::of (processor);
        // Preset to "stale" so that an accepted call must clear the error to empty and a refused
        // call must overwrite it with its own text.
        juce::String error = "stale";
        const bool accepted = processor.setSourceFile (row.file, error);
        EXPECT_EQ (accepted, row.expectedError.isEmpty());
        EXPECT_EQ (error, row.expectedError);

        if (! accepted)
        {
            Observed::of (processor).expectSame (before);
            continue;
        }

        // Remembers the last accepted file; the check after the loop shows it is still the source
        // once every row has run.
        current = row.file;
        EXPECT_TRUE (processor.hasSourceFile());
        EXPECT_EQ (processor.getSourceFile(), row.file);
        EXPECT_EQ (processor.getExtractionInputFile(), row.file);

        if (row.expectedSeconds > 0.0)
        {
            // The duration is read from the file, so the WAV, FLAC, AIFF and MP3 rows are all
            // checked against their written length within 0.06 s.
            EXPECT_NEAR (processor.getExtractionInputDurationSeconds(), row.expectedSeconds, 0.06);
        }
    }

    EXPECT_EQ (processor.getSourceFile(), current);

    // A source deleted on disk stops counting at once.
    const auto deleted = writeConstantWav (temp.file ("deleted.wav"), 0.1f, 1.0);
    juce::String error;
    ASSERT_TRUE (processor.setSourceFile (deleted, error));
    // The file is deleted behind the processor's back; hasSourceFile and the extraction input
    // re-check the disk instead of trusting the stored path.
    deleted.deleteFile();
    EXPECT_FALSE (processor.hasSourceFile());
    EXPECT_EQ (processor.getExtractionInputFile(), juce::File());
}

// A new source stops and unloads both previews, while clearing the source only stops the stem
// preview and rewinds it, leaving the pair loaded.
TEST_F (JobRules, NewSourceStopsAndUnloadsBothPreviewsAndClearingKeepsTheStems)
{
    loadStems();
    juce::String error;
    ASSERT_TRUE (processor.toggleMidiPreview (writeMidi (temp.file ("a.mid")), error)) << error;
    ASSERT_TRUE (processor.midiPreviewPlayer.isPlaying());

    {
        // The source changes while AudioThread drives processing, because a playing MIDI preview
        // is stopped and unloaded by it.
        AudioThread audio (processor);
        ASSERT_TRUE (processor.setSourceFile (writeConstantWav (temp.file ("song.wav"), 0.1f, 1.0), error)) << error;
    }

    EXPECT_FALSE (processor.stemPreviewPlayer.isLoaded());
    EXPECT_EQ (processor.midiPreviewPlayer.getLoadedFile(), juce::File());
    EXPECT_FALSE (processor.midiPreviewPlayer.isPlaying());

    loadStems();
    ASSERT_TRUE (processor.togglePreview (error)) << error;
    ASSERT_TRUE (processor.stemPreviewPlayer.isPlaying());

    {
        AudioThread audio (processor);
        processor.clearSourceFile();
    }

    EXPECT_FALSE (processor.hasSourceFile());
    EXPECT_EQ (processor.getSourceFile(), juce::File());
    // Clearing the source also resets the input duration to zero.
    EXPECT_EQ (processor.getExtractionInputDurationSeconds(), 0.0);
    EXPECT_TRUE (processor.stemPreviewPlayer.isLoaded());
    EXPECT_FALSE (processor.stemPreviewPlayer.isPlaying());
    // Stopped and rewound to zero, but still loaded for a later play.
    EXPECT_EQ (processor.stemPreviewPlayer.getPositionSeconds(), 0.0);
}

// The setup builds a source, a stem pair and a playing MIDI preview, so that each refusal has
// state it could wrongly disturb.
TEST_F (JobRules, RefusalsUseTheirTextsAndChangeNothing)
{
    juce::String error;
    ASSERT_TRUE (processor.setSourceFile (writeConstantWav (temp.file ("song.wav"), 0.1f, 1.0), error));
    loadStems();
    ASSERT_TRUE (processor.toggleMidiPreview (writeMidi (temp.file ("a.mid")), error)) << error;
    const auto reference = writeConstantWav (temp.file ("reference.wav"), 0.1f, 1.0);

    struct Row
    {
        const char* name;
        std::function<bool (juce::String&)> operation;
        juce::String expectedError;
    };

    // None of these has what it needs: there is no finished extraction, no Voice Clone result, and
    // "nothing.wav" is never written.
    const std::vector<Row> rows = {
        { "startMidiExtraction", [&] (juce::String& e) { return processor.startMidiExtraction (e); },
          "Run Vocal Extraction first. MIDI Extraction uses the current song and job workspace." },
        { "startVoiceCloneSystemTest",
          [&] (juce::String& e) { return processor.startVoiceCloneSystemTest (reference, true, true, 0, e); },
          "Extract vocals first. Voice Clone uses the extracted vocal performance as its source." },
        { "startVoiceCloneFullSong",
          [&] (juce::String& e) { return processor.startVoiceCloneFullSong (reference, false, -12, e); },
          "Extract vocals first. Voice Clone uses the extracted vocal performance as its source." },
        { "loadPreviewFromExtractionResults",
          [&] (juce::String& e) { return processor.loadPreviewFromExtractionResults (e); },
          "The extraction has not produced both stems yet." },
        { "loadVoiceCloneTestPreview", [&] (juce::String& e) { return processor.loadVoiceCloneTestPreview (e); },
          "The 12-second Voice Clone system test is not ready yet." },
        { "loadVoiceCloneFullPreview", [&] (juce::String& e) { return processor.loadVoiceCloneFullPreview (e); },
          "The full Voice Clone or instrumental stem is not ready yet." },
        { "setSourceFile", [&] (juce::String& e) { return processor.setSourceFile (temp.file ("nothing.wav"), e); },
          "The selected audio file is missing or too small." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto before = Observed::of (processor);
        error = "stale";
        // Every row must return false; its exact text and the unchanged snapshot are checked next.
        EXPECT_FALSE (row.operation (error));
        EXPECT_EQ (error, row.expectedError);
        Observed::of (processor).expectSame (before);
    }

    // Only the instrument build refuses a capture outright; in the other build startCapture would
    // succeed and change the state, so it is checked only here.
    if constexpr (instrument)
    {
        const auto before = Observed::of (processor);
        EXPECT_FALSE (processor.startCapture (error));
        EXPECT_EQ (error, "DAW capture is available in Halcyra FX. Drop or load a song in this plug-in instead.");
        Observed::of (processor).expectSame (before);
    }
}

TEST_F (JobRules, ExtractionInputFromACapture)
{
    // The instrument build has neither a source nor a capture here, so extraction is refused with
    // the text for no input.
    if constexpr (instrument)
    {
        juce::String error;
        EXPECT_FALSE (processor.startExtraction (error));
        EXPECT_EQ (error, noInputText);
        return;
    }

    struct Row
    {
        const char* name;
        int blocks; // of 10 ms
        bool silent, droppedBlock, usable;
    };

    // 90 blocks make 0.9 s, under the length a capture needs; 100 blocks make 1.0 s and are
    // usable; silence and a dropped block make even a 2 s capture unusable.
    const Row rows[] = {
        { "0.9 s with signal", 90, false, false, false },
        { "1.0 s with signal", 100, false, false, true },
        { "2.0 s of silence", 200, true, false, false },
        { "2.0 s with one dropped block", 200, false, true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        capture (row.blocks, row.silent, row.droppedBlock);
        const auto captureFile = processor.captureWriter.getLastCaptureFile();
        ASSERT_TRUE (captureFile.existsAsFile());
        // The capture file stays on disk in every row, but it becomes the extraction input only
        // when usable; the source stays empty either way.
        EXPECT_EQ (processor.getExtractionInputFile(), row.usable ? captureFile : juce::File());
        EXPECT_FALSE (processor.hasSourceFile());

        if (! row.silent && ! row.droppedBlock)
        {
            // For a usable-length capture the duration is blocks × 480 / 48000 exactly: 90 blocks
            // give 0.9 s and 100 give 1.0 s.
            EXPECT_NEAR (processor.getExtractionInputDurationSeconds(), row.blocks * blockSize / rate, 1.0e-9);
        }

        juce::String error;
        // A playing MIDI preview shows how far startExtraction got: the processor unloads it only
        // once its own checks have passed.
        ASSERT_TRUE (processor.toggleMidiPreview (writeMidi (temp.file ("a.mid")), error)) << error;
        const bool started = processor.startExtraction (error);

        if (row.usable)
        {
            // Past the processor's checks: the MIDI preview is unloaded and the engine bridge decides.
            EXPECT_NE (error, noInputText);
            EXPECT_EQ (processor.midiPreviewPlayer.getLoadedFile(), juce::File());
            (void) started;
        }
        else
        {
            // Unusable captures are refused by the processor itself, with the shared no-input text
            // and the MIDI preview left playing.
            EXPECT_FALSE (started);
            EXPECT_EQ (error, noInputText);
            EXPECT_TRUE (processor.midiPreviewPlayer.isPlaying());
        }

        // Stopped so that the next row starts with its own preview.
        processor.stopMidiPreview();
    }
}

// A running capture refuses both extractions, lets a second startCapture succeed without touching
// the error, and lets a new source end it.
TEST_F (JobRules, WhatARunningCaptureBlocksAndAllows)
{
    if constexpr (instrument)
        GTEST_SKIP() << "the instrument build never captures";

    juce::String error;
    ASSERT_TRUE (processor.setSourceFile (writeConstantWav (temp.file ("song.wav"), 0.1f, 1.0), error));
    loadStems();
    // Starting a capture empties the source and unloads the stem preview before any block is
    // recorded, as the checks that follow show.
    ASSERT_TRUE (processor.startCapture (error)) << error;

    // A capture empties the source, every result and the stem preview.
    EXPECT_TRUE (processor.captureWriter.isCapturing());
    EXPECT_FALSE (processor.hasSourceFile());
    EXPECT_FALSE (processor.stemPreviewPlayer.isLoaded());
    const auto captureFile = processor.captureWriter.getLastCaptureFile();
    ASSERT_TRUE (processor.toggleMidiPreview (writeMidi (temp.file ("a.mid")), error)) << error;
    const auto reference = writeConstantWav (temp.file ("reference.wav"), 0.1f, 1.0);

    struct Row
    {
        const char* name;
        std::function<bool (juce::String&)> operation;
        bool expectedResult;
        juce::String expectedError;
    };

    const std::vector<Row> refusedOrUnchanged = {
        { "vocal extraction", [&] (juce::String& e) { return processor.startExtraction (e); }, false,
          "Stop capture before starting extraction." },
        { "MIDI extraction", [&] (juce::String& e) { return processor.startMidiExtraction (e); }, false,
          "Stop capture before starting MIDI Extraction." },
        { "capture", [&] (juce::String& e) { return processor.startCapture (e); }, true, "unchanged" },
    };

    for (const auto& row : refusedOrUnchanged)
    {
        SCOPED_TRACE (row.name);
        const auto before = Observed::of (processor);
        // Preset to "unchanged", so the capture row shows that a second startCapture returns true
        // without writing any error text.
        error = "unchanged";
        EXPECT_EQ (row.operation (error), row.expectedResult);
        EXPECT_EQ (error, row.expectedError);
        Observed::of (processor).expectSame (before);
    }

    // Voice clone does not wait for a capture: it goes on to its own checks.
    EXPECT_FALSE (processor.startVoiceCloneSystemTest (reference, true, false, 0, error));
    EXPECT_EQ (error, "Extract vocals first. Voice Clone uses the extracted vocal performance as its source.");

    // A new source is allowed and ends the capture first.
    EXPECT_TRUE (processor.setSourceFile (writeConstantWav (temp.file ("next.wav"), 0.1f, 1.0), error)) << error;
    // Accepting a new source ends the running capture, and the capture file stays the last one,
    // neither deleted nor replaced.
    EXPECT_FALSE (processor.captureWriter.isCapturing());
    EXPECT_EQ (processor.captureWriter.getLastCaptureFile(), captureFile);
    EXPECT_TRUE (processor.hasSourceFile());
}

TEST_F (JobRules, CaptureThatTheWriterRefusesOnlyStopsTheStemPreview)
{
    if constexpr (instrument)
        GTEST_SKIP() << "the instrument build never captures";

    // Never given prepareToPlay, so this processor has no sample rate from a host and the capture
    // writer cannot start.
    HalcyraAudioProcessor unprepared;
    juce::String error;
    ASSERT_TRUE (unprepared.setSourceFile (writeConstantWav (temp.file ("song.wav"), 0.1f, 1.0), error));
    ASSERT_TRUE (unprepared.stemPreviewPlayer.load (writeConstantWav (temp.file ("v.wav"), 0.1f, 1.0),
                                                    writeConstantWav (temp.file ("i.wav"), 0.1f, 1.0), error));
    EXPECT_FALSE (unprepared.startCapture (error));
    EXPECT_EQ (error, "The DAW has not supplied a valid sample rate yet.");
    // The refused capture keeps the source and the loaded stem pair, unlike a capture that starts,
    // which empties both.
    EXPECT_TRUE (unprepared.hasSourceFile());
    EXPECT_TRUE (unprepared.stemPreviewPlayer.isLoaded());
    EXPECT_FALSE (unprepared.captureWriter.isCapturing());
}

TEST_F (JobRules, TogglePreviewPlaysPausesAndResumes)
{
    juce::String error;
    // Nothing is loaded and there is no extraction to load from, so play is refused with the stems
    // text.
    EXPECT_FALSE (processor.togglePreview (error));
    EXPECT_EQ (error, "The extraction has not produced both stems yet.");

    loadStems();
    ASSERT_TRUE (processor.togglePreview (error)) << error;
    EXPECT_TRUE (processor.stemPreviewPlayer.isPlaying());
    EXPECT_TRUE (error.isEmpty());

    double pausedAt = 0.0;
    {
        AudioThread audio (processor);
        // Waits until more than 20 blocks have played, so the paused position is clearly past
        // zero.
        ASSERT_TRUE (hlc::test::waitUntil ([&] { return audio.blocks.load() > 20; }));
        ASSERT_TRUE (processor.togglePreview (error));
        EXPECT_FALSE (processor.stemPreviewPlayer.isPlaying());
        pausedAt = processor.stemPreviewPlayer.getPositionSeconds();
    }

    EXPECT_GT (pausedAt, 0.0);
    ASSERT_TRUE (processor.togglePreview (error));
    EXPECT_TRUE (processor.stemPreviewPlayer.isPlaying());
    // AudioThread has ended, so no block ran while paused, and resuming must start exactly at the
    // paused position.
    EXPECT_NEAR (processor.stemPreviewPlayer.getPositionSeconds(), pausedAt, 1.0e-9);

    // A negative seek is clamped to the start of the preview.
    processor.setPreviewPositionSeconds (-5.0);
    EXPECT_EQ (processor.stemPreviewPlayer.getPositionSeconds(), 0.0);
}

TEST_F (JobRules, MidiAndStemPreviewsNeverSoundTogether)
{
    loadStems();
    const auto midiFile = writeMidi (temp.file ("a.mid"));
    juce::String error;
    ASSERT_TRUE (processor.togglePreview (error));
    juce::AudioBuffer<float> block (2, blockSize);

    // Clears a block, runs it through the processor and reads the middle sample of the left
    // channel, which is the stems' 0.375 while they play.
    const auto heard = [&]
    {
        block.clear();
        process (processor, block);
        return block.getSample (0, blockSize / 2);
    };

    juce::Thread::sleep (300); // let the stems' read-ahead fill
    EXPECT_NEAR (heard(), 0.375f, 1.0e-5f);

    {
        AudioThread audio (processor);
        // Starting the MIDI preview stops the stems and rewinds them, with AudioThread running.
        ASSERT_TRUE (processor.toggleMidiPreview (midiFile, error)) << error;
    }

    EXPECT_FALSE (processor.stemPreviewPlayer.isPlaying());
    EXPECT_EQ (processor.stemPreviewPlayer.getPositionSeconds(), 0.0);
    EXPECT_TRUE (processor.midiPreviewPlayer.isPlaying());
    // The first block after the switch is not checked; only the following one is compared.
    heard();
    EXPECT_LT (std::abs (heard()), 0.17f); // a sine of the MIDI preview, not the stems' 0.375

    // Toggling the stems back stops the MIDI preview and resumes the stems from the start they
    // were rewound to.
    ASSERT_TRUE (processor.togglePreview (error));
    EXPECT_FALSE (processor.midiPreviewPlayer.isPlaying());
    EXPECT_TRUE (processor.stemPreviewPlayer.isPlaying());
    juce::Thread::sleep (300);
    EXPECT_NEAR (heard(), 0.375f, 1.0e-5f);

    {
        AudioThread audio (processor);
        processor.stopPreview();
    }

    EXPECT_FALSE (processor.stemPreviewPlayer.isPlaying());
    // Unlike a new source, stopMidiPreview stops playback but keeps the file loaded.
    ASSERT_TRUE (processor.toggleMidiPreview (midiFile, error));
    processor.stopMidiPreview();
    EXPECT_FALSE (processor.midiPreviewPlayer.isPlaying());
    EXPECT_EQ (processor.midiPreviewPlayer.getLoadedFile(), midiFile); // stopped, still loaded
}

TEST_F (JobRules, HostDescriptionFallsBackForAnUnknownHost)
{
    // No host is detected when the tests run, so the fallback text is expected.
    EXPECT_EQ (processor.getHostDescription(), "Standalone / unknown host");
}

} // namespace
