#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace hlc::test
{

// Runs the message loop of the test's main thread (the JUCE message thread) for the given time.
void pumpMessages (int milliseconds);

// Pumps messages until the condition holds or the time-out passes; returns the condition's last value.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/*  How long a test waits for a program that runs in a session of its own (the manager's privileged runner
    and its script). Linux schedules every session as a group of its own, and a new group whose program
    mostly sleeps can wait a minute and more for a processor while other sessions keep the cores busy (seen
    on two cores with two busy loops: a waiting script took 61 s to notice its release file). Such a wait
    says nothing about our code; on an idle machine these programs end within milliseconds.
*/
constexpr int ownSessionTimeoutMs = 180000;

// A folder that is deleted with everything in it when the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const juce::File& get() const noexcept { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Writes a WAV file from a buffer; returns false when the file could not be written.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 24);

// A buffer of `channels` x `samples` holding a sine at `frequency` and `level`.
juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float level);

// Counts the heap calls (allocations, reallocations and releases) made on the calling thread while it exists:
// operator new and delete always, and malloc, calloc, realloc, free and the aligned variants in builds where
// seesCAllocations() is true (the plain build; the sanitisers keep their own allocator).
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    long long count() const noexcept;
    static bool seesCAllocations() noexcept;

private:
    long long startCount;
    bool wasCounting;
};

// While it exists, every thread start of the process fails as if the system had no room for another thread.
// Only where isAvailable() is true (the plain build).
class ScopedThreadStartFailure
{
public:
    ScopedThreadStartFailure();
    ~ScopedThreadStartFailure();
    static bool isAvailable() noexcept;

    JUCE_DECLARE_NON_COPYABLE (ScopedThreadStartFailure)
};

} // namespace hlc::test
