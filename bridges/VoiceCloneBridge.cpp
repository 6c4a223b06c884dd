#include "bridges/VoiceCloneBridge.h"

namespace hlc
{

bool VoiceCloneBridge::startSystemTest (const juce::File&, const juce::File&, const juce::File&, bool, bool, int,
                                        juce::String& error)
{
    error = "Voice Clone is not available.";
    return false;
}

bool VoiceCloneBridge::startFullSong (const juce::File&, const juce::File&, const juce::File&, bool, bool, int,
                                      juce::String& error)
{
    error = "Voice Clone is not available.";
    return false;
}

bool VoiceCloneBridge::isBusy() const noexcept
{
    const auto s = state.load();
    return s == VoiceCloneState::TestQueued || s == VoiceCloneState::TestRunning
        || s == VoiceCloneState::FullQueued || s == VoiceCloneState::FullRunning
        || s == VoiceCloneState::Cancelling;
}

} // namespace hlc
