#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace hlc
{

// Auditions one Standard MIDI File through the plug-in's output with a small built-in synthesiser: sine tones
// for melodic channels, a decaying kick and a noise burst for channel 10. The file is parsed on the message
// thread; the audio thread holds the lock for a whole block while it schedules events and renders the voices,
// so the message thread only swaps prepared data under the lock and frees the old data after releasing it.
class MidiPreviewPlayer
{
public:
    class PreviewSound : public juce::SynthesiserSound
    {
    public:
        explicit PreviewSound (bool isDrumSound) noexcept : drum (isDrumSound) {}
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int midiChannel) override { return drum ? midiChannel == 10 : midiChannel != 10; }
        bool isDrum() const noexcept { return drum; }

    private:
        bool drum = false;
    };

    class PreviewVoice : public juce::SynthesiserVoice
    {
    public:
        bool canPlaySound (juce::SynthesiserSound*) override;
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
        void stopNote (float velocity, bool allowTailOff) override;
        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    private:
        void endVoice();

        bool drum = false;
        int note = 60;
        double phase = 0.0;
        double phaseIncrement = 0.0;
        double decayFactor = 0.999;
        float level = 0.0f;
        float releaseFactor = 0.0f;
        std::uint32_t noiseState = 0x12345678u;
    };

    // juce::Synthesiser with its own voice stealing: the same choice as the framework's, but made in a list
    // sized once when the voices are set up, where the framework's frees and regrows its list on every steal,
    // on the audio thread.
    class PreviewSynthesiser : public juce::Synthesiser
    {
    public:
        // Sizes the stealing list for the voices added so far. Not on the audio thread.
        void prepareVoiceStealing();

    protected:
        juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                  int midiNoteNumber) const override;

    private:
        // Only used inside noteOn, which holds the synthesiser's lock.
        mutable std::vector<juce::SynthesiserVoice*> stealCandidates;
    };

    MidiPreviewPlayer();
    ~MidiPreviewPlayer();

    void prepareToPlay (double sampleRate);
    void releaseResources();

    bool load (const juce::File& file, juce::String& error);
    bool toggle (const juce::File& file, juce::String& error);
    juce::File getLoadedFile() const;
    void stopAndRewind();
    void unload();

    bool isPlaying() const noexcept { return playing.load(); }
    bool isLoaded() const noexcept { return loaded.load(); }
    double getPositionSeconds() const noexcept { return positionSeconds.load(); }
    double getDurationSeconds() const noexcept { return durationSeconds.load(); }

    // Audio thread. Either replaces the whole block with the preview and returns true, or leaves the block
    // untouched and returns false.
    bool render (juce::AudioBuffer<float>& block);

private:
    void resetSynthNotes();

    juce::CriticalSection lock;
    juce::MidiMessageSequence sequence;
    PreviewSynthesiser synthesiser;
    juce::File loadedFile;
    int nextEventIndex = 0;
    double sampleRate = 44100.0;
    // The events of one block, with room reserved on load for every event of the sequence, so that filling it
    // on the audio thread never allocates.
    juce::MidiBuffer blockEvents;

    std::atomic<bool> loaded { false };
    std::atomic<bool> playing { false };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<double> durationSeconds { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (MidiPreviewPlayer)
};

} // namespace hlc
