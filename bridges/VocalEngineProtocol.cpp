/*
 * Builds the vocal runner's command line, reads its progress lines and checks the stems it writes.
 * buildArguments chooses the device and extra options from the runner's file name.
 * parseProgressLine turns a "PROGRESS|pct|message" line into a progress value below 1 and a status
 * text. validateStemTimelineContract compares the vocals and instrumental WAVs with each other and
 * then with the source song. failureRules supplies the wording used for the runner's failure text.
 */
#include "bridges/VocalEngineProtocol.h"

#include "bridges/VocalEngineDiscovery.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace hlc
{
namespace
{
// Optional white space, an optional minus sign and the digits after it; no digits give 0. Saturates
// instead of wrapping on absurdly long numbers.
int leadingInteger (const juce::String& text)
{
    // Examples: "  42" gives 42, "-5" gives -5, "7%" gives 7, and "abc" or "" gives 0.
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const bool negative = (*p == '-');

    if (negative)
        ++p;

    juce::int64 value = 0;

    while (*p >= '0' && *p <= '9')
    {
        // Capping after each digit keeps the value at most 1e9, so even a long run of digits never
        // overflows before the int cast.
        value = juce::jmin ((juce::int64) 1000000000, value * 10 + (int) (*p - '0'));
        ++p;
    }

    return (int) (negative ? -value : value);
}

juce::String rateText (double rate)
{
    // Three decimals, so 44100 Hz is written 44100.000.
    return juce::String (rate, 3);
}
} // namespace

juce::StringArray VocalEngineProtocol::buildArguments (const juce::File& interpreter, const juce::File& bootstrap,
                                                       const juce::File& runner, const juce::File& source,
                                                       const juce::File& jobFolder, const juce::File& engineRoot,
                                                       const juce::String& scnetDeviceSetting)
{
    // -X utf8 puts Python in UTF-8 mode and -u unbuffers its output, so lines arrive as they are
    // printed rather than when the buffer fills.
    juce::StringArray args { interpreter.getFullPathName(), "-X", "utf8", "-u", bootstrap.getFullPathName(),
                             runner.getFullPathName(),
                             "--source", source.getFullPathName(),
                             "--project", jobFolder.getFullPathName(),
                             "--engine-root", engineRoot.getFullPathName(),
                             "--device" };

    // For the scnet runner only a setting that trims and lowercases to "auto" (for example " AUTO
    // ") gives auto; empty or any other value gives cpu.
    if (runner.getFileName() == VocalEngineDiscovery::scnetRunnerName)
        args.add (scnetDeviceSetting.trim().toLowerCase() == "auto" ? "auto" : "cpu");
    else
        args.add ("auto");

    // A runner that matches neither name gets "--device auto" and no extra options.
    if (runner.getFileName() == VocalEngineDiscovery::roformerRunnerName)
        args.addArray ({ "--onnx-accelerator", "off", "--passes", "2" });

    return args;
}

bool VocalEngineProtocol::parseProgressLine (const juce::String& rawLine, Progress& result)
{
    const auto line = rawLine.trim();

    if (! line.startsWithIgnoreCase ("PROGRESS|"))
        return false;

    juce::StringArray fields;
    // Only fields[1] and fields[2] are read, so any text after a third "|" is dropped.
    fields.addTokens (line, "|", "");

    // "PROGRESS|50" with no message field is not a progress line and returns false.
    if (fields.size() < 3)
        return false;

    const int percent = leadingInteger (fields[1]);
    const auto message = fields[2].trim().replaceCharacter ('_', ' ');

    // A runner reporting 100 has not yet had its files checked, so the status names the validation
    // still to come.
    if (percent >= 100)
        result.status = "Engine finished - validating output files and timeline...";
    else
        result.status = message.isNotEmpty() ? message : juce::String ("Extracting vocals");

    // Clamped to 0..100 and capped at 0.99, so "PROGRESS|45|Separating_stems" gives 0.45 and
    // "Separating stems", while 100 or more gives 0.99.
    result.progress = juce::jmin (0.99f, (float) juce::jlimit (0, 100, percent) / 100.0f);
    return true;
}

bool VocalEngineProtocol::validateStemTimelineContract (const juce::File& song, const juce::File& vocals,
                                                        const juce::File& instrumental, juce::String& reason,
                                                        juce::String& passLine)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> vocalsReader (formats.createReaderFor (vocals));
    std::unique_ptr<juce::AudioFormatReader> instrumentalReader (formats.createReaderFor (instrumental));

    if (vocalsReader == nullptr || instrumentalReader == nullptr)
    {
        reason = "Stem timeline validation failed because a generated WAV could not be opened.";
        return false;
    }

    const double stemRate = vocalsReader->sampleRate;
    const juce::int64 stemSamples = vocalsReader->lengthInSamples;

    // Rates within half a hertz count as equal; the sample counts must match exactly.
    if (std::abs (stemRate - instrumentalReader->sampleRate) >= 0.5
        || stemSamples != instrumentalReader->lengthInSamples)
    {
        reason = "Stem timeline validation failed: vocals and instrumental do not have the same sample rate and "
                 "sample count.";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> songReader (formats.createReaderFor (song));

    // An unreadable source song still passes, marked stem_pair_only, because only the two stems
    // could be compared.
    if (songReader == nullptr)
    {
        passLine = "STEM_TIMELINE|PASS|stem_pair_only|stem_samples=" + juce::String (stemSamples)
                 + "|sample_rate=" + rateText (stemRate);
        return true;
    }

    const double songRate = songReader->sampleRate;
    const juce::int64 songSamples = songReader->lengthInSamples;

    if (std::abs (songRate - stemRate) >= 0.5)
    {
        reason = "Stem timeline validation failed: source rate=" + rateText (songRate) + " Hz, stems="
               + rateText (stemRate) + " Hz.";
        return false;
    }

    const auto extension = song.getFileExtension().toLowerCase();
    // For these compressed formats the song's sample count is not required to match the stems;
    // only the rate must agree.
    const bool compressed = extension == ".mp3" || extension == ".ogg" || extension == ".m4a" || extension == ".aac";

    if (! compressed && songSamples != stemSamples)
    {
        reason = "Stem timeline validation failed: source samples=" + juce::String (songSamples) + ", stems="
               + juce::String (stemSamples) + ".";
        return false;
    }

    // The delta is stems minus source, so 441000 stem samples against a 441576-sample MP3 report
    // sample_delta=-576.
    passLine = "STEM_TIMELINE|PASS|source_samples=" + juce::String (songSamples)
             + "|stem_samples=" + juce::String (stemSamples)
             + "|sample_delta=" + juce::String (stemSamples - songSamples)
             + "|compressed_codec_padding=" + (compressed ? "1" : "0")
             + "|sample_rate=" + rateText (stemRate);
    return true;
}

EngineFailureTextRules VocalEngineProtocol::failureRules()
{
    // Progress lines are named as skipped prefixes, with a cut length of 360 and the
    // extraction-specific wording around the exit code.
    EngineFailureTextRules rules;
    rules.skippedPrefixes = { "PROGRESS|" };
    rules.cutLength = 360;
    rules.failedPrefix = "Extraction failed (exit ";
    rules.fallbackPrefix = "Extraction failed with exit code ";
    rules.fallbackSuffix = ". See engine.log for details.";
    return rules;
}

} // namespace hlc
