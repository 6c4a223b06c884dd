/*
 * The plug-in's audio processor for both builds: the instrument build has no audio input and only
 * outputs previews, while the effect build passes its input through and can record it or, bound to
 * ARA, read a clip's original audio. Each effect block is measured, fed to the capture writer,
 * then taken over by the MIDI or stem preview, or else scaled by the monitor gain. Message-thread
 * calls choose the song (a loaded file, else a usable capture) and start the vocal extraction,
 * MIDI extraction and voice clone jobs, each refusing while a conflicting job or capture runs. In
 * the effect build a 5 Hz timer imports a single ARA clip once and starts its analysis.
 */
#include "plugin/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "plugin/AudioRules.h"
#include "plugin/ara/AraClipTransfer.h"
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/AudioSource.h"
#include "plugin/ara/layer/EditorRenderer.h"
#include "plugin/ara/layer/EditorView.h"
#include "plugin/ara/layer/PlaybackRegion.h"
#include "plugin/ara/layer/PlaybackRenderer.h"

namespace
{
float largestMagnitude (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    float peak = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto range = buffer.findMinMax (ch, 0, buffer.getNumSamples());
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    return peak;
}

// Peak above which a block counts as audible: 1e-5, which is −100 dBFS.
constexpr float captureSignalThreshold = 1.0e-5f;
// A stopped capture shorter than this is not offered as the extraction input.
constexpr double minimumUsableCaptureSeconds = 1.0;
// Anything shorter cannot hold a song worth separating; it is refused before any decoder looks at it.
constexpr juce::int64 minimumSourceFileBytes = 4096;
} // namespace

HalcyraAudioProcessor::HalcyraAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
#if ! HLC_INSTRUMENT_BUILD
      hlc::ara::AudioProcessorARAExtension (static_cast<const juce::AudioProcessor&> (*this)),
#endif
      valueTreeState (*this, nullptr, juce::Identifier ("HLC_STATE"), createParameterLayout())
{
    // Cached atomics read on the audio thread without a lookup; the IDs must match those in
    // createParameterLayout.
    parameters.monitorGainDb = valueTreeState.getRawParameterValue ("monitorGainDb");
    parameters.vocalPreviewGainDb = valueTreeState.getRawParameterValue ("vocalPreviewGainDb");
    parameters.instrumentalPreviewGainDb = valueTreeState.getRawParameterValue ("instrumentalPreviewGainDb");
    parameters.vocalMute = valueTreeState.getRawParameterValue ("vocalMute");
    parameters.instrumentalMute = valueTreeState.getRawParameterValue ("instrumentalMute");
    parameters.vocalSolo = valueTreeState.getRawParameterValue ("vocalSolo");
    parameters.instrumentalSolo = valueTreeState.getRawParameterValue ("instrumentalSolo");

#if ! HLC_INSTRUMENT_BUILD
    // Drives timerCallback every 200 ms for the ARA clip import.
    startTimerHz (5);
#endif
}

HalcyraAudioProcessor::~HalcyraAudioProcessor()
{
#if ! HLC_INSTRUMENT_BUILD
    // Stops the timer first so no tick runs while the transfer is destroyed.
    stopTimer();
    araClipTransfer.reset();
#endif
}

juce::AudioProcessor::BusesProperties HalcyraAudioProcessor::makeBusesProperties()
{
    BusesProperties buses;

    // The instrument build has no input bus at all.
    if constexpr (! isInstrumentBuild)
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessorValueTreeState::ParameterLayout HalcyraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addGain = [&layout] (const char* id, const char* name)
    {
        // −24 to +12 dB in 0.1 dB steps with 0 dB as default; the IDs are also the keys of the
        // saved state.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withLabel ("dB")));
    };

    const auto addSwitch = [&layout] (const char* id, const char* name)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
    };

    addGain ("monitorGainDb", "Monitor Gain");
    addGain ("vocalPreviewGainDb", "Vocal Preview Gain");
    addGain ("instrumentalPreviewGainDb", "Instrumental Preview Gain");
    addSwitch ("vocalMute", "Vocal Mute");
    addSwitch ("instrumentalMute", "Instrumental Mute");
    addSwitch ("vocalSolo", "Vocal Solo");
    addSwitch ("instrumentalSolo", "Instrumental Solo");
    addSwitch ("followHostTransport", "Follow Host Transport");
    return layout;
}

//==============================================================================
const juce::String HalcyraAudioProcessor::getName() const
{
    return isInstrumentBuild ? "Halcyra" : "Halcyra FX";
}

double HalcyraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool HalcyraAudioProcessor::acceptsMidi() const { return isInstrumentBuild; }
bool HalcyraAudioProcessor::producesMidi() const { return false; }
bool HalcyraAudioProcessor::isMidiEffect() const { return false; }
bool HalcyraAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* HalcyraAudioProcessor::createEditor()
{
    return new HalcyraAudioProcessorEditor (*this);
}

int HalcyraAudioProcessor::getNumPrograms() { return 1; }
int HalcyraAudioProcessor::getCurrentProgram() { return 0; }
void HalcyraAudioProcessor::setCurrentProgram (int) {}
const juce::String HalcyraAudioProcessor::getProgramName (int) { return {}; }
void HalcyraAudioProcessor::changeProgramName (int, const juce::String&) {}

void HalcyraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();

    // The whole parameter tree is stored as XML in the host's binary block.
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void HalcyraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Data whose root tag is not this state's type is ignored, and the current values stay.
    if (xml != nullptr && xml->hasTagName (valueTreeState.state.getType()))
        valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
bool HalcyraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();

    // The output must be mono or stereo; the effect build then needs the same layout on its input,
    // so stereo in with mono out is refused, and the instrument build needs no input channels.
    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    if constexpr (isInstrumentBuild)
        return layouts.getMainInputChannelSet().size() == 0;
    else
        return layouts.getMainInputChannelSet() == mainOutput;
}

void HalcyraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Kept for startCapture, which opens the WAV at this rate.
    hostSampleRate.store (sampleRate);
    stemPreviewPlayer.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    midiPreviewPlayer.prepareToPlay (sampleRate);

#if ! HLC_INSTRUMENT_BUILD
    const auto* output = getBus (false, 0);
    prepareToPlayForARA (sampleRate, maximumExpectedSamplesPerBlock, output != nullptr ? output->getNumberOfChannels() : 0,
                         getProcessingPrecision());
#endif
}

void HalcyraAudioProcessor::releaseResources()
{
#if ! HLC_INSTRUMENT_BUILD
    // Closes any running capture before the host stops calling processBlock.
    stopCapture();
    releaseResourcesForARA();
#endif

    stemPreviewPlayer.releaseResources();
    midiPreviewPlayer.releaseResources();
    // Zero marks the processor as no longer prepared.
    hostSampleRate.store (0.0);
}

bool HalcyraAudioProcessor::isBoundToARA() const noexcept
{
#if HLC_INSTRUMENT_BUILD
    return false;
#else
    return hlc::ara::AudioProcessorARAExtension::isBoundToARA();
#endif
}

void HalcyraAudioProcessor::updateHostPlayingFlag()
{
    bool playing = false;

    // Without a play head or a position the host counts as stopped.
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            playing = position->getIsPlaying();

    hostIsPlaying.store (playing, std::memory_order_seq_cst);
}

bool HalcyraAudioProcessor::renderPreviews (juce::AudioBuffer<float>& buffer)
{
    // The MIDI preview is asked first: while it plays the stems are not rendered at all.
    if (midiPreviewPlayer.render (buffer))
        return true;

    // Relaxed loads: each parameter is read once per block and the values need no ordering among
    // themselves.
    const auto raw = [] (std::atomic<float>* value) { return value->load (std::memory_order_relaxed); };

    return stemPreviewPlayer.render (buffer,
                                     hostIsPlaying.load (std::memory_order_relaxed),
                                     false,
                                     hlc::decibelsToGain (raw (parameters.vocalPreviewGainDb)),
                                     hlc::decibelsToGain (raw (parameters.instrumentalPreviewGainDb)),
                                     hlc::isSwitchOn (raw (parameters.vocalMute)),
                                     hlc::isSwitchOn (raw (parameters.instrumentalMute)),
                                     hlc::isSwitchOn (raw (parameters.vocalSolo)),
                                     hlc::isSwitchOn (raw (parameters.instrumentalSolo)));
}

void HalcyraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if constexpr (isInstrumentBuild)
        processInstrumentBlock (buffer, midi);
    else
        processEffectBlock (buffer);
}

void HalcyraAudioProcessor::processEffectBlock (juce::AudioBuffer<float>& buffer)
{
    updateHostPlayingFlag();

#if ! HLC_INSTRUMENT_BUILD
    // Bound to an ARA document, the clips' original audio replaces the live input from here on; whatever the
    // renderer could not render is silence, so its result changes nothing below.
    if (isBoundToARA())
        processBlockForARA (buffer, isNonRealtime() ? Realtime::no : Realtime::yes, getPlayHead());
#endif

    // Only input channels are measured; extra output channels are skipped.
    const int measured = juce::jmin (buffer.getNumChannels(), getTotalNumInputChannels());
    // A cleared buffer is silence, so its peak is zero without scanning.
    const float peak = (measured < 1 || buffer.hasBeenCleared()) ? 0.0f : largestMagnitude (buffer, measured);
    inputPeakLevel.store (peak, std::memory_order_relaxed);
    processedBlockCount.fetch_add (1, std::memory_order_relaxed);
    lastProcessBlockMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    // Capture runs before the previews, so it records the track input and never preview audio.
    if (! isBoundToARA() && captureWriter.isCapturing())
    {
        const bool playing = hostIsPlaying.load (std::memory_order_relaxed);

        // Once the transport has been seen running, only blocks while it runs are written, so
        // stopped stretches are left out.
        if (playing)
            captureTransportSeen.store (true, std::memory_order_relaxed);

        // This flag stays set, so for a host without transport every later block, silent ones too,
        // is written.
        if (peak > captureSignalThreshold)
            captureSignalSeen.store (true, std::memory_order_relaxed);

        // With a host that never reports a running transport, record from the first audible block on.
        if (playing || (captureSignalSeen.load (std::memory_order_relaxed)
                        && ! captureTransportSeen.load (std::memory_order_relaxed)))
            captureWriter.pushAudio (buffer);
    }

    // A preview replaces the block, so the monitor gain applies only to the host signal.
    if (renderPreviews (buffer))
        return;

    const float gain = hlc::decibelsToGain (parameters.monitorGainDb->load (std::memory_order_relaxed));

    // Cleared blocks stay cleared instead of being scaled.
    if (buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared())
        buffer.applyGain (gain);
}

void HalcyraAudioProcessor::processInstrumentBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    updateHostPlayingFlag();

    // Incoming MIDI is accepted and discarded: none reaches the output.
    midi.clear();

    // The output starts silent; only renderPreviews may fill it.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    renderPreviews (buffer);
}

//==============================================================================
bool HalcyraAudioProcessor::isAnyJobBusy() const noexcept
{
    return engineBridge.isBusy() || midiExtractionBridge.isBusy() || voiceCloneBridge.isBusy();
}

bool HalcyraAudioProcessor::setSourceFile (const juce::File& file, juce::String& error)
{
    if (isAnyJobBusy())
    {
        error = "Finish or cancel the current analysis/MIDI/Voice Clone job before changing the source file.";
        return false;
    }

    // Files under 4096 bytes are refused before any reader is made.
    if (! file.existsAsFile() || file.getSize() < minimumSourceFileBytes)
    {
        error = "The selected audio file is missing or too small.";
        return false;
    }

    double durationSeconds = 0.0;

    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The reader exists only inside this scope, so the file is closed before the switch below.
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
        {
            error = "Unsupported audio file. Use WAV, MP3, FLAC or AIFF.";
            return false;
        }

        // E.g. 7938000 samples at 44100 Hz give 180 s.
        durationSeconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
    }

    // The new song invalidates every earlier result: capture, both previews and all job artifacts
    // are stopped or cleared before the file is stored.
    stopCapture();
    stemPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.unload();
    stemPreviewPlayer.unload();
    engineBridge.clearArtifacts();
    midiExtractionBridge.clearArtifacts();
    voiceCloneBridge.clearArtifacts();

    {
        const juce::ScopedLock sl (sourceLock);
        // Written under sourceLock, the same lock getSourceFile reads it under.
        sourceFile = file;
    }

    sourceDurationSeconds.store (durationSeconds);
    bpmAnalyzer.analyseFile (file);
    error.clear();
    return true;
}

bool HalcyraAudioProcessor::hasSourceFile() const
{
    // An empty or since-deleted file counts as no source.
    return getSourceFile().existsAsFile();
}

juce::File HalcyraAudioProcessor::getSourceFile() const
{
    const juce::ScopedLock sl (sourceLock);
    return sourceFile;
}

void HalcyraAudioProcessor::clearSourceFile()
{
    // Does nothing while a job runs, without telling the caller.
    if (isAnyJobBusy())
        return;

    stemPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.unload();

    const juce::ScopedLock sl (sourceLock);
    sourceFile = juce::File();
    sourceDurationSeconds.store (0.0);
    bpmAnalyzer.clear();
}

bool HalcyraAudioProcessor::isLastCaptureUsable() const
{
    // A capture is usable only once stopped, after audible input was seen, with no dropped blocks,
    // at least one second long and fully written.
    return ! captureWriter.isCapturing()
        && captureSignalSeen.load()
        && captureWriter.getDroppedBlockCount() == 0
        && captureWriter.getCaptureDurationSeconds() >= minimumUsableCaptureSeconds
        && captureWriter.didLastCaptureReachDisk();
}

juce::File HalcyraAudioProcessor::getExtractionInputFile() const
{
    const auto source = getSourceFile();

    // A loaded song wins over a capture; with neither, the result is an empty File.
    if (source.existsAsFile())
        return source;

    return isLastCaptureUsable() ? captureWriter.getLastCaptureFile() : juce::File();
}

double HalcyraAudioProcessor::getExtractionInputDurationSeconds() const
{
    if (getSourceFile().existsAsFile())
        return sourceDurationSeconds.load();

    // Falls back to the last capture's length even when that capture is not usable.
    return captureWriter.getCaptureDurationSeconds();
}

bool HalcyraAudioProcessor::startExtraction (juce::String& error)
{
    if (voiceCloneBridge.isBusy())
    {
        error = "Finish or cancel Voice Clone before starting a new analysis.";
        return false;
    }

    if (midiExtractionBridge.isBusy())
    {
        error = "Finish or cancel MIDI Extraction before starting a new vocal analysis.";
        return false;
    }

    if (captureWriter.isCapturing())
    {
        error = "Stop capture before starting extraction.";
        return false;
    }

    const auto input = getExtractionInputFile();

    if (! input.existsAsFile())
    {
        error = "Drop/load an audio file first";

        if constexpr (! isInstrumentBuild)
            error << " or record a DAW capture";

        error << ".";
        return false;
    }

    // The MIDI preview is unloaded and the later jobs' artifacts cleared before the engine is
    // asked to start.
    midiPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.unload();
    voiceCloneBridge.clearArtifacts();
    midiExtractionBridge.clearArtifacts();

    if (! engineBridge.startExtraction (input, error))
        return false;

    // Unloaded only after a successful start, so a refused start leaves the current stem preview
    // in place.
    stemPreviewPlayer.unload();
    return true;
}

void HalcyraAudioProcessor::cancelExtraction()
{
    engineBridge.cancelExtraction();
}

bool HalcyraAudioProcessor::startCapture (juce::String& error)
{
    if constexpr (isInstrumentBuild)
    {
        error = "DAW capture is available in Halcyra FX. Drop or load a song in this plug-in instead.";
        return false;
    }
    else
    {
        if (isBoundToARA())
        {
            error = "ARA provides the clip directly; realtime capture is not needed.";
            return false;
        }

        if (isAnyJobBusy())
        {
            error = "Finish or cancel the current job before capturing DAW audio.";
            return false;
        }

        // A second start while recording succeeds without doing anything.
        if (captureWriter.isCapturing())
            return true;

        stemPreviewPlayer.stopAndRewind();
        // Reset before start, so the gating in processEffectBlock begins fresh once isCapturing
        // turns true.
        captureSignalSeen.store (false);
        captureTransportSeen.store (false);

        if (! captureWriter.start (hostSampleRate.load(), getTotalNumInputChannels(), error))
            return false;

        // Old results are dropped only after the writer has started; clearing the source file
        // makes the capture the extraction input, since getExtractionInputFile prefers a source
        // file.
        stemPreviewPlayer.unload();
        engineBridge.clearArtifacts();
        midiExtractionBridge.clearArtifacts();
        voiceCloneBridge.clearArtifacts();
        clearSourceFile();
        return true;
    }
}

void HalcyraAudioProcessor::stopCapture()
{
    captureWriter.stop();

    const auto captureFile = captureWriter.getLastCaptureFile();

    // The tempo of a finished capture is analysed only when the capture will serve as the song.
    if (captureFile.existsAsFile() && ! hasSourceFile() && isLastCaptureUsable())
        bpmAnalyzer.analyseFile (captureFile);
}

bool HalcyraAudioProcessor::startMidiExtraction (juce::String& error)
{
    if (captureWriter.isCapturing())
    {
        error = "Stop capture before starting MIDI Extraction.";
        return false;
    }

    if (engineBridge.isBusy())
    {
        error = "Wait for Vocal Extraction to finish before starting MIDI Extraction.";
        return false;
    }

    if (voiceCloneBridge.isBusy())
    {
        error = "Finish or cancel Voice Clone before starting MIDI Extraction.";
        return false;
    }

    const auto input = getExtractionInputFile();
    const auto artifacts = engineBridge.getArtifacts();

    // MIDI extraction needs the song plus the job folder and both stems of the current vocal
    // extraction.
    if (! input.existsAsFile() || ! artifacts.jobDirectory.isDirectory() || ! artifacts.vocalsFile.existsAsFile()
        || ! artifacts.instrumentalFile.existsAsFile())
    {
        error = "Run Vocal Extraction first. MIDI Extraction uses the current song and job workspace.";
        return false;
    }

    stemPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.unload();

    return midiExtractionBridge.startExtraction (input, artifacts.jobDirectory, engineBridge.getEngineRootPath(),
                                                 engineBridge.getEngineVersion(), error);
}

void HalcyraAudioProcessor::cancelMidiExtraction()
{
    midiExtractionBridge.cancel();
}

bool HalcyraAudioProcessor::startVoiceClone (const juce::File& reference, bool english, bool autoOctave,
                                             int semitoneShift, bool fullSong, juce::String& error)
{
    if (engineBridge.isBusy())
    {
        error = "Wait for vocal extraction to finish before starting Voice Clone.";
        return false;
    }

    if (midiExtractionBridge.isBusy())
    {
        error = "Finish or cancel MIDI Extraction before starting Voice Clone.";
        return false;
    }

    const auto artifacts = engineBridge.getArtifacts();

    if (! artifacts.vocalsFile.existsAsFile() || ! artifacts.jobDirectory.isDirectory())
    {
        error = "Extract vocals first. Voice Clone uses the extracted vocal performance as its source.";
        return false;
    }

    stemPreviewPlayer.stopAndRewind();
    midiPreviewPlayer.stopAndRewind();

    // A full song passes autoOctave on as given; startVoiceCloneFullSong always gives false.
    if (fullSong)
        return voiceCloneBridge.startFullSong (artifacts.jobDirectory, artifacts.vocalsFile, reference, english,
                                               autoOctave, semitoneShift, error);

    return voiceCloneBridge.startSystemTest (artifacts.jobDirectory, artifacts.vocalsFile, reference, english,
                                             autoOctave, semitoneShift, error);
}

bool HalcyraAudioProcessor::startVoiceCloneSystemTest (const juce::File& reference, bool english, bool autoOctave,
                                                       int semitoneShift, juce::String& error)
{
    return startVoiceClone (reference, english, autoOctave, semitoneShift, false, error);
}

bool HalcyraAudioProcessor::startVoiceCloneFullSong (const juce::File& reference, bool english, int semitoneShift,
                                                     juce::String& error)
{
    // The whole song never chooses its register by itself: it keeps the one the test was approved with.
    return startVoiceClone (reference, english, false, semitoneShift, true, error);
}

void HalcyraAudioProcessor::cancelVoiceClone()
{
    voiceCloneBridge.cancel();
}

bool HalcyraAudioProcessor::loadPreviewFromExtractionResults (juce::String& error)
{
    const auto artifacts = engineBridge.getArtifacts();

    if (! artifacts.vocalsFile.existsAsFile() || ! artifacts.instrumentalFile.existsAsFile())
    {
        error = "The extraction has not produced both stems yet.";
        return false;
    }

    // The pair already loaded keeps playing where it is.
    if (stemPreviewPlayer.isLoaded() && stemPreviewPlayer.getVocalsFile() == artifacts.vocalsFile
        && stemPreviewPlayer.getInstrumentalFile() == artifacts.instrumentalFile)
    {
        error.clear();
        return true;
    }

    return stemPreviewPlayer.load (artifacts.vocalsFile, artifacts.instrumentalFile, error);
}

bool HalcyraAudioProcessor::loadVoiceCloneTestPreview (juce::String& error)
{
    const auto artifacts = voiceCloneBridge.getArtifacts();

    if (artifacts.systemTestVocals.existsAsFile())
        return stemPreviewPlayer.loadVocalOnly (artifacts.systemTestVocals, error);

    error = "The 12-second Voice Clone system test is not ready yet.";
    return false;
}

bool HalcyraAudioProcessor::loadVoiceCloneFullPreview (juce::String& error)
{
    const auto clone = voiceCloneBridge.getArtifacts();
    const auto extraction = engineBridge.getArtifacts();

    if (clone.fullVocals.existsAsFile() && extraction.instrumentalFile.existsAsFile())
        return stemPreviewPlayer.load (clone.fullVocals, extraction.instrumentalFile, error);

    error = "The full Voice Clone or instrumental stem is not ready yet.";
    return false;
}

bool HalcyraAudioProcessor::togglePreview (juce::String& error)
{
    // The two previews never sound together.
    midiPreviewPlayer.stopAndRewind();

    // Loads the current extraction stems on first use.
    if (! stemPreviewPlayer.isLoaded() && ! loadPreviewFromExtractionResults (error))
        return false;

    if (stemPreviewPlayer.isPlaying())
        stemPreviewPlayer.pause();
    else
        stemPreviewPlayer.play();

    error.clear();
    return true;
}

void HalcyraAudioProcessor::setPreviewPositionSeconds (double seconds)
{
    stemPreviewPlayer.setPositionSeconds (seconds);
}

void HalcyraAudioProcessor::stopPreview()
{
    stemPreviewPlayer.stopAndRewind();
}

bool HalcyraAudioProcessor::toggleMidiPreview (const juce::File& file, juce::String& error)
{
    // The stem preview is stopped first so only one preview sounds.
    stemPreviewPlayer.stopAndRewind();
    return midiPreviewPlayer.toggle (file, error);
}

void HalcyraAudioProcessor::stopMidiPreview()
{
    midiPreviewPlayer.stopAndRewind();
}

void HalcyraAudioProcessor::checkForUpdates (bool manual)
{
    updateChecker.requestCheck (manual, engineBridge.getEngineVersion(), engineBridge.getVocalRuntimeVersion());
}

juce::String HalcyraAudioProcessor::getHostDescription() const
{
    const juce::String description (juce::PluginHostType().getHostDescription());

    // JUCE reports a host it does not recognise as "Unknown" rather than as an empty text.
    if (description.isEmpty() || description == "Unknown")
        return "Standalone / unknown host";

    return description;
}

#if ! HLC_INSTRUMENT_BUILD
// The one automatic ARA clip import: find the single clip this instance is given (or the user selects), copy
// its original audio to a WAV file on the transfer's thread, then adopt the file as the source song and start
// the vocal extraction. Message thread only; every field used here is touched nowhere else.
void HalcyraAudioProcessor::timerCallback()
{
    // After one completed or failed import the timer does nothing more for this instance.
    if (! isBoundToARA() || araImportDone)
        return;

    auto* view = getEditorView();

    // Waits until the host provides an editor view or the plug-in's editor is open.
    if (view == nullptr && getActiveEditor() == nullptr)
        return;

    // ARA supplies the audio itself, so a running realtime capture is ended.
    if (captureWriter.isCapturing())
        stopCapture();

    std::vector<hlc::ara::PlaybackRegion*> candidates;

    // Regions the host renders through this instance come first; the view's selection is used only
    // when no renderer has any.
    if (auto* renderer = getPlaybackRenderer())
        candidates = renderer->getPlaybackRegions();
    else if (auto* editRenderer = getEditorRenderer())
        candidates = editRenderer->getPlaybackRegions();

    if (candidates.empty() && view != nullptr)
        candidates = view->getViewSelection().getPlaybackRegions();

    // Zero or several candidates cancel any transfer, since it could not tell which clip to take.
    if (candidates.size() != 1)
    {
        cancelAraClipTransfer();
        araStatusText = candidates.empty() ? "ARA: waiting for an assigned audio clip."
                                           : "ARA: select a single audio clip for automatic analysis.";
        return;
    }

    auto* region = candidates.front();
    auto& source = region->getAudioModification().getAudioSource();
    const auto start = region->getStartInAudioModificationSamples();
    const auto length = region->getEndInAudioModificationSamples() - start;

    // Mono or stereo only, and the region must lie inside the source: start 1000 and end 49000
    // give length 48000 and need at least 49000 source samples.
    const bool supported = source.getChannelCount() >= 1 && source.getChannelCount() <= 2
                        && source.getSampleRate() > 0.0 && start >= 0 && length >= 1
                        && start + length <= source.getSampleCount();

    if (! supported)
    {
        cancelAraClipTransfer();
        araStatusText = "ARA: unsupported source range or channel count.";
        return;
    }

    if (araClipTransfer != nullptr)
    {
        // The same source object and range, with its reader still valid, counts as the same clip.
        const bool sameClip = &source == araClipSource && start == araClipStart && length == araClipLength
                           && araClipTransfer->sourceReader->isValid();

        if (! sameClip)
        {
            cancelAraClipTransfer();
            araStatusText = "ARA: clip changed; waiting for its new source.";
            return;
        }

        // A running transfer is left alone; the first tick after its thread ends takes its result.
        if (! araClipTransfer->isThreadRunning())
            finishAraClipTransfer();

        return;
    }

    // An existing song or a running job blocks a new import.
    if (hasSourceFile() || isAnyJobBusy())
        return;

    if (! source.isSampleAccessEnabled())
    {
        araStatusText = "ARA: waiting for host sample access.";
        return;
    }

    // Remembered so that later ticks recognise the same clip.
    araClipSource = &source;
    araClipStart = start;
    araClipLength = length;
    araClipTransfer = std::make_unique<hlc::AraClipTransfer> (source, start, length);

    if (! araClipTransfer->startThread (juce::Thread::Priority::low))
    {
        // A thread that cannot start ends the import for good.
        araImportDone = true;
        araStatusText = "ARA: could not start background clip transfer.";
        araClipTransfer.reset();
        return;
    }

    araStatusText = "ARA: transferring original clip without playback...";
}

// Only signals: a tick never waits for the copy. A transfer still running is destroyed on a later tick.
void HalcyraAudioProcessor::cancelAraClipTransfer()
{
    if (araClipTransfer == nullptr)
        return;

    araClipTransfer->signalThreadShouldExit();

    if (! araClipTransfer->isThreadRunning())
        araClipTransfer.reset();
}

// Called once the transfer's thread has ended for the clip it was made for.
void HalcyraAudioProcessor::finishAraClipTransfer()
{
    if (araClipTransfer->completed.load (std::memory_order_acquire))
    {
        araImportDone = true;
        // Set before reset so the finished WAV outlives the transfer object.
        araClipTransfer->keepFile = true;
        // Copied first, because reset destroys the transfer that holds it.
        const auto file = araClipTransfer->targetFile;
        araClipTransfer.reset();

        juce::String error;

        if (! setSourceFile (file, error))
        {
            // A copy refused as source file is removed again.
            file.deleteFile();
            araStatusText = "ARA import failed: " + error;
            return;
        }

        araStatusText = startExtraction (error) ? juce::String ("ARA clip transferred - automatic analysis started.")
                                                : "ARA automatic analysis failed: " + error;
        return;
    }

    const auto error = araClipTransfer->transferError;
    araClipTransfer.reset(); // deletes the partial file

    // A copy that was only asked to stop (the selection changed for a moment) did not fail: the next tick
    // starts it again. Only a completed or a failed copy ends the one import.
    if (error.isEmpty())
        return;

    araImportDone = true;
    araStatusText = "ARA: " + error;
}
#endif

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Host entry point; each plug-in instance gets its own processor.
    return new HalcyraAudioProcessor();
}
