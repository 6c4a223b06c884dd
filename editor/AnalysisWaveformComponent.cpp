/*
 * Decodes an audio file on a background thread into per-column loudness and four frequency-band
 * shares, then paints them as a bar waveform. A coloured copy of the bars is revealed up to an
 * engine progress value, and a glow sweeps across while the engine is busy. loadFile and clear
 * stop any running analysis, then reset the file, waveform and status under the lock; loadFile
 * then starts the thread. run publishes its result under the same lock and posts a repaint through
 * the shared guard. A 24 Hz timer advances the busy sweep and counts down the repaints that follow
 * completion.
 */
#include "editor/AnalysisWaveformComponent.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hlc
{

namespace
{
// A 2048-sample transform (2^11). Because the size is a power of two, ringMask works as a modulo
// for ring indices.
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int ringMask = fftSize - 1;
constexpr int readBlockSize = 8192;
// Roughly one column per 1100 samples, limited to 700..1600 columns.
constexpr int samplesPerColumn = 1100;
constexpr int minColumns = 700;
constexpr int maxColumns = 1600;
// Number of timer ticks that keep repainting after completion; at the 24 Hz timer this is two
// seconds.
constexpr int completionRepaintTicks = 48;

// JUCE's own rounding sends halves to the even neighbour; halves go away from zero here.
int roundHalfAway (double value)
{
    return (int) std::lround (value);
}

juce::Colour rgba (int r, int g, int b, int a)
{
    return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b, (juce::uint8) a);
}

juce::Colour rgb (int r, int g, int b)
{
    return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
}

// Neighbouring bands cross-fade linearly, so the four weights add up to 1 at every frequency above 5 Hz.
float lowWeight (float f)
{
    // At 250 Hz, low gives 1 - 25/50 = 0.5 and mid gives 25/50 = 0.5, so the two weights add up to
    // 1.
    if (f <= 5.0f || f >= 275.0f)
        return 0.0f;
    if (f <= 225.0f)
        return 1.0f;
    return 1.0f - (f - 225.0f) / 50.0f;
}

// Rises from 225 to 275 Hz, stays at 1 up to 1775 Hz, then falls to 0 over the 250 Hz up to 2025
// Hz.
float midWeight (float f)
{
    if (f <= 225.0f || f >= 2025.0f)
        return 0.0f;
    if (f >= 275.0f && f <= 1775.0f)
        return 1.0f;
    if (f < 275.0f)
        return (f - 225.0f) / 50.0f;
    return 1.0f - (f - 1775.0f) / 250.0f;
}

// Rises from 1775 to 2025 Hz, stays at 1 up to 4800 Hz, then falls over 600 Hz. At 5100 Hz, high
// is 0.5 and air is 0.5.
float highWeight (float f)
{
    if (f <= 1775.0f || f >= 5400.0f)
        return 0.0f;
    if (f >= 2025.0f && f <= 4800.0f)
        return 1.0f;
    if (f < 2025.0f)
        return (f - 1775.0f) / 250.0f;
    return 1.0f - (f - 4800.0f) / 600.0f;
}

float airWeight (float f)
{
    if (f < 4800.0f)
        return 0.0f;
    if (f >= 5400.0f)
        return 1.0f;
    return juce::jlimit (0.0f, 1.0f, (f - 4800.0f) / 600.0f);
}

const juce::String analysingText { "Building RGB frequency waveform..." };
const juce::String clearedText { "Drop a WAV, MP3, FLAC or AIFF file here" };
const juce::String unavailablePrefix { "Waveform unavailable: " };
} // namespace

// postRepaint's callbacks hold copies of this shared guard instead of `this`, and repaint only if
// guard->component still yields the component.
AnalysisWaveformComponent::AnalysisWaveformComponent()
    : juce::Thread ("HLC source waveform analysis"),
      repaintGuard (std::make_shared<const RepaintGuard> (RepaintGuard { this }))
{
    formatManager.registerBasicFormats();
    setOpaque (false);
    // The timer drives the busy sweep and the repaint countdown after completion.
    startTimerHz (24);
}

// The timer stops first so no tick runs during teardown. The analysis thread is then joined before
// the members it uses are destroyed.
AnalysisWaveformComponent::~AnalysisWaveformComponent()
{
    stopTimer();
    stopAnalysis();
}

void AnalysisWaveformComponent::stopAnalysis()
{
    // Never with a time-out: JUCE kills a thread whose time-out runs out, which could leave the decoder's
    // locks held. The analysis looks at the exit request at least once per read block, so this is short.
    stopThread (-1);
}

// Can be called from the analysis thread. The repaint happens later on the message thread and only
// if the component still exists.
void AnalysisWaveformComponent::postRepaint() const
{
    juce::MessageManager::callAsync ([guard = repaintGuard]
    {
        if (auto* component = guard->component.getComponent())
            component->repaint();
    });
}

void AnalysisWaveformComponent::loadFile (const juce::File& file)
{
    // The running analysis is stopped before the members are reset, so an older run cannot publish
    // over the new request.
    stopAnalysis();

    {
        const juce::ScopedLock sl (lock);
        requestedFile = file;
        loadedFile = juce::File();
        waveform = WaveformData();
        statusText = analysingText;
    }

    // Progress returns to 0 so the coloured copy is hidden until the engine reports again.
    analysing = true;
    engineProgress = 0.0f;
    completionRepaints = 0;

    repaint();
    // The thread reads requestedFile under the lock when it starts, which is why the file is set
    // before this call.
    startThread (juce::Thread::Priority::low);
}

void AnalysisWaveformComponent::clear()
{
    // Works like loadFile but starts no thread, and the status falls back to the drop prompt.
    stopAnalysis();

    {
        const juce::ScopedLock sl (lock);
        requestedFile = juce::File();
        loadedFile = juce::File();
        waveform = WaveformData();
        statusText = clearedText;
    }

    analysing = false;
    engineProgress = 0.0f;
    completionRepaints = 0;
    repaint();
}

juce::File AnalysisWaveformComponent::getLoadedFile() const
{
    const juce::ScopedLock sl (lock);
    return loadedFile;
}

// Copies the request under the lock, then decodes outside it, so paint never waits on the decoder.
void AnalysisWaveformComponent::run()
{
    juce::File file;
    {
        const juce::ScopedLock sl (lock);
        file = requestedFile;
    }

    WaveformData result;
    juce::String error;
    const bool ok = analyseFile (file, result, error);

    // Whoever stopped the thread has already reset the members.
    if (threadShouldExit())
        return;

    {
        const juce::ScopedLock sl (lock);

        if (ok)
        {
            waveform = std::move (result);
            loadedFile = file;
            statusText = file.getFileName();
        }
        else
        {
            waveform = WaveformData();
            loadedFile = juce::File();
            statusText = unavailablePrefix + error;
        }
    }

    // analysing is cleared only after the result is published. The repaint is posted because this
    // runs on the analysis thread.
    analysing = false;
    postRepaint();
}

// Reads the file once in blocks and folds stereo to mono. The latest 2048 samples are kept in a
// ring, and that ring is analysed each time a column's position is reached. The result is then
// normalised and smoothed. Returns false with text in `error` when the file cannot be opened, a
// read fails, or the thread is asked to exit.
bool AnalysisWaveformComponent::analyseFile (const juce::File& file, WaveformData& out, juce::String& error)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "unsupported or unreadable audio file";
        return false;
    }

    // Only the first two channels are used; a file with more channels is analysed as its first
    // two.
    const int numChannels = reader->numChannels >= 2 ? 2 : 1;
    const double readerRate = reader->sampleRate;
    // The rate is stored as an integer of at least 8000. For example, 44100.0 stays 44100 and 0
    // becomes 8000.
    out.sampleRate = std::max (8000, roundHalfAway (juce::jlimit (0.0, 1.0e9, readerRate)));
    out.numChannels = numChannels;
    // Dividing by at least 1 keeps a zero rate from dividing by zero.
    out.durationSeconds = (double) reader->lengthInSamples / std::max (readerRate, 1.0);

    // Treating the length as at least 1 gives an empty file its 700 columns too.
    const juce::int64 length = std::max<juce::int64> (reader->lengthInSamples, 1);
    // For example, 3 minutes at 44.1 kHz is 7,938,000 samples / 1100 = 7216 columns, limited to
    // 1600. A 10-second file gives 400, raised to 700.
    const int columns = (int) juce::jlimit<juce::int64> (minColumns, maxColumns, length / samplesPerColumn);

    for (auto* values : { &out.amplitude, &out.low, &out.mid, &out.high, &out.air })
        values->assign ((size_t) columns, 0.0f);

    // Each column is measured at the centre sample of its share of the file.
    std::vector<juce::int64> positions ((size_t) columns);
    // A position is the number of samples read when the column is due. With 1600 columns over
    // 7,938,000 samples, column 0 is due at llround(2480.625) = 2481. When the file is shorter
    // than the column count, several columns share a position.
    for (int i = 0; i < columns; ++i)
        positions[(size_t) i] = juce::jlimit<juce::int64> (
            1, length, std::llround ((i + 0.5) * (double) length / (double) columns));

    // The ring holds the most recent mono samples: writeIndex is the next slot, and filled counts
    // valid samples up to fftSize.
    std::vector<float> ring ((size_t) fftSize, 0.0f);
    int writeIndex = 0;
    int filled = 0;
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    juce::AudioBuffer<float> block (numChannels, readBlockSize);

    const auto store = [&out] (int column, const ColumnValues& v)
    {
        const auto c = (size_t) column;
        out.amplitude[c] = v.amplitude;
        out.low[c] = v.low;
        out.mid[c] = v.mid;
        out.high[c] = v.high;
        out.air[c] = v.air;
    };

    juce::int64 position = 0;
    int nextColumn = 0;

    while (! threadShouldExit())
    {
        const int n = (int) std::min<juce::int64> (length - position, readBlockSize);
        // The block is cleared so any samples the reader leaves untouched count as silence.
        block.clear();

        // The last two arguments always take the reader's left channel, and its right one only for
        // a stereo buffer.
        if (! reader->read (&block, 0, n, position, true, numChannels == 2))
        {
            error = "audio decoder stopped while reading source";
            return false;
        }

        const float* left = block.getReadPointer (0);
        const float* right = numChannels == 2 ? block.getReadPointer (1) : nullptr;

        // The samples go into the ring in runs that end where the next column is due (or where the ring
        // wraps), which measures every column at exactly the same sample as going one sample at a time.
        for (int k = 0; k < n;)
        {
            // untilColumn is the number of samples left until the next column is due. Once every
            // column is done, only the block and the ring's end limit the run. For example, at
            // position 2000 with column 0 due at 2481 and writeIndex 2000, the run is min(n - k,
            // 481, 48) = 48, which reaches the ring's end first.
            const juce::int64 untilColumn = nextColumn < columns ? positions[(size_t) nextColumn] - position : n;
            const int run = (int) std::min<juce::int64> ({ (juce::int64) (n - k), std::max<juce::int64> (untilColumn, 1),
                                                           (juce::int64) (fftSize - writeIndex) });
            float* destination = ring.data() + writeIndex;

            if (right != nullptr)
            {
                juce::FloatVectorOperations::add (destination, left + k, right + k, run);
                juce::FloatVectorOperations::multiply (destination, 0.5f, run); // the average of the two
            }
            else
            {
                juce::FloatVectorOperations::copy (destination, left + k, run);
            }

            // The mask wraps the index to 0 at the ring's end.
            writeIndex = (writeIndex + run) & ringMask;
            filled = std::min (filled + run, fftSize);
            position += run;
            k += run;

            // The loop stores every column due at or before this position. For example, a
            // one-sample file has all 700 positions clamped to 1, so all of them are measured
            // after that one sample.
            while (nextColumn < columns && position >= positions[(size_t) nextColumn])
            {
                store (nextColumn, analyseWindow (ring, writeIndex, filled, out.sampleRate, fft, window));
                ++nextColumn;
            }
        }

        if (position >= length)
            break;
    }

    // Any column still unmeasured is measured on the ring as it stands; the loop stops as soon as
    // an exit is requested.
    for (; nextColumn < columns && ! threadShouldExit(); ++nextColumn)
        store (nextColumn, analyseWindow (ring, writeIndex, filled, out.sampleRate, fft, window));

    if (threadShouldExit())
    {
        error = "cancelled";
        return false;
    }

    // Amplitude is normalised before smoothing, and the bands become per-column shares before
    // smoothing. Amplitude follows its input more closely (0.78 per step) than the band shares do
    // (0.58).
    normaliseAmplitude (out.amplitude);
    normaliseBands (out);
    smooth (out.amplitude, 0.78f);
    for (auto* values : { &out.low, &out.mid, &out.high, &out.air })
        smooth (*values, 0.58f);

    error.clear();
    return true;
}

// Takes the last `filled` ring samples ending at writeIndex and removes their mean. Their RMS
// becomes the amplitude. The samples are then windowed and transformed, and the weighted power of
// each bin is summed per band. Each band value is the square root of its sum.
AnalysisWaveformComponent::ColumnValues AnalysisWaveformComponent::analyseWindow (
    const std::vector<float>& ring, int writeIndex, int filled, int sampleRate, juce::dsp::FFT& fft,
    juce::dsp::WindowingFunction<float>& window)
{
    // If the sizes do not match, release builds return a default ColumnValues instead of reading
    // out of range.
    jassert (ring.size() == (size_t) fftSize && fft.getSize() == fftSize);

    if (ring.size() != (size_t) fftSize || fft.getSize() != fftSize)
        return {};

    // The frequency-only transform works in place on twice the transform's size.
    std::array<float, 2 * fftSize> buffer {};
    double sumOfSquares = 0.0;
    int divisor = 1;
    const int count = std::min (filled, fftSize);

    if (count >= 1)
    {
        // Index of the oldest of the `count` samples; the double modulo keeps it non-negative. For
        // example, writeIndex 100 with count 2048 gives start 100, and writeIndex 300 with count
        // 300 gives 0.
        const int start = ((writeIndex - count) % fftSize + fftSize) % fftSize;

        // The mean is removed so a constant offset neither raises the amplitude nor spreads into
        // the low bins through the window.
        double mean = 0.0;
        for (int k = 0; k < count; ++k)
            mean += ring[(size_t) ((start + k) & ringMask)];
        mean /= count;

        // A window shorter than the transform ends at its last index and is preceded by zeros.
        for (int k = 0; k < count; ++k)
        {
            const auto value = (float) (ring[(size_t) ((start + k) & ringMask)] - mean);
            buffer[(size_t) (fftSize - count + k)] = value;
            sumOfSquares += (double) value * (double) value;
        }

        // divisor stays 1 when there are no samples, so the amplitude is 0 and not NaN.
        divisor = count;
    }

    ColumnValues result;
    result.amplitude = (float) std::sqrt (sumOfSquares / divisor);

    // The whole 2048-point Hann curve is applied, so a shorter window at the end of the buffer
    // lies under the curve's falling side.
    window.multiplyWithWindowingTable (buffer.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

    const float rate = (float) sampleRate;
    const float nyquist = rate / 2.0f;
    double low = 0.0, mid = 0.0, high = 0.0, air = 0.0;

    // Bin i is i * rate / 2048 Hz, e.g. 21.5 Hz steps at 44.1 kHz, and bin 0 (the mean) is
    // skipped. At 8000 Hz, bin 1 is 3.9 Hz, which the 5 Hz check excludes.
    for (int i = 1; i <= fftSize / 2; ++i)
    {
        const float f = rate * (float) i * (1.0f / (float) fftSize);

        if (f < 5.0f || f > nyquist)
            continue;

        const double power = (double) buffer[(size_t) i] * (double) buffer[(size_t) i];
        low += power * lowWeight (f);
        mid += power * midWeight (f);
        high += power * highWeight (f);
        air += power * airWeight (f);
    }

    result.low = (float) std::sqrt (std::max (low, 0.0));
    result.mid = (float) std::sqrt (std::max (mid, 0.0));
    result.high = (float) std::sqrt (std::max (high, 0.0));
    result.air = (float) std::sqrt (std::max (air, 0.0));
    return result;
}

// Each value is divided by the 99.2nd percentile, raised to 0.82 to lift quieter columns, and
// clamped to 0..1. For example, a quarter of the reference becomes about 0.32, and anything above
// the reference becomes 1.
void AnalysisWaveformComponent::normaliseAmplitude (std::vector<float>& values)
{
    if (values.empty())
        return;

    // A few loud peaks must not squash the rest of the song, so the reference sits just below the top.
    const float reference = std::max (percentile (values, 0.992), 1.0e-6f);

    for (auto& v : values)
        v = juce::jlimit (0.0f, 1.0f, std::pow (std::max (v / reference, 0.0f), 0.82f));
}

// Turns each column's four band levels into shares of their sum; for example, 3, 1, 0, 0 becomes
// 0.75, 0.25, 0, 0. A sum near zero gives all zeros, which spectralColour draws as grey. Only the
// length of the shortest vector is processed.
void AnalysisWaveformComponent::normaliseBands (WaveformData& data)
{
    const size_t n = std::min ({ data.low.size(), data.mid.size(), data.high.size(), data.air.size() });

    for (size_t i = 0; i < n; ++i)
    {
        const double sum = (double) std::max (data.low[i], 0.0f) + std::max (data.mid[i], 0.0f)
                         + std::max (data.high[i], 0.0f) + std::max (data.air[i], 0.0f);

        if (sum > 1.0e-12)
        {
            data.low[i] = (float) (data.low[i] / sum);
            data.mid[i] = (float) (data.mid[i] / sum);
            data.high[i] = (float) (data.high[i] / sum);
            data.air[i] = (float) (data.air[i] / sum);
        }
        else
        {
            data.low[i] = data.mid[i] = data.high[i] = data.air[i] = 0.0f;
        }
    }
}

// The forward pass is a one-pole filter that moves `amount` of the way to each new value. For
// example, with 0.5 from 0 toward a run of 1s it gives 0.5, then 0.75. Fewer than two values are
// left as they are.
void AnalysisWaveformComponent::smooth (std::vector<float>& values, float amount)
{
    const size_t n = values.size();

    if (n < 2)
        return;

    float s = values[0];
    for (size_t i = 1; i < n; ++i)
    {
        s += (values[i] - s) * amount;
        values[i] = s;
    }

    // The backward pass is only partly mixed in, so the forward pass's lag is halved without a mirror image.
    s = values[n - 1];
    for (size_t i = n - 1; i-- > 0;)
    {
        s += (values[i] - s) * amount;
        // Each value keeps 70% of its forward-smoothed level and takes 30% from the backward pass.
        values[i] = 0.7f * values[i] + 0.3f * s;
    }
}

// Sorts a copy, so the caller's order is untouched. The index is fraction * (n - 1) rounded; for
// example, 1600 values at 0.992 pick sorted index 1586. An empty input returns 1.
float AnalysisWaveformComponent::percentile (std::vector<float> values, double fraction)
{
    if (values.empty())
        return 1.0f;

    std::sort (values.begin(), values.end());
    const auto last = (long) values.size() - 1;
    const auto index = juce::jlimit (0L, last, std::lround (fraction * (double) last));
    return values[(size_t) index];
}

//==============================================================================
void AnalysisWaveformComponent::setEngineProgress (float progress)
{
    const float clamped = juce::jlimit (0.0f, 1.0f, progress);
    // Only a change larger than 0.0001 triggers a repaint.
    const float previous = engineProgress.exchange (clamped);

    if (std::abs (clamped - previous) > 0.0001f)
        repaint();
}

void AnalysisWaveformComponent::setEngineBusy (bool busy)
{
    const bool previous = engineBusy.exchange (busy);

    // Going busy cancels any remaining completion repaints.
    if (busy)
        completionRepaints = 0;

    if (previous != busy)
        repaint();
}

void AnalysisWaveformComponent::setEngineCompleted()
{
    const float previousProgress = engineProgress.exchange (1.0f);
    const bool previousBusy = engineBusy.exchange (false);

    // A call when progress is already full and the engine idle returns early, so repeated calls do
    // not restart the countdown.
    if (previousProgress >= 0.999f && ! previousBusy)
        return;

    completionRepaints = completionRepaintTicks;

    // Repaints directly on the message thread; from any other thread the repaint is posted.
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
    else
        postRepaint();
}

void AnalysisWaveformComponent::timerCallback()
{
    const bool busy = engineBusy;

    if (busy)
    {
        // The sweep advances 0.01 per busy tick, so one pass takes 100 ticks, about 4.2 s at 24
        // Hz.
        busySweepPhase += 0.01f;
        if (busySweepPhase >= 1.0f)
            busySweepPhase -= 1.0f;
    }

    int remaining = completionRepaints.load();

    if (remaining > 0)
    {
        // Decrements without going below zero, even if another thread changes the counter
        // meanwhile; a failed exchange reloads `remaining`.
        while (remaining > 0 && ! completionRepaints.compare_exchange_weak (remaining, remaining - 1))
        {
        }

        repaint();
    }
    else if (busy)
    {
        repaint();
    }
}

void AnalysisWaveformComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setGradientFill (juce::ColourGradient (rgb (5, 9, 15), x, y, rgb (11, 18, 29), x + w, y + h, false));
    g.fillRoundedRectangle (bounds, 11.0f);

    g.setColour (rgb (45, 61, 84));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 11.0f, 1.0f);

    const float px = x + 12.0f, py = y + 11.0f;
    const float pw = std::max (w - 24.0f, 0.0f), ph = std::max (h - 22.0f, 0.0f);
    const float bottom = py + ph;
    const float cy = py + ph * 0.5f;
    const juce::Rectangle<float> plot (px, py, pw, ph);

    // 23 lines divide the width into 24 parts, and every fourth line is stronger.
    for (int i = 1; i <= 23; ++i)
    {
        g.setColour (i % 4 == 0 ? rgba (102, 116, 137, 54) : rgba (75, 88, 107, 24));
        g.drawVerticalLine (roundHalfAway (px + pw * (float) i / 24.0f), py, bottom);
    }

    // The waveform and status are copied under the lock, so drawing does not hold it.
    WaveformData data;
    juce::String status;
    {
        const juce::ScopedLock sl (lock);
        data = waveform;
        status = statusText;
    }

    if (data.amplitude.empty())
    {
        g.setColour (rgba (112, 126, 148, 82));

        // With no data, a decorative shape from two sines is drawn every 4 px, and the text is
        // centred on it.
        for (int k = 0; k < (int) pw; k += 4)
        {
            const auto kd = (double) k;
            const auto shape = std::abs (std::sin (0.08 * kd) * 0.09 + 0.14 + std::sin (0.027 * kd + 1.7) * 0.05);
            const auto half = (float) std::max (shape * ph * 0.28, 1.5);
            const float lineX = px + (float) k + 0.5f;
            g.drawLine (lineX, cy - 1.1f, lineX, cy - half, 0.9f);
            g.drawLine (lineX, cy + 1.1f, lineX, cy + half, 0.9f);
        }

        g.setColour (rgb (157, 170, 192));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (analysing ? juce::String ("Building source waveform...") : status,
                          plot.toNearestInt(), juce::Justification::centred, 2);
        return;
    }

    // The grey bars are drawn in full first. The coloured copy then covers them up to the progress
    // fraction.
    drawWaveform (g, plot, data, false, 1.0f);

    const float p = juce::jlimit (0.0f, 1.0f, engineProgress.load());

    if (p > 0.0001f)
        drawWaveform (g, plot, data, true, p);

    if (engineBusy)
    {
        const float head = px + pw * p;
        const float band = std::max (pw * 0.16f, 30.0f);
        const float phase = busySweepPhase - std::floor (busySweepPhase);
        // The glow's centre sweeps from the plot's left edge to the progress head. The distance is
        // at least 1 px, so at zero progress the glow stays at the left edge.
        const float centre = px + phase * std::max (head - px, 1.0f);

        juce::ColourGradient glow (juce::Colours::transparentBlack, centre - band, cy,
                                   juce::Colours::transparentBlack, centre + band, cy, false);
        glow.addColour (0.5, rgba (192, 132, 252, 72));

        const float left = std::max (centre - band, px);
        const float right = std::min (px + pw, centre + band);

        if (right - left >= 0.0f && ph >= 0.0f)
        {
            g.setGradientFill (glow);
            g.fillRect (juce::Rectangle<float> (left, py, right - left, ph));
        }

        // The head line is drawn only while progress is strictly between start and end.
        if (p > 0.005f && p < 0.999f)
        {
            g.setColour (rgba (192, 132, 252, 80));
            g.drawLine (head, py, head, bottom, 4.0f);
            g.setColour (rgb (255, 239, 224));
            g.drawLine (head, py, head, bottom, 1.1f);
        }
    }
}

void AnalysisWaveformComponent::drawWaveform (juce::Graphics& g, juce::Rectangle<float> area, const WaveformData& data,
                                              bool colourful, float reveal)
{
    if (data.amplitude.empty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The clip keeps only the left `reveal` fraction of the area. The saved state restores the
    // clip afterwards, so later drawing is not cut off.
    if (reveal < 0.999f)
    {
        const float shown = juce::jlimit (0.0f, 1.0f, reveal);
        g.reduceClipRegion (juce::Rectangle<int> (roundHalfAway (x), roundHalfAway (y),
                                                  roundHalfAway (std::max (w * shown, 0.0f)), roundHalfAway (h)));
    }

    // The bar count follows the width, not the number of columns.
    const int bars = juce::jlimit (48, 1500, (int) std::floor ((double) w / 1.3));
    const float cy = y + h * 0.5f;
    const float maxHalf = h * 0.475f;
    const float gap = juce::jlimit (1.05f, 1.75f, h * 0.0065f);
    const float minHalf = gap + 0.45f;
    const auto columns = data.amplitude.size();

    const auto bandValue = [] (const std::vector<float>& values, size_t index)
    {
        return index < values.size() ? values[index] : 0.0f;
    };

    for (int i = 0; i < bars; ++i)
    {
        const auto index = (size_t) juce::jlimit<double> (
            0.0, (double) columns - 1.0, std::floor ((double) i * (double) columns / (double) bars));
        const float a = data.amplitude[index];

        // Columns at or below 0.004 draw no bar.
        if (a <= 0.004f)
            continue;

        // Quiet bars are raised to minHalf, so they still reach beyond the centre gap.
        const float half = maxHalf * a < minHalf ? minHalf : std::min (maxHalf, maxHalf * a);

        juce::Colour colour = rgb (82, 96, 118);
        float glowAlpha = 0.14f, coreAlpha = 0.52f;

        if (colourful)
        {
            colour = spectralColour (bandValue (data.low, index), bandValue (data.mid, index),
                                     bandValue (data.high, index), bandValue (data.air, index), a);
            glowAlpha = 0.2f;
            coreAlpha = 0.96f;
        }

        // The first bar sits at the left edge and the last at the right edge. There are at least
        // 48 bars, so bars - 1 is never zero.
        const float bx = x + ((float) i / (float) (bars - 1)) * w;

        g.setColour (colour.withAlpha (glowAlpha));
        g.drawLine (bx, cy - gap, bx, cy - half, 2.0f);
        g.drawLine (bx, cy + gap, bx, cy + half, 2.0f);

        g.setColour (colour.withAlpha (coreAlpha));
        g.drawLine (bx, cy - gap, bx, cy - half, 0.85f);
        g.drawLine (bx, cy + gap, bx, cy + half, 0.85f);
    }

    // A dark line is drawn along the centre gap.
    g.setColour (rgba (3, 7, 12, 222));
    g.drawHorizontalLine ((int) std::floor (cy), x, x + w);
}

// Low maps to red, mid to green, and high plus air to blue.
juce::Colour AnalysisWaveformComponent::spectralColour (float low, float mid, float high, float air, float amplitude)
{
    const float r = juce::jlimit (0.0f, 1.0f, low);
    const float g = juce::jlimit (0.0f, 1.0f, mid);
    const float b = juce::jlimit (0.0f, 1.0f, high + air);
    const float strongest = std::max ({ r, g, b });

    // When every channel is zero, a fixed grey is used.
    if (strongest <= 1.0e-8f)
        return rgb (72, 86, 108);

    // The strongest channel runs from 164 for a quiet bar to 254 for a full one; the others keep their ratio.
    const float scale = (amplitude * 90.0f + 164.0f) / strongest;
    const auto channel = [scale] (float value) { return juce::jlimit (0, 255, roundHalfAway (value * scale)); };
    return rgb (channel (r), channel (g), channel (b));
}

} // namespace hlc
