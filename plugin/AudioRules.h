#pragma once

#include <cmath>

namespace hlc
{

// Decibel parameters: at or below -100 dB the signal is silenced rather than merely made very quiet.
inline float decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
}

// Boolean parameters count as on from the half-way point of their raw value.
inline bool isSwitchOn (float rawValue) noexcept
{
    return rawValue >= 0.5f;
}

} // namespace hlc
