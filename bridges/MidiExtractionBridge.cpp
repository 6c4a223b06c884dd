#include "bridges/MidiExtractionBridge.h"

namespace hlc
{

bool MidiExtractionBridge::startExtraction (const juce::File&, const juce::File&, const juce::String&,
                                            const juce::String&, juce::String& error)
{
    error = "MIDI extraction is not available.";
    return false;
}

bool MidiExtractionBridge::isBusy() const noexcept
{
    const auto s = state.load();
    return s == MidiExtractionState::Queued || s == MidiExtractionState::Running
        || s == MidiExtractionState::Cancelling;
}

} // namespace hlc
