/*
 * Declares the plugin's audio processor, which keeps the parameter tree, the capture writer, the
 * extraction, MIDI and voice-clone bridges, the update checker, the BPM analyzer and both preview
 * players as public members. The build flag selects the instrument variant or the effect variant.
 * Only the effect variant mixes in the ARA extension and a timer, and adds the clip transfer
 * state. The audio thread publishes playing state, peak level, block counters, capture flags and
 * sample rate through atomics, which the inline getters read with acquire loads. The source-file
 * and job methods report a refusal by returning false and filling the error string.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "analysis/BpmAnalyzer.h"
#include "bridges/EngineBridge.h"
#include "bridges/MidiExtractionBridge.h"
#include "bridges/VoiceCloneBridge.h"
#include "plugin/CaptureWriter.h"
#include "plugin/MidiPreviewPlayer.h"
#include "plugin/StemPreviewPlayer.h"
#include "update/PluginUpdateChecker.h"

#include <atomic>
#include <memory>

#ifndef HLC_INSTRUMENT_BUILD
 #error "HLC_INSTRUMENT_BUILD must be 0 (Halcyra FX) or 1 (Halcyra)"
#endif

#if ! HLC_INSTRUMENT_BUILD
 #include "plugin/ara/layer/AudioProcessorARAExtension.h"
#endif

namespace hlc
{
// Forward declaration is enough because the processor holds this type only through a unique_ptr,
// and the destructor is declared but not defined inline here.
class AraClipTransfer;
namespace ara { class AudioSource; }
} // namespace hlc

// The ARA extension and the timer are base classes only in the effect build. The timer is
// inherited privately, so only the processor itself can start or stop it.
class HalcyraAudioProcessor final : public juce::AudioProcessor
#if ! HLC_INSTRUMENT_BUILD
                                  , public hlc::ara::AudioProcessorARAExtension
                                  , private juce::Timer
#endif
{
public:
    // Exposes the preprocessor flag as a compile-time bool, so ordinary code can test the variant
    // without using #if.
    static constexpr bool isInstrumentBuild = HLC_INSTRUMENT_BUILD != 0;

    HalcyraAudioProcessor();
    ~HalcyraAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Source file and job rules; all on the message thread. Operations that can be refused return false and
    // write the reason into error.
    bool setSourceFile (const juce::File& file, juce::String& error);
    bool hasSourceFile() const;
    juce::File getSourceFile() const;
    void clearSourceFile();
    juce::File getExtractionInputFile() const;
    double getExtractionInputDurationSeconds() const;
    bool startExtraction (juce::String& error);
    void cancelExtraction();
    bool startCapture (juce::String& error);
    void stopCapture();
    bool startMidiExtraction (juce::String& error);
    void cancelMidiExtraction();
    bool startVoiceCloneSystemTest (const juce::File& reference, bool english, bool autoOctave, int semitoneShift,
                                    juce::String& error);
    bool startVoiceCloneFullSong (const juce::File& reference, bool english, int semitoneShift, juce::String& error);
    void cancelVoiceClone();
    bool loadPreviewFromExtractionResults (juce::String& error);
    bool loadVoiceCloneTestPreview (juce::String& error);
    bool loadVoiceCloneFullPreview (juce::String& error);
    bool togglePreview (juce::String& error);
    void setPreviewPositionSeconds (double seconds);
    void stopPreview();
    bool toggleMidiPreview (const juce::File& file, juce::String& error);
    void stopMidiPreview();
    void checkForUpdates (bool manual);
    juce::String getHostDescription() const;

    // Bound to an ARA document controller: renders the clips instead of the live input.
    bool isBoundToARA() const noexcept;

    // Each getter is a lock-free acquire load, so the editor or the message thread can poll values
    // that processBlock writes without blocking the audio thread.
    bool isHostPlaying() const noexcept { return hostIsPlaying.load (std::memory_order_acquire); }
    float getInputPeakLevel() const noexcept { return inputPeakLevel.load (std::memory_order_acquire); }
    juce::int64 getProcessedBlockCount() const noexcept { return processedBlockCount.load (std::memory_order_acquire); }
    juce::uint32 getLastProcessBlockMs() const noexcept { return lastProcessBlockMs.load (std::memory_order_acquire); }
    bool wasCaptureSignalSeen() const noexcept { return captureSignalSeen.load (std::memory_order_acquire); }
    bool wasCaptureTransportSeen() const noexcept { return captureTransportSeen.load (std::memory_order_acquire); }
    double getHostSampleRate() const noexcept { return hostSampleRate.load (std::memory_order_acquire); }
#if ! HLC_INSTRUMENT_BUILD
    const juce::String& getAraStatusText() const noexcept { return araStatusText; }
#endif

    // Members are constructed in this order and destroyed in reverse order. The MIDI preview
    // player is torn down first and valueTreeState last, so any reordering changes which objects
    // still exist while the others are destroyed.
    juce::AudioProcessorValueTreeState valueTreeState;
    hlc::CaptureWriter captureWriter;
    hlc::EngineBridge engineBridge;
    hlc::MidiExtractionBridge midiExtractionBridge;
    hlc::VoiceCloneBridge voiceCloneBridge;
    hlc::PluginUpdateChecker updateChecker;
    hlc::BpmAnalyzer bpmAnalyzer;
    hlc::StemPreviewPlayer stemPreviewPlayer;
    hlc::MidiPreviewPlayer midiPreviewPlayer;

private:
    static BusesProperties makeBusesProperties();
#if ! HLC_INSTRUMENT_BUILD
    void timerCallback() override;
    void cancelAraClipTransfer();
    void finishAraClipTransfer();
#endif
    void processEffectBlock (juce::AudioBuffer<float>& buffer);
    void processInstrumentBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void updateHostPlayingFlag();
    bool renderPreviews (juce::AudioBuffer<float>& buffer);
    // Takes no lock, so it can be called from any thread.
    bool isAnyJobBusy() const noexcept;
    bool isLastCaptureUsable() const;
    bool startVoiceClone (const juce::File& reference, bool english, bool autoOctave, int semitoneShift,
                          bool fullSong, juce::String& error);

    // Written during block processing and read by the getters above from other threads. Atomics
    // keep the audio thread free of locks.
    std::atomic<bool> hostIsPlaying { false };
    std::atomic<float> inputPeakLevel { 0.0f };
    std::atomic<juce::int64> processedBlockCount { 0 };
    std::atomic<juce::uint32> lastProcessBlockMs { 0 };
    std::atomic<bool> captureSignalSeen { false };
    std::atomic<bool> captureTransportSeen { false };
    std::atomic<double> hostSampleRate { 0.0 };

    // sourceFile is a plain juce::File and sits behind this lock. The duration is an atomic
    // double, so it can be read without taking the lock.
    juce::CriticalSection sourceLock;
    juce::File sourceFile;
    std::atomic<double> sourceDurationSeconds { 0.0 };

#if ! HLC_INSTRUMENT_BUILD
    std::unique_ptr<hlc::AraClipTransfer> araClipTransfer;
    juce::String araStatusText;
    hlc::ara::AudioSource* araClipSource = nullptr;
    juce::int64 araClipStart = 0;
    juce::int64 araClipLength = 0;
    bool araImportDone = false;
#endif

    // Raw parameter values, looked up once: the audio thread reads them without any search.
    struct ParameterValues
    {
        // Null until the lookup fills them. The mute and solo switches are also stored as floats,
        // because the value tree exposes every raw parameter value as std::atomic<float>.
        std::atomic<float>* monitorGainDb = nullptr;
        std::atomic<float>* vocalPreviewGainDb = nullptr;
        std::atomic<float>* instrumentalPreviewGainDb = nullptr;
        std::atomic<float>* vocalMute = nullptr;
        std::atomic<float>* instrumentalMute = nullptr;
        std::atomic<float>* vocalSolo = nullptr;
        std::atomic<float>* instrumentalSolo = nullptr;
    } parameters;

    // Deletes the copy constructor and copy assignment, and adds JUCE's leak detector for this
    // class.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraAudioProcessor)
};
