/*
 * Checks the stateless helpers of VocalEngineProtocol: the command line built for a separation
 * runner, how PROGRESS lines from its output are read, and the check that the two stems keep the
 * song's timeline. Argument cases compare the whole joined command, so order matters. Timeline
 * cases write real WAV and Ogg files, use an MP3 fixture, and compare the exact pass line or
 * failure reason.
 */
#include "bridges/VocalEngineProtocol.h"
#include "tests/bridges/support/FakeEngineFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using hlc::VocalEngineProtocol;

TEST (VocalEngineProtocol, ArgumentsPerRunnerAndScnetDevice)
{
    const juce::File python ("/engine root/runtimes/vocal-extraction-2/venv/bin/python3");
    const juce::File bootstrap ("/jobs/job_1/hlc_python_utf8_bootstrap.py");
    const juce::File song ("/songs/my song.wav");
    const juce::File job ("/jobs/job_1");
    const juce::File root ("/engine root");
    // Shared prefix: the interpreter in UTF-8 mode with unbuffered output, then the bootstrap
    // script; the runner and the options follow.
    const juce::String common = "/engine root/runtimes/vocal-extraction-2/venv/bin/python3|-X|utf8|-u|"
                                "/jobs/job_1/hlc_python_utf8_bootstrap.py|";
    const juce::String options = "|--source|/songs/my song.wav|--project|/jobs/job_1|--engine-root|/engine root|--device|";

    struct Case { const char* runner; const char* device; juce::String expectedTail; };
    // roformer always gets device auto, the ONNX accelerator off and two passes, whatever is
    // asked. scnet trims and lower-cases the request, keeps auto and cpu, and turns empty or
    // anything else such as cuda into cpu. Another runner gets the device as given.
    const Case cases[] = {
        { "extract_vocals_roformer.py", "", "auto|--onnx-accelerator|off|--passes|2" },
        { "extract_vocals_roformer.py", " AUTO ", "auto|--onnx-accelerator|off|--passes|2" },
        { "extract_vocals_roformer.py", "cpu", "auto|--onnx-accelerator|off|--passes|2" },
        { "extract_vocals_scnet.py", "", "cpu" },
        { "extract_vocals_scnet.py", " AUTO ", "auto" },
        { "extract_vocals_scnet.py", "cpu", "cpu" },
        { "extract_vocals_scnet.py", "cuda", "cpu" },
        { "other_runner.py", "auto", "auto" },
    };

    for (const auto& c : cases)
    {
        const auto runner = root.getChildFile (c.runner);
        const auto args = VocalEngineProtocol::buildArguments (python, bootstrap, runner, song, job, root, c.device);
        EXPECT_EQ (args.joinIntoString ("|"), common + runner.getFullPathName() + options + c.expectedTail)
            << c.runner << " / '" << c.device << "'";
    }
}

TEST (VocalEngineProtocol, ProgressLines)
{
    const juce::String finished = "Engine finished - validating output files and timeline...";

    struct Case { const char* line; bool accepted; float progress; juce::String status; };
    // A line must start with PROGRESS in any case after trimming, use "|" and have a third field.
    // Only the percent's integer part is kept, so 7.9 gives 0.07, and negative or non-numeric text
    // becomes 0. At 100 or above the value is held at 0.99 and the status becomes the finished
    // text. Underscores become spaces, extra fields are ignored and an empty status becomes
    // "Extracting vocals".
    const Case cases[] = {
        { "PROGRESS|42|Separating_the_vocals", true, 0.42f, "Separating the vocals" },
        { "progress|42|Separating_the_vocals", true, 0.42f, "Separating the vocals" },
        { "  PROGRESS| 7.9 |  seven  |ignored|fields  ", true, 0.07f, "seven" },
        { "PROGRESS|100|whatever", true, 0.99f, finished },
        { "PROGRESS|250|", true, 0.99f, finished },
        { "PROGRESS|30|", true, 0.30f, "Extracting vocals" },
        { "PROGRESS|-5|below zero", true, 0.0f, "below zero" },
        { "PROGRESS|abc|not a number", true, 0.0f, "not a number" },
        { "PROGRESS||", true, 0.0f, "Extracting vocals" },
        { "PROGRESS|99999999999999999999999|huge", true, 0.99f, finished },
        { "PROGRESS|42", false, 0.0f, {} },
        { "INFO|PROGRESS|5|x", false, 0.0f, {} },
        { "PROGRESS:42:x", false, 0.0f, {} },
    };

    for (const auto& c : cases)
    {
        VocalEngineProtocol::Progress p;
        ASSERT_EQ (VocalEngineProtocol::parseProgressLine (c.line, p), c.accepted) << c.line;

        if (c.accepted)
        {
            EXPECT_FLOAT_EQ (p.progress, c.progress) << c.line;
            EXPECT_EQ (p.status, c.status) << c.line;
        }
    }
}

// Writes a stereo sine song or stem.
juce::File writeAudio (const juce::File& file, double rate, int frames)
{
    // A 440 Hz stereo sine at 0.2 amplitude, 16-bit; a failed write marks the test failed, yet the
    // file is still returned.
    EXPECT_TRUE (hlc::test::writeWav (file, hlc::test::makeSine (2, frames, rate, 440.0, 0.2f), rate, 16));
    return file;
}

juce::File writeOgg (const juce::File& file, double rate, int frames)
{
    juce::OggVorbisAudioFormat ogg;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream.get(), rate, 2, 16, {}, 5));
    EXPECT_NE (writer, nullptr);
    // Once createWriterFor succeeds the writer owns and deletes the stream, so the unique_ptr must
    // give it up; the file is complete when the writer is destroyed on return.
    stream.release();
    const auto audio = hlc::test::makeSine (2, frames, rate, 440.0, 0.2f);
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}

// Decoded length in samples, or -1 when no registered format opens the file.
juce::int64 lengthOf (const juce::File& f)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));
    return r != nullptr ? r->lengthInSamples : -1;
}

TEST (VocalEngineProtocol, StemTimelineContract)
{
    hlc::test::TempFolder temp;
    const auto wavSong = writeAudio (temp.file ("song.wav"), 44100.0, 22050);
    const auto oggSong = writeOgg (temp.file ("song.ogg"), 44100.0, 22050);
    // The decoded Ogg length is read back instead of assumed to be 22050, and the expected delta
    // is computed from it.
    const auto oggFrames = lengthOf (oggSong);
    ASSERT_GT (oggFrames, 0);
    const auto garbage = temp.file ("garbage.wav");
    // 5000 bytes of text is a real file but not audio; the copy named .mp3 serves as a source no
    // format can read.
    garbage.replaceWithText (juce::String::repeatedString ("x", 5000));
    const auto brokenMp3 = temp.file ("broken.mp3");
    garbage.copyFileTo (brokenMp3);
    const auto mp3Song = juce::File (HLC_SOURCE_DIR).getChildFile ("tests/bridges/fixtures/song_22050_frames.mp3");
    const auto mp3Frames = lengthOf (mp3Song);
    ASSERT_GT (mp3Frames, 0);

    const auto v = [&] (double rate, int frames) { return writeAudio (temp.file ("v" + juce::String (rate) + "_" + juce::String (frames) + ".wav"), rate, frames); };
    const auto i = [&] (double rate, int frames) { return writeAudio (temp.file ("i" + juce::String (rate) + "_" + juce::String (frames) + ".wav"), rate, frames); };

    struct Case { const char* name; juce::File song, vocals, instrumental; bool pass; juce::String text; };
    // A WAV source must match the stems' rate and count exactly. An Ogg or MP3 source may be
    // shorter, and the pass line records 23155 minus its decoded length with
    // compressed_codec_padding=1. A missing or unreadable source is not a failure, since only the
    // stem pair is checked. The two stems must agree in rate and count, and an unreadable stem
    // fails.
    const Case cases[] = {
        { "wav song, matching stems", wavSong, v (44100, 22050), i (44100, 22050), true,
          "STEM_TIMELINE|PASS|source_samples=22050|stem_samples=22050|sample_delta=0|compressed_codec_padding=0|sample_rate=44100.000" },
        { "stems at another rate", wavSong, v (48000, 22050), i (48000, 22050), false,
          "Stem timeline validation failed: source rate=44100.000 Hz, stems=48000.000 Hz." },
        { "wav song, stems longer", wavSong, v (44100, 23155), i (44100, 23155), false,
          "Stem timeline validation failed: source samples=22050, stems=23155." },
        { "compressed song, stems longer: codec padding", oggSong, v (44100, 23155), i (44100, 23155), true,
          "STEM_TIMELINE|PASS|source_samples=" + juce::String (oggFrames) + "|stem_samples=23155|sample_delta="
              + juce::String (23155 - oggFrames) + "|compressed_codec_padding=1|sample_rate=44100.000" },
        { "mp3 song, stems longer: codec padding", mp3Song, v (44100, 23155), i (44100, 23155), true,
          "STEM_TIMELINE|PASS|source_samples=" + juce::String (mp3Frames) + "|stem_samples=23155|sample_delta="
              + juce::String (23155 - mp3Frames) + "|compressed_codec_padding=1|sample_rate=44100.000" },
        { "song that cannot be opened", brokenMp3, v (44100, 23155), i (44100, 23155), true,
          "STEM_TIMELINE|PASS|stem_pair_only|stem_samples=23155|sample_rate=44100.000" },
        { "song deleted", temp.file ("gone.wav"), v (44100, 22050), i (44100, 22050), true,
          "STEM_TIMELINE|PASS|stem_pair_only|stem_samples=22050|sample_rate=44100.000" },
        { "stem pair lengths differ", wavSong, v (44100, 22050), i (44100, 22051), false,
          "Stem timeline validation failed: vocals and instrumental do not have the same sample rate and sample count." },
        { "stem pair rates differ", wavSong, v (44100, 22050), i (48000, 22050), false,
          "Stem timeline validation failed: vocals and instrumental do not have the same sample rate and sample count." },
        { "stem not audio", wavSong, garbage, i (44100, 22050), false,
          "Stem timeline validation failed because a generated WAV could not be opened." },
    };

    for (const auto& c : cases)
    {
        juce::String reason, passLine;
        EXPECT_EQ (VocalEngineProtocol::validateStemTimelineContract (c.song, c.vocals, c.instrumental, reason, passLine), c.pass) << c.name;
        // A pass compares only passLine and a failure only reason.
        EXPECT_EQ (c.pass ? passLine : reason, c.text) << c.name;
    }
}

} // namespace
