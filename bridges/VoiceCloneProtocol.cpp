/*
 * Builds the runner's command line for a Voice Clone job and turns each line the runner prints
 * into a VoiceCloneLineEffect for the caller to apply. filesFor picks separate output, manifest,
 * resume and log paths for a system test and for a full song, and buildArguments puts them
 * together with the fixed render settings. interpretLine dispatches on a line prefix: progress,
 * chunk and heartbeat lines carry a progress value, octave lines carry register data, and some
 * lines carry only a status text. Every progress value is computed from the caller's current
 * progress and can only rise. Texts come in English or German depending on the flag passed in.
 */
#include "bridges/VoiceCloneProtocol.h"

#include "bridges/EngineOutputText.h"

#include <cmath>
#include <limits>

namespace hlc
{

namespace
{
// German texts carry umlauts, which juce::String (const char*) does not take.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// German texts are decoded as UTF-8 so their umlauts survive.
juce::String pick (bool english, const char* englishText, const char* germanText)
{
    return english ? juce::String (englishText) : utf8 (germanText);
}

juce::StringArray splitFields (const juce::String& line)
{
    // For example, "PROGRESS|25|Loading" gives the fields "PROGRESS", "25" and "Loading"; field 0
    // is always the prefix itself.
    juce::StringArray fields;
    fields.addTokens (line, "|", ""); // keeps empty fields, so positions stay as the runner wrote them
    return fields;
}

// Everything after the first bar is read as JSON; anything other than an object comes back void,
// and callers check for that with isVoid.
juce::var parseObjectAfterPrefix (const juce::String& line)
{
    // juce::var counts arrays as objects too; only a real JSON object is accepted.
    const auto parsed = juce::JSON::parse (line.fromFirstOccurrenceOf ("|", false, false));
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}

// A JSON number as int, saturating: casting an out-of-range double to int is undefined.
int toInt (const juce::var& value)
{
    const auto number = static_cast<double> (value);

    // NaN and infinities have no int value, so they become 0.
    if (! std::isfinite (number))
        return 0;

    // For example, 3e10 becomes the largest int instead of an undefined cast.
    return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                           static_cast<double> (std::numeric_limits<int>::max()), number));
}

double toDouble (const juce::var& value)
{
    const auto number = static_cast<double> (value);
    // Non-finite values become 0 so no "nan" or "inf" can reach a status text.
    return std::isfinite (number) ? number : 0.0;
}

// The result is never below the current value and stays within 0..1; for example, current 0.4 with
// candidate 0.3 stays at 0.4, and a candidate of 1.5 gives 1.0.
float raiseProgress (float current, double candidate)
{
    return juce::jlimit (0.0f, 1.0f, juce::jmax (current, static_cast<float> (candidate)));
}

juce::String registerText (int appliedOctaves, bool english)
{
    if (appliedOctaves == 0)
        return pick (english, "original register", "Originaltonlage");

    // Widening to long long before abs means the smallest int does not overflow; for example, -2
    // gives "2 octaves lower".
    const auto octaves = std::abs (static_cast<long long> (appliedOctaves));
    auto text = juce::String (octaves);

    if (english)
        text << (octaves == 1 ? " octave" : " octaves") << (appliedOctaves < 0 ? " lower" : " higher");
    else
        text << (octaves == 1 ? " Oktave" : " Oktaven") << (appliedOctaves < 0 ? " tiefer" : utf8 (" höher"));

    return text;
}

VoiceCloneLineEffect statusEffect (const juce::String& status, float progress = -1.0f)
{
    VoiceCloneLineEffect effect;
    effect.kind = VoiceCloneLineEffect::Kind::Status;
    effect.status = status;
    // The default of -1 lies outside 0..1, the range every progress value computed here falls in.
    effect.progress = progress;
    return effect;
}

VoiceCloneLineEffect progressLine (const juce::StringArray& fields, float current, bool displayEnglish, bool jobEnglish)
{
    // A line needs a percentage and a message; with fewer fields an empty effect is returned.
    if (fields.size() < 3)
        return {};

    const auto percentage = VoiceCloneProtocol::parseInteger (fields[1]);
    auto message = fields[2].trim().replace ("_", " ");

    // The runner words its messages in the language it was started with.
    if (displayEnglish != jobEnglish)
        message = VoiceCloneProtocol::processingText (displayEnglish);

    juce::String gpuName;

    // The GPU name is read only from a 25 percent line that mentions CUDA and has a colon; for
    // example, "Using CUDA: X" gives "X". After a language swap the message is replaced first, so
    // no name is found.
    if (percentage == 25 && message.containsIgnoreCase ("CUDA") && message.contains (":"))
        gpuName = message.fromFirstOccurrenceOf (":", false, false).trim();

    // A blank message can only remain when the display language and the job language agree.
    if (message.isEmpty())
        message = pick (displayEnglish, "Voice Clone processing", "Voice Clone wird verarbeitet");

    // The percentage is clamped to 0..100 before scaling; for example, 150 gives 1.0, and 40 with
    // a current value of 0.6 stays at 0.6.
    auto effect = statusEffect (message, raiseProgress (current, juce::jlimit (0, 100, percentage) / 100.0));
    effect.gpuName = gpuName;
    return effect;
}

VoiceCloneLineEffect chunkLine (const juce::StringArray& fields, float current, bool english)
{
    if (fields.size() < 3)
        return {};

    // Index and count are at least 1, so a zero or missing count cannot divide by zero.
    const auto index = juce::jmax (1, VoiceCloneProtocol::parseInteger (fields[1]));
    const auto count = juce::jmax (1, VoiceCloneProtocol::parseInteger (fields[2]));
    const auto flag = fields.size() > 3 ? fields[3].trim() : juce::String();
    const auto done = flag.equalsIgnoreCase ("complete") || flag.equalsIgnoreCase ("resume");

    // Chunks fill 0.24 to 0.78. An active chunk counts only the chunks before it, while a complete
    // or resumed one counts itself. For example, 2/4 active gives 0.375, 2/4 complete gives 0.51,
    // and the clamp holds an index above the count, such as 9/4, at 0.80.
    const auto position = 0.24 + static_cast<double> (done ? index : index - 1) * 0.54 / static_cast<double> (count);
    const auto fraction = juce::String (index) + "/" + juce::String (count);
    const auto status = english ? "Voice Clone chunk " + fraction + (done ? " complete" : " active")
                                : "Voice-Clone-Abschnitt " + fraction + (done ? " abgeschlossen" : " aktiv");

    return statusEffect (status, raiseProgress (current, juce::jlimit (0.24, 0.80, position)));
}

VoiceCloneLineEffect heartbeatLine (const juce::StringArray& fields, float current)
{
    VoiceCloneLineEffect effect;
    effect.kind = VoiceCloneLineEffect::Kind::Heartbeat;
    // A missing device field counts as "cpu", and negative seconds become 0.
    effect.heartbeatDevice = fields.size() > 1 ? fields[1].trim() : juce::String ("cpu");
    effect.heartbeatSeconds = fields.size() > 2 ? juce::jmax (0, VoiceCloneProtocol::parseInteger (fields[2])) : 0;
    effect.cudaHeartbeat = effect.heartbeatDevice.equalsIgnoreCase ("cuda");
    // Heartbeats show that the runner lives, not how far it got: they creep, and never past the chunks' start.
    effect.progress = raiseProgress (current, juce::jmin (static_cast<double> (current) + 0.002, 0.795));
    return effect;
}

VoiceCloneLineEffect octaveLine (const juce::String& line, bool english)
{
    const auto object = parseObjectAfterPrefix (line);

    if (object.isVoid())
        return {};

    // Missing keys count as 0, which reads as "original register (0 st)".
    const auto appliedOctaves = toInt (object.getProperty ("appliedOctaves", 0));
    const auto shift = toInt (object.getProperty ("semiToneShift", 0));

    auto effect = statusEffect (english ? "Voice register: " + registerText (appliedOctaves, true) + " ("
                                              + juce::String (shift) + " st)"
                                        : "Stimmlage: " + registerText (appliedOctaves, false) + " ("
                                              + juce::String (shift) + " HT)");
    effect.hasRegister = true;
    // The text shows the shift as the runner sent it, while the stored value goes through
    // clampShift.
    effect.appliedSemitoneShift = VoiceCloneProtocol::clampShift (shift);
    effect.registerDeltaSemitones = toDouble (object.getProperty ("registerDeltaSemitones", 0));
    return effect;
}

VoiceCloneLineEffect compatibilityLine (const juce::String& line, bool english)
{
    const auto object = parseObjectAfterPrefix (line);

    if (object.isVoid())
        return {};

    const auto risk = object.getProperty ("risk", {}).toString();

    // Risks other than high or extreme produce no effect at all.
    if (! (risk.equalsIgnoreCase ("high") || risk.equalsIgnoreCase ("extreme")))
        return {};

    // The gap is shown with one decimal; for example, 12.34 becomes "12.3".
    const auto gap = juce::String (toDouble (object.getProperty ("absoluteRegisterDeltaSemitones", 0)), 1);

    return statusEffect (english ? "Large voice-register gap: " + gap + " semitones | cross-register quality mode"
                                 : utf8 ("Großer Stimmregister-Abstand: ") + gap
                                       + utf8 (" Halbtöne | Cross-Register-Qualitätsmodus"));
}

} // namespace

VoiceCloneJobFiles VoiceCloneProtocol::filesFor (const juce::File& projectFolder, bool systemTest)
{
    const auto stems = projectFolder.getChildFile ("stems");
    VoiceCloneJobFiles files;

    // The system test and the full song write to different names, so one does not overwrite the
    // other; only the system test sets rawOutput.
    if (systemTest)
    {
        files.newVocals = stems.getChildFile ("vocals_singer_replaced_systemtest.wav");
        files.performanceSource = stems.getChildFile ("singer_replacement_systemtest_source.wav");
        files.manifest = projectFolder.getChildFile ("singer_replacement_systemtest.json");
        files.rawOutput = stems.getChildFile ("vocals_singer_replaced_systemtest_raw_seedvc.wav");
        files.resumeState = projectFolder.getChildFile ("voice_clone_systemtest_resume.json");
        files.log = projectFolder.getChildFile ("voice_clone_systemtest.log");
    }
    else
    {
        files.newVocals = stems.getChildFile ("vocals_singer_replaced_preview.wav");
        files.performanceSource = stems.getChildFile ("singer_replacement_aligned_performance.wav");
        // The number is part of the file name the rest of the engine expects, not a version.
        files.manifest = projectFolder.getChildFile ("singer_replacement_10.19.json");
        files.resumeState = projectFolder.getChildFile ("voice_clone_full_resume.json");
        files.log = projectFolder.getChildFile ("voice_clone_full.log");
    }

    return files;
}

juce::StringArray VoiceCloneProtocol::buildArguments (const VoiceCloneJobRequest& request)
{
    const auto& files = request.files;
    // The interpreter comes first as the program to start. "-X utf8" and "-u" are Python's UTF-8
    // mode and unbuffered output, so each line the runner prints arrives as it is written.
    juce::StringArray arguments { request.interpreter.getFullPathName(), "-X", "utf8", "-u",
                                  request.runner.getFullPathName(),
                                  "--engine-root", request.engineRoot.getFullPathName(),
                                  "--performance-reference", request.performanceSource.getFullPathName(),
                                  "--target-voice", request.reference.getFullPathName() };

    if (request.systemTest)
        arguments.addArray ({ "--raw-output", files.rawOutput.getFullPathName() });

    arguments.addArray ({ "--performance-source-output", files.performanceSource.getFullPathName(),
                          "--output", files.newVocals.getFullPathName(),
                          "--manifest", files.manifest.getFullPathName(),
                          "--device", "auto" });

    if (request.systemTest)
        arguments.addArray ({ "--preview-duration", "12.0" });

    // The runner's idle and total time limits are larger for the full song than for the system
    // test.
    arguments.addArray ({ "--chunk-seconds", "20",
                          "--chunk-overlap-seconds", "1.5",
                          "--resume-state", files.resumeState.getFullPathName(),
                          "--diffusion-steps", "40",
                          "--silence-threshold-db", "-50",
                          "--source-audio-mix", "0",
                          "--generated-consonant-clarity", "0.08",
                          "--bridge-idle-timeout-seconds", request.systemTest ? "240" : "1200",
                          "--bridge-max-runtime-seconds", request.systemTest ? "900" : "21600" });

    // Automatic octave selection is passed only for a system test; a full song always gets an
    // explicit, clamped shift, even when automaticRegister is set.
    if (request.systemTest && request.automaticRegister)
        arguments.add ("--auto-octave-shift");
    else
        arguments.addArray ({ "--semi-tone-shift", juce::String (clampShift (request.semitoneShift)) });

    arguments.addArray ({ "--ui-language", request.english ? "en" : "de" });
    return arguments;
}

VoiceCloneLineEffect VoiceCloneProtocol::interpretLine (const juce::String& line, float currentProgress,
                                                        bool displayEnglish, bool jobEnglish)
{
    // The line is trimmed and its prefix matched without regard to case; unknown lines, including
    // DEVICE lines, give an empty effect.
    const auto text = line.trim();

    if (text.startsWithIgnoreCase ("PROGRESS|"))
        return progressLine (splitFields (text), currentProgress, displayEnglish, jobEnglish);

    if (text.startsWithIgnoreCase ("CHUNK|"))
        return chunkLine (splitFields (text), currentProgress, displayEnglish);

    if (text.startsWithIgnoreCase ("HEARTBEAT|"))
        return heartbeatLine (splitFields (text), currentProgress);

    if (text.startsWithIgnoreCase ("VOICE_OCTAVE_SELECTION|"))
        return octaveLine (text, displayEnglish);

    if (text.startsWithIgnoreCase ("VOICE_REFERENCE_COMPATIBILITY|"))
        return compatibilityLine (text, displayEnglish);

    if (text.startsWithIgnoreCase ("CROSS_REGISTER_MODE|"))
        return statusEffect (pick (displayEnglish, "Cross-register quality mode active - conservative neural render",
                                   "Cross-Register-Qualitätsmodus aktiv - konservative neuronale Berechnung"));

    return {};
}

juce::String VoiceCloneProtocol::makeHeartbeatText (const juce::String& device, int seconds, bool english)
{
    // Any device other than "cuda" (in any case) is shown as CPU.
    const juce::String label = device.equalsIgnoreCase ("cuda") ? "GPU/CUDA" : "CPU";

    if (english)
        return "Singer replacement is running on " + label + " | active for " + juce::String (seconds) + " s";

    return utf8 ("Sänger-Austausch läuft auf ") + label + " | aktiv seit " + juce::String (seconds) + " s";
}

juce::String VoiceCloneProtocol::processingText (bool english)
{
    return english ? "Voice Clone processing..." : "Voice Clone wird verarbeitet...";
}

juce::String VoiceCloneProtocol::buildFailureMessage (int exitCode, const juce::String& output)
{
    // The runner's own error line says most, even when cleanup output follows it.
    static const EngineFailureTextRules rules {
        { "DIRECT_SVC_ERROR:", "NEURAL_CLONE_ERROR:" }, 620,
        { "PROGRESS|", "CHUNK|", "HEARTBEAT|", "DEVICE|", "VOICE_REFERENCE_COMPATIBILITY|", "VOICE_OCTAVE_SELECTION|",
          "CROSS_REGISTER_MODE|" }, 420,
        "Voice Clone failed (exit ", "Voice Clone failed with exit code ", ". See the Voice Clone log for details."
    };

    return EngineOutputText::buildFailureMessage (exitCode, output, rules);
}

// Skips leading whitespace and reads one sign and then digits, stopping at the first non-digit.
// For example, "12abc" gives 12, while "", "abc" and "-" give 0.
int VoiceCloneProtocol::parseInteger (const juce::String& text)
{
    auto pointer = text.getCharPointer();

    while (pointer.isWhitespace())
        ++pointer;

    bool negative = false;

    if (*pointer == '-' || *pointer == '+')
        negative = (pointer.getAndAdvance() == '-');

    long long value = 0;

    for (; pointer.isDigit(); ++pointer)
    {
        value = value * 10 + (*pointer - '0');

        // Stopping just past the int maximum keeps the long long from overflowing while still
        // letting "-2147483648" reach the int minimum exactly.
        if (value > static_cast<long long> (std::numeric_limits<int>::max()) + 1)
            break;
    }

    value = negative ? -value : value;
    // Values beyond the int range saturate; for example, "99999999999" gives the int maximum.
    return static_cast<int> (juce::jlimit (static_cast<long long> (std::numeric_limits<int>::min()),
                                           static_cast<long long> (std::numeric_limits<int>::max()), value));
}

} // namespace hlc
