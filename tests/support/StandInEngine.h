#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace hlc::test
{

// Installs the stand-in engine of the sources into `folder` with its own installer (engine/install.sh), as a user
// would. Returns false when the installer fails, its output then in `output`.
bool installStandInEngine (const juce::File& folder, juce::String& output);

// A short stereo song at 44.1 kHz for the vocal separation: a centred harmonic tone (the "voice") of `harmonics`
// partials falling as 1/k on `frequency`, with noise from `noiseSeed` on the left only.
juce::AudioBuffer<float> makeVoiceOverNoiseSong (int frames, float frequency, int harmonics, int noiseSeed);

// Renders the MIDI test song of tests/engine/midi_fixtures.py (one beat of lead-in at 120 BPM, then drums, bass,
// melody and chords for a few seconds) with fluidsynth into a WAV file. Returns false with the renderer's output
// in `output` when it fails (fluidsynth and fluid-soundfont-gm are needed).
bool renderShortSong (const juce::File& wav, juce::String& output);

} // namespace hlc::test
