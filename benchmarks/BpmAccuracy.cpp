// Analyses audio files with the tempo analyser, one after the other, and prints one tab-separated line per
// file: path, bpm, confidence, deviation, variable flag (0/1), analysis seconds; a failed analysis adds its
// message as a seventh field. The files are the arguments, or the lines of the file after --list.
//
//   BpmAccuracy song1.wav song2.flac ...
//   BpmAccuracy --list files.txt

#include "analysis/BpmAnalyzer.h"

#include <cstdio>

namespace
{
juce::StringArray collectPaths (int argc, char** argv)
{
    juce::StringArray paths;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));

        if (argument == "--list" && i + 1 < argc)
        {
            juce::StringArray lines;
            lines.addLines (juce::File::getCurrentWorkingDirectory()
                                .getChildFile (juce::String (juce::CharPointer_UTF8 (argv[++i])))
                                .loadFileAsString());
            lines.removeEmptyStrings();
            paths.addArray (lines);
        }
        else
        {
            paths.add (argument);
        }
    }

    return paths;
}
} // namespace

int main (int argc, char** argv)
{
    const auto paths = collectPaths (argc, argv);

    if (paths.isEmpty())
    {
        std::fprintf (stderr, "usage: %s <audio file>... | --list <file with one path per line>\n", argv[0]);
        return 2;
    }

    hlc::BpmAnalyzer analyzer;

    for (const auto& path : paths)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        analyzer.analyseFile (file);
        while (analyzer.getSnapshot().state == hlc::BpmState::Analysing)
            juce::Thread::sleep (2);

        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        const auto result = analyzer.getSnapshot();

        juce::String line;
        line << path << "\t" << juce::String (result.bpm, 3) << "\t" << juce::String (result.confidence, 4) << "\t"
             << juce::String (result.deviation, 4) << "\t" << (result.variableTempo ? 1 : 0) << "\t"
             << juce::String (seconds, 4);

        if (result.state == hlc::BpmState::Failed)
            line << "\t" << result.message;
        else if (result.state == hlc::BpmState::Idle)
            line << "\tFile not found.";

        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }

    return 0;
}
