/*
 * Plays one loaded MIDI file through a private JUCE synthesiser whose voices make a sine tone for
 * melodic notes and, on channel 10, a decaying sine kick for notes up to 40 or a decaying noise
 * burst above that. load parses every track, merges them into one time-ordered sequence in seconds
 * and swaps it in under the lock. render, on the audio thread, turns the events that fall inside
 * each block into a MidiBuffer at sample offsets and lets the synthesiser render them. Playback
 * stops by itself 0.75 seconds after the last event, so the final notes can ring out.
 */
#include "plugin/MidiPreviewPlayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace hlc
{

namespace
{
// Number of voices the constructor makes; a note-on when all of them are sounding goes through
// PreviewSynthesiser::findVoiceToSteal.
constexpr int numVoices = 24;
constexpr int drumChannel = 10;
// Seconds that render keeps running past the last event's timestamp, so released and decaying
// voices are not cut.
constexpr double endRingSeconds = 0.75;
// Drum notes at or below this number play the kick; higher drum notes play the noise burst.
constexpr int highestKickNote = 40;
constexpr double kickHz = 62.0;
constexpr double noiseNoteHz = 2400.0;
constexpr double kickDecaySeconds = 0.24;
constexpr double noiseDecaySeconds = 0.1;
constexpr float drumVelocityLevel = 0.2f;
constexpr float tonalVelocityLevel = 0.16f;
constexpr float maximumLevel = 0.22f;
// During a release the tone is multiplied by this each sample and ends below releaseEnd: 0.995^n
// drops under 0.005 after about 1057 samples, roughly 22 ms at 48 kHz.
constexpr float releaseStep = 0.995f;
constexpr float releaseEnd = 0.005f;
// Drum voices end when their decaying level falls below this; from a full-velocity 0.2 that takes
// ln(2500) ≈ 7.8 time constants, about 1.9 s for the kick and 0.78 s for the noise.
constexpr float drumEnd = 0.00008f;
constexpr float noiseLevel = 0.72f;

// Bytes one event takes inside a juce::MidiBuffer: its sample position, its size and its data.
constexpr size_t midiBufferBytesPerEvent = sizeof (juce::int32) + sizeof (juce::uint16);
} // namespace

//==============================================================================
bool MidiPreviewPlayer::PreviewVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    // Accepts both the melodic and the drum sound, so any voice can take any note; the channel
    // split is made by the sounds.
    return dynamic_cast<PreviewSound*> (sound) != nullptr;
}

void MidiPreviewPlayer::PreviewVoice::startNote (int midiNoteNumber, float velocity,
                                                 juce::SynthesiserSound* sound, int)
{
    const auto* previewSound = dynamic_cast<PreviewSound*> (sound);
    drum = previewSound != nullptr && previewSound->isDrum();
    note = midiNoteNumber;
    // Velocity 0.5 on a melodic note gives 0.5 × 0.16 = 0.08; the clamp keeps the level within 0
    // to 0.22.
    level = juce::jlimit (0.0f, maximumLevel, velocity * (drum ? drumVelocityLevel : tonalVelocityLevel));
    phase = 0.0;
    releaseFactor = 0.0f;
    // Seeds the noise from the note number, so a given drum note produces the same burst every
    // time it starts.
    noiseState = (static_cast<std::uint32_t> (midiNoteNumber) * 2654435761u) ^ 0x12345678u;

    const bool low = midiNoteNumber <= highestKickNote;
    const double frequency = drum ? (low ? kickHz : noiseNoteHz)
                                  : juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber);
    // Keeps the divisions below finite for a voice that has no sample rate yet.
    const double rate = juce::jmax (getSampleRate(), 1.0);
    // Radians per sample: 440 Hz at 48 kHz advances 2π × 440 / 48000 ≈ 0.0576.
    phaseIncrement = frequency * juce::MathConstants<double>::twoPi / rate;
    // Per-sample factor that shrinks the level by e once per decay time, e.g. every 0.24 s × 48000
    // = 11520 samples for the kick; melodic voices never use it.
    decayFactor = std::exp (-1.0 / ((low ? kickDecaySeconds : noiseDecaySeconds) * rate));
}

void MidiPreviewPlayer::PreviewVoice::stopNote (float, bool allowTailOff)
{
    // Drum hits ignore note-off and a forced stop cuts any voice at once; only a melodic note
    // stopped with tail-off gets the fade.
    if (! allowTailOff || drum)
    {
        endVoice();
        return;
    }

    // A zero factor means no release is running; a second note-off leaves a running release where
    // it is instead of restarting it at full level.
    if (releaseFactor == 0.0f)
        releaseFactor = 1.0f;
}

void MidiPreviewPlayer::PreviewVoice::endVoice()
{
    clearCurrentNote();
    // A zero increment is the idle mark renderNextBlock checks first, so a freed voice adds
    // nothing.
    phaseIncrement = 0.0;
}

void MidiPreviewPlayer::PreviewVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample,
                                                       int numSamples)
{
    if (numSamples < 1 || phaseIncrement == 0.0)
        return;

    const int numChannels = output.getNumChannels();
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Each sample goes equally to every output channel, so the preview is one signal spread over
    // all channels.
    const auto addToAllChannels = [&output, numChannels] (int sample, float value)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            output.addSample (ch, sample, value);
    };

    const auto advancePhase = [this]
    {
        phase += phaseIncrement;

        if (phase >= twoPi)
            phase -= twoPi;
    };

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        if (! drum)
        {
            float value = level * static_cast<float> (std::sin (phase));

            // The sample is scaled by the factor from before this step, so the first released
            // sample still has full level.
            if (releaseFactor > 0.0f)
            {
                const float oldRelease = releaseFactor;
                releaseFactor *= releaseStep;

                if (releaseFactor < releaseEnd)
                {
                    endVoice();
                    return;
                }

                value *= oldRelease;
            }

            addToAllChannels (i, value);
            advancePhase();
        }
        else if (note <= highestKickNote)
        {
            const float oldLevel = level;
            // The level decays first, but the sample uses the level from before, so the hit starts
            // at its full velocity level.
            level = static_cast<float> (decayFactor * level);

            if (level < drumEnd)
            {
                endVoice();
                return;
            }

            addToAllChannels (i, oldLevel * static_cast<float> (std::sin (phase)));
            advancePhase();
        }
        else
        {
            // Advances the noise state by a multiply-and-add step that wraps at 32 bits.
            noiseState = noiseState * 1664525u + 1013904223u;
            const float oldLevel = level;
            level = static_cast<float> (decayFactor * level);

            if (level < drumEnd)
            {
                endVoice();
                return;
            }

            // The top 23 bits give 0 to 8388607; dividing by 4194303.5 maps that to 0 to 2, and
            // subtracting 1 gives a sample between −1 and 1.
            const float noise = static_cast<float> (static_cast<double> (noiseState >> 9) / 4194303.5 - 1.0);
            addToAllChannels (i, noise * oldLevel * noiseLevel);
            advancePhase();
        }
    }
}

//==============================================================================
void MidiPreviewPlayer::PreviewSynthesiser::prepareVoiceStealing()
{
    // Takes the synthesiser's lock so the reservation cannot run while noteOn is using the list.
    const juce::ScopedLock sl (lock);
    stealCandidates.reserve ((size_t) voices.size());
}

// The framework's rules, in its order: a voice already sounding this note; else the oldest voice in its
// release; else the oldest voice whose key is up; else the oldest voice. The lowest and the highest held notes
// are kept until nothing else is left, and then the highest goes first. Every sounding voice has its own start
// count, so "the oldest that fits" picks the voice the framework's sorted list would.
juce::SynthesiserVoice* MidiPreviewPlayer::PreviewSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                                                 int, int midiNoteNumber) const
{
    jassert (stealCandidates.capacity() >= (size_t) voices.size()); // else the list below would grow

    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    // clear keeps the reserved capacity, so the push_back calls below do not allocate.
    stealCandidates.clear();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        stealCandidates.push_back (voice);

        // Only voices whose note is not yet released take part in the lowest/highest protection.
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // With a single protected note, low and top are the same voice; clearing top keeps it
    // protected once and lets the last line return it.
    if (top == low)
        top = nullptr;

    const auto oldest = [this] (auto&& fits) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* found = nullptr;

        for (auto* voice : stealCandidates)
            if (fits (voice) && (found == nullptr || voice->wasStartedBefore (*found)))
                found = voice;

        return found;
    };

    // First rule: retrigger the oldest voice already sounding this note number.
    if (auto* voice = oldest ([midiNoteNumber] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;

    const auto unprotected = [low, top] (auto* v) { return v != low && v != top; };

    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;

    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;

    if (auto* voice = oldest (unprotected))
        return voice;

    // No unprotected voice fitted, so a protected note is taken, the highest before the lowest.
    return top != nullptr ? top : low;
}

//==============================================================================
MidiPreviewPlayer::MidiPreviewPlayer()
{
    // Voices must exist before prepareVoiceStealing sizes the steal list to their count.
    for (int i = 0; i < numVoices; ++i)
        synthesiser.addVoice (new PreviewVoice());

    synthesiser.prepareVoiceStealing();

    // One sound for every channel but 10 and one for channel 10; a note-on uses the sound whose
    // channel matches.
    synthesiser.addSound (new PreviewSound (false));
    synthesiser.addSound (new PreviewSound (true));
    // Uses the 44100 default until prepareToPlay supplies the host rate.
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
}

MidiPreviewPlayer::~MidiPreviewPlayer()
{
    // Stops playback and frees the sequence and event buffer before the members are destroyed.
    unload();
}

void MidiPreviewPlayer::prepareToPlay (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    // A non-positive host rate falls back to 44100 Hz, so render's sample-offset arithmetic always
    // has a positive rate.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
}

void MidiPreviewPlayer::releaseResources()
{
    const juce::ScopedLock sl (lock);
    playing.store (false);
    resetSynthNotes();
}

void MidiPreviewPlayer::resetSynthNotes()
{
    // All channels 1 to 16 with no tail-off, so every voice ends at once through stopNote's
    // immediate branch.
    for (int channel = 1; channel <= 16; ++channel)
        synthesiser.allNotesOff (channel, false);
}

bool MidiPreviewPlayer::load (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "The MIDI file does not exist: " + file.getFullPathName();
        return false;
    }

    juce::MidiFile midiFile;

    {
        // The stream lives in its own scope, so the file is closed before the events are
        // processed.
        juce::FileInputStream stream (file);

        if (! stream.openedOk())
        {
            error = "The MIDI file could not be opened.";
            return false;
        }

        if (! midiFile.readFrom (stream, true))
        {
            error = "The file is not a valid Standard MIDI File.";
            return false;
        }
    }

    // Timestamps become seconds, the unit render compares against positionSeconds.
    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    double latest = 0.0;
    size_t bytesForAllEvents = 0;

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        const auto* events = midiFile.getTrack (track);

        for (const auto* holder : *events)
        {
            // addEvent inserts each event in timestamp order, so merging the tracks yields one
            // chronological list that render walks with a single index.
            merged.addEvent (holder->message);
            latest = juce::jmax (latest, holder->message.getTimeStamp());
            // Per event the fixed 6-byte header plus its raw bytes, e.g. 9 bytes for a 3-byte
            // note-on.
            bytesForAllEvents += midiBufferBytesPerEvent + static_cast<size_t> (holder->message.getRawDataSize());
        }
    }

    // Links each note-on with its note-off inside the merged list.
    merged.updateMatchedPairs();

    if (merged.getNumEvents() == 0)
    {
        error = "The MIDI file contains no playable events.";
        return false;
    }

    // A block can at most hold every event of the file.
    juce::MidiBuffer events;
    events.ensureSize (bytesForAllEvents);
    // Starts as the new file so the swap below installs it and leaves the old name in this local.
    juce::File previousFile = file;

    {
        const juce::ScopedLock sl (lock);
        sequence.swapWith (merged);
        blockEvents.swapWith (events);
        std::swap (loadedFile, previousFile);
        nextEventIndex = 0;
        positionSeconds.store (0.0);
        durationSeconds.store (latest);
        loaded.store (true);
        playing.store (false);
        // Cuts the notes of the previous file, since nextEventIndex now points into the new
        // sequence.
        resetSynthNotes();
    }

    // The previous sequence, its event buffer and file name are freed here, outside the lock.
    error.clear();
    return true;
}

bool MidiPreviewPlayer::toggle (const juce::File& file, juce::String& error)
{
    bool needsLoad = false;

    {
        const juce::ScopedLock sl (lock);

        // A second toggle on the file that is playing stops and rewinds it.
        if (loaded.load() && loadedFile == file && playing.load())
        {
            playing.store (false);
            positionSeconds.store (0.0);
            nextEventIndex = 0;
            resetSynthNotes();
            error.clear();
            return true;
        }

        // Decided under the lock, but load runs outside it because parsing may take long, and load
        // takes the lock itself for its swap.
        needsLoad = ! loaded.load() || loadedFile != file;
    }

    if (needsLoad && ! load (file, error))
        return false;

    {
        // Every start, also of the file already loaded, begins at zero with no leftover notes.
        const juce::ScopedLock sl (lock);
        positionSeconds.store (0.0);
        nextEventIndex = 0;
        resetSynthNotes();
        playing.store (true);
    }

    error.clear();
    return true;
}

juce::File MidiPreviewPlayer::getLoadedFile() const
{
    const juce::ScopedLock sl (lock);
    return loadedFile;
}

void MidiPreviewPlayer::stopAndRewind()
{
    const juce::ScopedLock sl (lock);
    playing.store (false);
    positionSeconds.store (0.0);
    nextEventIndex = 0;
    resetSynthNotes();
}

void MidiPreviewPlayer::unload()
{
    // Declared before the lock so the swapped-out data is destroyed after the lock is released,
    // when the function returns.
    juce::MidiMessageSequence previousSequence;
    juce::MidiBuffer previousEvents;
    juce::File previousFile;

    {
        const juce::ScopedLock sl (lock);
        playing.store (false);
        loaded.store (false);
        positionSeconds.store (0.0);
        durationSeconds.store (0.0);
        nextEventIndex = 0;
        sequence.swapWith (previousSequence);
        blockEvents.swapWith (previousEvents);
        std::swap (loadedFile, previousFile);
        resetSynthNotes();
    }
}

bool MidiPreviewPlayer::render (juce::AudioBuffer<float>& block)
{
    // Unlocked check first, so an idle player never takes the lock on the audio thread.
    if (! playing.load() || ! loaded.load())
        return false;

    const juce::ScopedLock sl (lock);

    const int numSamples = block.getNumSamples();

    // Checked again under the lock, since stopAndRewind, toggle or unload may have stopped
    // playback after the first check.
    if (! playing.load() || ! (sampleRate > 0.0) || numSamples < 1 || block.getNumChannels() < 1)
        return false;

    // The voices add into the block, so clearing it first makes the preview replace the host
    // audio.
    block.clear();

    const double blockStart = positionSeconds.load();
    // E.g. 512 samples at 48 kHz cover 0.010667 s.
    const double blockEnd = blockStart + numSamples / sampleRate;
    const int numEvents = sequence.getNumEvents();

    blockEvents.clear();

    while (nextEventIndex < numEvents)
    {
        const auto& message = sequence.getEventPointer (nextEventIndex)->message;
        const double time = message.getTimeStamp();

        if (time >= blockEnd)
            break;

        // Events earlier than the block start are passed over without sounding.
        if (time >= blockStart)
        {
            // Block from 1.0 s at 48 kHz, event at 1.0104 s: lround (499.2) = 499; the clamp
            // catches a value rounded up to numSamples.
            const auto offset = static_cast<int> (std::lround ((time - blockStart) * sampleRate));
            blockEvents.addEvent (message, juce::jlimit (0, numSamples - 1, offset));
        }

        ++nextEventIndex;
    }

    synthesiser.renderNextBlock (block, blockEvents, 0, numSamples);
    positionSeconds.store (blockEnd);

    // Ends only once every event was sent and the block reaches 0.75 s past the last timestamp;
    // the position is then parked on the duration.
    if (nextEventIndex >= numEvents && blockEnd >= durationSeconds.load() + endRingSeconds)
    {
        playing.store (false);
        positionSeconds.store (durationSeconds.load());
        resetSynthNotes();
    }

    return true;
}

} // namespace hlc
