#include "bridges/EngineBridge.h"

namespace hlc
{

bool EngineBridge::startExtraction (const juce::File&, juce::String& error)
{
    error = "The AI engine is not available.";
    return false;
}

bool EngineBridge::isBusy() const noexcept
{
    const auto s = state.load();
    return s == EngineState::Queued || s == EngineState::Running || s == EngineState::Cancelling;
}

} // namespace hlc
