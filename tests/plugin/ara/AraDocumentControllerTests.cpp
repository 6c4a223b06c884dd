/*
 * Tests the module's ARA entry points against a simulated host: the factory's fixed configuration
 * and its generation check, the document controller's edit lock and empty archive, the audio
 * source reader's range and validity rules, and a playback region's conversion of times into
 * sample ranges. Each test from the edit-lock test on builds its own SimulatedAraHost, whose
 * constructor initialises the factory at generation 4 and creates a controller, so those tests
 * share no document. The factory is one object for every test, which is why the generation test
 * initialises it again before each creation.
 */
#include "plugin/ara/AraDocumentController.h"
#include "plugin/ara/AraOriginalRenderer.h"
#include "tests/plugin/ara/SimulatedAraHost.h"

#include <gtest/gtest.h>

#include <thread>

using hlc::test::makeNoise;
using hlc::test::SimulatedAraHost;

TEST (AraFactory, CarriesTheEffectBuildsIdentity)
{
    const auto* factory = createARAFactory();
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory, createARAFactory()); // one entry for the module's lifetime

    // The configuration is compared field by field with literal values; the factory ID is built
    // with the version macro, so it changes with the version, while the document archive ID does
    // not.
    const auto& config = *factory->config;
    EXPECT_EQ (config.factoryID, "com.mirelow.halcyra.arafactory." HLC_VERSION);
    EXPECT_EQ (config.plugInName, "Halcyra FX");
    EXPECT_EQ (config.manufacturerName, "Ostrel");
    EXPECT_EQ (config.informationURL, "");
    EXPECT_EQ (config.version, HLC_VERSION);
    EXPECT_EQ (config.documentArchiveID, "com.mirelow.halcyra.aradocumentarchive.1");
    EXPECT_TRUE (config.compatibleDocumentArchiveIDs.isEmpty());
    EXPECT_TRUE (config.analyzeableContentTypes.isEmpty());
    EXPECT_EQ (config.supportedPlaybackTransformationFlags, 0u);
    // Lowest and highest generation are both 4, so exactly one API generation is accepted; the
    // next test tries generation 3 and then 4.
    EXPECT_EQ (config.lowestSupportedApiGeneration, 4);
    EXPECT_EQ (config.highestSupportedApiGeneration, 4);
    EXPECT_FALSE (config.supportsStoringAudioFileChunks);
}

TEST (AraFactory, CreatesDocumentControllersOnlyForTheSupportedGeneration)
{
    const auto* factory = createARAFactory();
    hlc::ara::HostInstance instance;

    // Generation 3 is below the supported range, so creating a document controller returns null
    // instead of a controller.
    factory->initializeARAWithConfiguration ({ 3 });
    EXPECT_EQ (factory->createDocumentControllerWithDocument (instance, { "doc" }), nullptr);

    // Initialising the same shared factory again with 4 makes creation succeed; the
    // specialisation, the document name and the renderer type are checked before the controller is
    // handed back for destruction.
    factory->initializeARAWithConfiguration ({ 4 });
    auto* controller = factory->createDocumentControllerWithDocument (instance, { "doc" });
    ASSERT_NE (controller, nullptr);
    EXPECT_NE (controller->getSpecialisation<hlc::AraDocumentController>(), nullptr);
    EXPECT_EQ (controller->getDocument().getName(), "doc");
    // Only the dynamic type is checked; the renderer is owned by the returned pointer and is
    // destroyed at the end of this statement.
    EXPECT_NE (dynamic_cast<hlc::AraOriginalRenderer*> (controller->createPlaybackRenderer().get()), nullptr);
    factory->destroyDocumentController (controller);
}

TEST (AraDocumentController, EditCyclesHoldTheEditLockForWriting)
{
    SimulatedAraHost host;
    auto& controller = host.documentController();
    auto& lock = host.araController().editLock;

    // A read attempt from this thread, which holds the write lock while editing, would not show
    // whether other threads are shut out, so the probe runs on a thread of its own and releases
    // any read lock it gets at once.
    const auto readableFromAnotherThread = [&lock]
    {
        bool readable = false;
        std::thread other ([&] {
            if ((readable = lock.tryEnterRead()))
                lock.exitRead();
        });
        other.join();
        return readable;
    };

    EXPECT_TRUE (readableFromAnotherThread());
    // Between beginEditing and endEditing the write lock is held, so other threads cannot read;
    // endEditing must give it back, or the last probe fails.
    controller.beginEditing();
    EXPECT_TRUE (controller.isHostEditingDocument());
    EXPECT_FALSE (readableFromAnotherThread());
    controller.endEditing();
    EXPECT_TRUE (readableFromAnotherThread());
}

TEST (AraDocumentController, ArchivesNothing)
{
    SimulatedAraHost host;
    juce::MemoryOutputStream stored;
    // Storing writes zero bytes yet reports success; restoring also reports success without
    // reading anything, so the stream stays at position 0 although eight bytes were offered.
    EXPECT_TRUE (host.documentController().storeObjectsToArchive (stored));
    EXPECT_EQ (stored.getDataSize(), 0u);

    juce::MemoryInputStream archive ("anything", 8, false);
    EXPECT_TRUE (host.documentController().restoreObjectsFromArchive (archive));
    EXPECT_EQ (archive.getPosition(), 0);
}

//==============================================================================
TEST (AraAudioSourceReader, ReadsTheHostsSamplesAndClearsBeyondTheEnd)
{
    SimulatedAraHost host;
    // Two channels of 1000 seeded noise samples at 48 kHz; the reader's format fields must match
    // the properties the host gave the source.
    const auto audio = makeNoise (2, 1000, 1);
    auto* source = host.addSource (audio, 48000.0);
    hlc::ara::AudioSourceReader reader (*source);

    EXPECT_EQ (reader.sampleRate, 48000.0);
    EXPECT_EQ (reader.numChannels, 2u);
    EXPECT_EQ (reader.lengthInSamples, 1000);

    juce::AudioBuffer<float> buffer (2, 100);
    // Reads 100 samples from position 950 of a 1000-sample source: source samples 950 to 999 fill
    // buffer positions 0 to 49, and positions 50 to 99, past the end, must come back as zeros
    // while the read still succeeds.
    ASSERT_TRUE (reader.read (&buffer, 0, 100, 950, true, true));

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (buffer.getSample (1, i), i < 50 ? audio.getSample (1, 950 + i) : 0.0f);
}

// Sample access off makes reads fail but keeps the reader; a change of the source's samples or properties,
// or its destruction, ends the reader for good.
TEST (AraAudioSourceReader, ValidityFollowsTheSource)
{
    SimulatedAraHost host;
    juce::AudioBuffer<float> buffer (2, 64);

    {
        auto* source = host.addSource (makeNoise (2, 1000, 1), 48000.0);
        hlc::ara::AudioSourceReader reader (*source);
        host.setSampleAccess (source, false);
        EXPECT_FALSE (reader.read (&buffer, 0, 64, 0, true, true));
        EXPECT_TRUE (reader.isValid());
        host.setSampleAccess (source, true);
        EXPECT_TRUE (reader.read (&buffer, 0, 64, 0, true, true));
    }

    // Each change gets a fresh source and reader; std::function gives the three lambdas one
    // element type for the array.
    const std::function<void (hlc::ara::AudioSource*)> changes[] = {
        [&] (auto* s) { host.replaceSamples (s, makeNoise (2, 1000, 2)); },
        [&] (auto* s) { host.changeSampleCount (s, 900); },
        [&] (auto* s) { host.destroySource (s); },
    };

    for (const auto& change : changes)
    {
        auto* source = host.addSource (makeNoise (2, 1000, 1), 48000.0);
        hlc::ara::AudioSourceReader reader (*source);
        ASSERT_TRUE (reader.isValid());
        // After the change the same reader reports invalid and fails reads; after destroySource
        // the reader outlives its source until the end of this iteration.
        change (source);
        EXPECT_FALSE (reader.isValid());
        EXPECT_FALSE (reader.read (&buffer, 0, 64, 0, true, true));
    }
}

TEST (AraPlaybackRegion, SampleRangesAtTheHostRate)
{
    SimulatedAraHost host;
    auto* source = host.addSource (makeNoise (1, 96000, 1), 96000.0);
    // Source at 96 kHz, host at 48 kHz: playback start 4800 host samples and modification start
    // 9600 source samples are both 0.1 s, and 48000 source samples are 0.5 s.
    auto* region = host.addRegion (source, 48000.0, 4800, 9600, 48000); // half a second of audio from 0.1 s on

    // Modification bounds are in source samples: 9600 to 9600 + 48000 = 57600.
    EXPECT_EQ (region->getStartInAudioModificationSamples(), 9600);
    EXPECT_EQ (region->getEndInAudioModificationSamples(), 57600);
    // The playback range is in host samples: it starts at 4800 and lasts 0.5 s × 48000 = 24000
    // samples, so it ends at 28800.
    EXPECT_EQ (region->getSampleRange (48000.0, hlc::ara::PlaybackRegion::IncludeHeadAndTail::no),
               juce::Range<juce::int64> (4800, 28800));
}
