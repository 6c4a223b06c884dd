#pragma once

#include <juce_core/juce_core.h>

namespace hlc::test
{

// A temporary folder with a name no other test process can pick at the same moment (test::TempFolder takes
// the first free "hlc-test<n>", which two processes started together may both take). Deleted with its
// contents when the object goes.
class VoiceCloneTestFolder
{
public:
    VoiceCloneTestFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("hlc-voice-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~VoiceCloneTestFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (VoiceCloneTestFolder)
};

} // namespace hlc::test
