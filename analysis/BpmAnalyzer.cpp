#include "analysis/BpmAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace hlc
{

namespace
{
constexpr double minimumBpm = 55.0;
constexpr double maximumBpm = 220.0;

// Rounds halves away from zero (juce::roundToInt would round them to even).
juce::int64 roundHalfAway (double value)
{
    return (juce::int64) std::llround (value);
}

// Mild preference for the tempi songs usually have, so that an octave that scores equally well elsewhere
// loses against one in the common range.
double tempoPrior (double bpm)
{
    if (bpm >= 78.0 && bpm <= 178.0)
        return 1.025;
    if (bpm >= 72.0 && bpm <= 185.0)
        return 1.0;
    if (bpm >= 62.0 && bpm <= 205.0)
        return 0.975;
    return 0.94;
}

// Accented frames of the normalised onset envelope, at least 0.2 s apart, strongest first, returned in
// ascending order.
std::vector<int> findRhythmicPeaks (const std::vector<double>& envelope, double frameRate)
{
    const auto n = (int) envelope.size();

    if (n < 4)
        return {};

    double mean = 0.0;
    for (auto value : envelope)
        mean += value;
    mean /= n;

    double variance = 0.0;
    for (auto value : envelope)
        variance += (value - mean) * (value - mean);
    variance /= n;

    const double threshold = std::max (mean + 0.45 * std::sqrt (variance), 0.08);

    std::vector<int> candidates;
    for (int k = 1; k <= n - 2; ++k)
        if (envelope[(size_t) k] >= envelope[(size_t) k - 1] && envelope[(size_t) k] > envelope[(size_t) k + 1]
            && envelope[(size_t) k] >= threshold)
            candidates.push_back (k);

    // Equal values keep their frame order, so the earlier of two equal, close candidates survives.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [&envelope] (int a, int b) { return envelope[(size_t) a] > envelope[(size_t) b]; });

    const auto spacing = (int) std::max (roundHalfAway (0.2 * frameRate), (juce::int64) 2);
    std::set<int> accepted;

    for (auto candidate : candidates)
    {
        auto next = accepted.lower_bound (candidate);

        if (next != accepted.end() && *next - candidate < spacing)
            continue;
        if (next != accepted.begin() && candidate - *std::prev (next) < spacing)
            continue;

        accepted.insert (candidate);
    }

    return { accepted.begin(), accepted.end() };
}

double autocorrelation (const std::vector<double>& d, int lag)
{
    const auto n = (int) d.size();

    if (lag + 8 >= n)
        return 0.0;

    double cross = 0.0, laggedEnergy = 0.0, energy = 0.0;

    for (int i = 0; i < n - lag; ++i)
    {
        const auto a = d[(size_t) (i + lag)];
        const auto b = d[(size_t) i];
        cross += a * b;
        laggedEnergy += a * a;
        energy += b * b;
    }

    const double norm = std::sqrt (laggedEnergy * energy);
    return norm <= 1e-12 ? 0.0 : cross / norm;
}

// How well a beat grid of the lag, at its best phase, explains the peaks (precision) and finds a peak on
// each of its beats (recall).
double gridFit (const std::vector<double>& d, const std::vector<int>& peaks, double totalPeakWeight, int lag)
{
    const auto n = (int) d.size();

    if (peaks.size() < 4 || totalPeakWeight <= 1e-9)
        return 0.0;

    const auto tolerance = (int) std::max (roundHalfAway (0.12 * lag), (juce::int64) 1);
    double best = 0.0;

    for (int phase = 0; phase < lag; ++phase)
    {
        double onGridWeight = 0.0;

        for (auto p : peaks)
        {
            const int r = ((p - phase) % lag + lag) % lag;
            if (std::min (r, lag - r) <= tolerance)
                onGridWeight += d[(size_t) p];
        }

        const double precision = onGridWeight / totalPeakWeight;

        double recall = 0.0;
        if (phase < n)
        {
            int gridPoints = 0, hits = 0;
            auto firstPeak = peaks.begin();

            for (int g = phase; g < n; g += lag)
            {
                ++gridPoints;
                firstPeak = std::lower_bound (firstPeak, peaks.end(), g - tolerance);

                if (firstPeak != peaks.end() && *firstPeak <= g + tolerance)
                    ++hits;
            }

            recall = (double) hits / gridPoints;
        }

        const double sum = precision + recall;
        if (sum > 1e-9)
            best = std::max (best, 2.0 * precision * recall / sum);
    }

    return best;
}

// How close the gaps between consecutive peaks come to one to four beats of the lag.
double intervalRegularity (const std::vector<int>& peaks, int lag)
{
    if (peaks.size() < 4)
        return 0.0;

    const auto gaussian = [] (double y) { return std::exp (-0.5 * (y / 0.12) * (y / 0.12)); };
    double sum = 0.0;

    for (size_t i = 1; i < peaks.size(); ++i)
    {
        const double x = (double) (peaks[i] - peaks[i - 1]) / lag;
        sum += std::max ({ gaussian (x - 1.0), gaussian (x - 2.0) / 1.15, gaussian (x - 3.0) / 1.3,
                           gaussian (x - 4.0) / 1.45 });
    }

    return sum / (double) (peaks.size() - 1);
}

// dest[i] = the mean of a[i] and b[i], summed in double precision and rounded to float once. Four values at a
// time where SSE2 is there; the arithmetic is the same either way.
void meanOfTwoChannels (const float* a, const float* b, float* dest, int count) noexcept
{
    int i = 0;

   #if defined (__SSE2__)
    const __m128d half = _mm_set1_pd (0.5);

    for (; i + 4 <= count; i += 4)
    {
        const __m128 va = _mm_loadu_ps (a + i);
        const __m128 vb = _mm_loadu_ps (b + i);
        const __m128d low = _mm_mul_pd (_mm_add_pd (_mm_cvtps_pd (va), _mm_cvtps_pd (vb)), half);
        const __m128d high = _mm_mul_pd (_mm_add_pd (_mm_cvtps_pd (_mm_movehl_ps (va, va)),
                                                     _mm_cvtps_pd (_mm_movehl_ps (vb, vb))), half);
        _mm_storeu_ps (dest + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }
   #endif

    for (; i < count; ++i)
        dest[i] = (float) (((double) a[i] + (double) b[i]) * 0.5);
}

// magnitudes[k] = |spectrum[k]| for k = 0 .. last, from interleaved real and imaginary parts: the square root
// of re² + im² in double precision, rounded to float, which is exactly what hypotf returns.
void magnitudesOf (const float* spectrum, float* magnitudes, int last) noexcept
{
    int k = 0;

   #if defined (__SSE2__)
    const auto lengthsOf = [] (__m128 re, __m128 im)
    {
        const __m128d reLow = _mm_cvtps_pd (re), imLow = _mm_cvtps_pd (im);
        const __m128d reHigh = _mm_cvtps_pd (_mm_movehl_ps (re, re)), imHigh = _mm_cvtps_pd (_mm_movehl_ps (im, im));
        const __m128d low = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (reLow, reLow), _mm_mul_pd (imLow, imLow)));
        const __m128d high = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (reHigh, reHigh), _mm_mul_pd (imHigh, imHigh)));
        return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    };

    for (; k + 4 <= last + 1; k += 4)
    {
        const __m128 first = _mm_loadu_ps (spectrum + 2 * k);      // re0 im0 re1 im1
        const __m128 second = _mm_loadu_ps (spectrum + 2 * k + 4); // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (magnitudes + k, lengthsOf (re, im));
    }
   #endif

    for (; k <= last; ++k)
    {
        const auto re = (double) spectrum[2 * k];
        const auto im = (double) spectrum[2 * k + 1];
        magnitudes[k] = (float) std::sqrt (re * re + im * im);
    }
}

#if defined (__SSE2__) && defined (__GLIBC__) && __GLIBC_PREREQ (2, 35)
 #define HLC_VECTOR_LOG1PF 1
// glibc's vector math library: log1pf on four lanes (SSE4.1 inside when the processor has it).
extern "C" __m128 _ZGVbN4v_log1pf (__m128);
#else
 #define HLC_VECTOR_LOG1PF 0
#endif

// logs[k] = log1p(max(values[k], 0)) for k = first .. last, in single precision.
void log1pOfMagnitudes (const float* values, float* logs, int first, int last) noexcept
{
    int k = first;

   #if HLC_VECTOR_LOG1PF
    const __m128 zero = _mm_setzero_ps();

    for (; k + 4 <= last + 1; k += 4)
        _mm_storeu_ps (logs + k, _ZGVbN4v_log1pf (_mm_max_ps (_mm_loadu_ps (values + k), zero)));
   #endif

    for (; k <= last; ++k)
        logs[k] = std::log1p (std::max (values[k], 0.0f));
}

// The weighted sum of the rises of the log magnitudes over the previous frame's; the current values then
// become the previous ones. Each bin's share (its rise times its weight, or exactly 0 where it did not rise)
// is worked out four bins at a time where SSE2 is there; the shares are then summed bin by bin in order, as
// the order of a floating-point sum matters. `shares` has room for every bin up to `last`.
double spectralFlux (const float* logs, float* previous, const double* weights, double* shares, int first,
                     int last) noexcept
{
    int bin = first;

   #if defined (__SSE2__)
    const __m128 zero = _mm_setzero_ps();

    for (; bin + 4 <= last + 1; bin += 4)
    {
        __m128 rise = _mm_sub_ps (_mm_loadu_ps (logs + bin), _mm_loadu_ps (previous + bin));
        rise = _mm_and_ps (rise, _mm_cmpgt_ps (rise, zero));
        _mm_storeu_pd (shares + bin, _mm_mul_pd (_mm_cvtps_pd (rise), _mm_loadu_pd (weights + bin)));
        _mm_storeu_pd (shares + bin + 2, _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (rise, rise)), _mm_loadu_pd (weights + bin + 2)));
    }
   #endif

    for (; bin <= last; ++bin)
    {
        const float rise = logs[bin] - previous[bin];
        shares[bin] = rise > 0.0f ? (double) rise * weights[bin] : 0.0;
    }

    double flux = 0.0;

    for (bin = first; bin <= last; ++bin)
        flux += shares[bin];

    std::copy (logs + first, logs + last + 1, previous + first);
    return flux;
}

// Magnitude spectrum of a real frame of N samples: the framework's real-input transform (FFTW underneath),
// then the magnitudes as the framework's frequency-only transform would give them.
class RealMagnitudeSpectrum
{
public:
    explicit RealMagnitudeSpectrum (int order) : size (1 << order), fft (order), work ((size_t) (2 << order), 0.0f) {}

    // The N samples of the next frame go here.
    float* input() noexcept { return work.data(); }

    // Transforms the frame in input() and writes |X[k]| for k = 0 .. lastBin (at most N/2).
    void perform (float* magnitudes, int lastBin)
    {
        fft.performRealOnlyForwardTransform (work.data(), true);
        magnitudesOf (work.data(), magnitudes, std::min (lastBin, size / 2));
    }

private:
    int size;
    juce::dsp::FFT fft;
    std::vector<float> work; // 2N floats: the transform works in place
};

// One analysis window's samples, read from the song once and then served from memory. The analysis reads
// every frame afresh, and consecutive frames overlap by seven eighths: from the song itself that decodes each
// sample eight times. The samples are the source reader's own floats, so every frame is bit for bit what a
// read from the song gives.
class WindowCache : public juce::AudioFormatReader
{
public:
    explicit WindowCache (const juce::AudioFormatReader& source)
        : juce::AudioFormatReader (nullptr, source.getFormatName())
    {
        sampleRate = source.sampleRate;
        numChannels = juce::jlimit (1u, 2u, source.numChannels);
        lengthInSamples = source.lengthInSamples;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    // Reads [start, start + count) of the source in slices, asking shouldStop between them. False when a
    // read failed or it was stopped.
    template <typename StopCheck>
    bool load (juce::AudioFormatReader& source, juce::int64 start, juce::int64 count, StopCheck&& shouldStop)
    {
        constexpr int slice = 1 << 16;

        if (count < 1 || count > std::numeric_limits<int>::max())
            return false;

        samples.setSize ((int) numChannels, (int) count, false, false, true);
        firstSample = start;

        for (int done = 0; done < (int) count; done += slice)
        {
            if (shouldStop())
                return false;

            const int length = std::min (slice, (int) count - done);
            if (! source.read (&samples, done, length, start + done, true, true))
                return false;
        }

        return true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto offset = startSampleInFile - firstSample;
        const bool inside = offset >= 0 && offset + numSamples <= samples.getNumSamples();

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;

            if (inside && ch < samples.getNumChannels())
                std::copy_n (samples.getReadPointer (ch, (int) offset), numSamples, dest);
            else
                std::fill_n (dest, numSamples, 0.0f);
        }

        return inside;
    }

private:
    juce::AudioBuffer<float> samples;
    juce::int64 firstSample = 0;
};

struct OctaveVariant
{
    double bpm = 0.0;
    double weight = 0.0;
    bool admissible = false;
};

bool isAdmissible (double bpm)
{
    return bpm >= minimumBpm && bpm <= maximumBpm;
}

OctaveVariant halfOf (double bpm)
{
    const double half = bpm / 2.0;
    // A fast estimate whose half lands in the most common range is more likely counted in eighths.
    const double weight = (bpm >= 180.0 && half >= 80.0 && half <= 120.0) ? 1.02 : 0.94;
    return { half, weight, isAdmissible (half) };
}

OctaveVariant itselfOf (double bpm)
{
    return { bpm, 1.0, isAdmissible (bpm) };
}

OctaveVariant doubleOf (double bpm)
{
    return { 2.0 * bpm, 0.94, isAdmissible (2.0 * bpm) };
}
} // namespace

//==============================================================================
BpmAnalyzer::BpmAnalyzer() : juce::Thread ("HLC Original Track BPM Analyzer")
{
}

BpmAnalyzer::~BpmAnalyzer()
{
    stopWorker();
}

void BpmAnalyzer::stopWorker()
{
    // The worker looks at its exit flag before every analysis frame, so it ends within milliseconds of being
    // asked. stopThread with a time-out would kill a thread that overran it; -1 waits until it has ended.
    stopThread (-1);
}

void BpmAnalyzer::resetToIdle()
{
    const juce::ScopedLock sl (lock);
    filePath.clear();
    snapshot = {};
}

void BpmAnalyzer::analyseFile (const juce::File& file)
{
    stopWorker();

    {
        const juce::ScopedLock sl (lock);
        filePath = file.getFullPathName();
        snapshot = {};
        snapshot.state = BpmState::Analysing;
    }

    if (file.existsAsFile())
    {
        startThread (juce::Thread::Priority::normal);
        return;
    }

    stopWorker();
    resetToIdle();
}

void BpmAnalyzer::clear()
{
    stopWorker();
    resetToIdle();
}

BpmAnalysisSnapshot BpmAnalyzer::getSnapshot() const
{
    const juce::ScopedLock sl (lock);
    return snapshot;
}

void BpmAnalyzer::publish (const BpmAnalysisSnapshot& result)
{
    const juce::ScopedLock sl (lock);
    snapshot = result;
}

void BpmAnalyzer::run()
{
    juce::String path;
    {
        const juce::ScopedLock sl (lock);
        path = filePath;
    }

    BpmAnalysisSnapshot result;
    result.state = BpmState::Failed;

    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (! file.existsAsFile())
    {
        result.message = "Source file is no longer available.";
        publish (result);
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 1)
    {
        result.message = "The source format could not be opened for BPM analysis.";
        publish (result);
        return;
    }

    std::vector<WindowEstimate> usable;

    for (const auto& window : planWindows (reader->lengthInSamples, reader->sampleRate))
    {
        if (threadShouldExit())
            return;

        // A window that cannot be read in one piece is read frame by frame from the song.
        WindowCache cache (*reader);
        const bool cached = cache.load (*reader, window.startSample, window.sampleCount,
                                        [this] { return threadShouldExit(); });

        if (threadShouldExit())
            return;

        const auto estimate = analyseWindow (cached ? static_cast<juce::AudioFormatReader&> (cache) : *reader,
                                             window.startSample, window.sampleCount);

        if (isUsableEstimate (estimate))
            usable.push_back (estimate);
    }

    if (threadShouldExit())
        return;

    result = combineEstimates (usable);

    if (result.state == BpmState::Ready && (result.bpm < minimumBpm || result.bpm > maximumBpm))
    {
        result.state = BpmState::Failed;
        result.message = juce::String::fromUTF8 ("Detected tempo is outside the supported 55\u2013220 BPM range.");
    }

    publish (result);
}

//==============================================================================
std::vector<BpmAnalyzer::WindowRange> BpmAnalyzer::planWindows (juce::int64 lengthInSamples, double sampleRate)
{
    if (lengthInSamples < 1 || ! (sampleRate > 0.0))
        return {};

    const double duration = (double) lengthInSamples / sampleRate;
    const double windowSeconds = juce::jlimit (10.0, 20.0, duration);

    std::vector<double> startSeconds;

    if (duration <= windowSeconds + 2.0)
    {
        startSeconds = { 0.0 };
    }
    else
    {
        const double span = std::max (duration - windowSeconds, 0.0);
        startSeconds = { 0.06 * span, 0.31 * span, 0.56 * span, 0.81 * span };
    }

    std::vector<WindowRange> windows;

    for (auto seconds : startSeconds)
    {
        const auto start = roundHalfAway (seconds * sampleRate);
        windows.push_back ({ start, std::min (roundHalfAway (windowSeconds * sampleRate), lengthInSamples - start) });
    }

    return windows;
}

bool BpmAnalyzer::isUsableEstimate (const WindowEstimate& estimate)
{
    return estimate.bpm >= minimumBpm && estimate.bpm <= maximumBpm && estimate.confidence > 0.05;
}

//==============================================================================
BpmAnalyzer::WindowEstimate BpmAnalyzer::analyseWindow (juce::AudioFormatReader& reader, juce::int64 startSample,
                                                        juce::int64 sampleCount)
{
    const double sampleRate = reader.sampleRate;

    if (sampleCount < 1 || ! (sampleRate > 0.0))
        return {};

    // Above 64 kHz the frames double in samples so that they keep about the same length in time.
    const bool highRate = sampleRate > 64000.0;
    const int fftOrder = highRate ? 12 : 11;
    const int fftSize = 1 << fftOrder;
    const int hop = fftSize / 8;

    if (sampleCount < 4 * (juce::int64) fftSize)
        return {};

    const int channels = reader.numChannels == 0 ? 1 : (int) std::min (reader.numChannels, 2u);
    auto topBin = (int) std::floor (12000.0 * fftSize / sampleRate);
    topBin = topBin < 8 ? 8 : std::min (topBin, fftSize / 2);

    // Higher bins count a little more: hi-hats and snares mark the beat better than sustained bass does.
    std::vector<double> binWeight ((size_t) topBin + 1, 0.0);
    for (int bin = 2; bin <= topBin; ++bin)
        binWeight[(size_t) bin] = 0.75 + 0.25 * std::sqrt ((double) bin / topBin);

    RealMagnitudeSpectrum realSpectrum (fftOrder);
    std::vector<float> magnitudes ((size_t) fftSize / 2 + 1);
    std::vector<float> logMagnitudes ((size_t) fftSize / 2 + 1);
    juce::dsp::WindowingFunction<float> hann ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    juce::AudioBuffer<float> frame (channels, fftSize);
    std::vector<float> previousLogMagnitude ((size_t) fftSize / 2 + 1, 0.0f);
    std::vector<double> fluxShares ((size_t) topBin + 1);

    std::vector<double> envelope;
    envelope.reserve ((size_t) ((sampleCount - fftSize) / hop + 1));

    for (juce::int64 offset = 0; offset + fftSize <= sampleCount; offset += hop)
    {
        if (threadShouldExit())
            return {};

        frame.clear();

        if (! reader.read (&frame, 0, fftSize, startSample + offset, true, true))
            continue;

        // The mean of the channels, summed in double precision.
        float* windowed = realSpectrum.input();
        const float* left = frame.getReadPointer (0);

        if (channels == 2)
            meanOfTwoChannels (left, frame.getReadPointer (1), windowed, fftSize);
        else
        {
            std::copy (left, left + fftSize, windowed);
        }

        hann.multiplyWithWindowingTable (windowed, (size_t) fftSize);
        realSpectrum.perform (magnitudes.data(), topBin);

        log1pOfMagnitudes (magnitudes.data(), logMagnitudes.data(), 2, topBin);

        envelope.push_back (spectralFlux (logMagnitudes.data(), previousLogMagnitude.data(), binWeight.data(),
                                          fluxShares.data(), 2, topBin));
    }

    return estimateFromEnvelope (envelope, sampleRate / hop);
}

BpmAnalyzer::WindowEstimate BpmAnalyzer::estimateFromEnvelope (const std::vector<double>& onsetEnvelope,
                                                               double frameRate)
{
    const auto n = (int) onsetEnvelope.size();

    if (n < 128 || ! (frameRate > 0.0))
        return {};

    const double framesPerMinute = 60.0 * frameRate;

    // Subtracting most of the local mean (about 0.9 s around each frame) keeps the onsets and drops the
    // sustained energy of dense passages.
    const auto radius = (int) std::max (roundHalfAway (0.45 * frameRate), (juce::int64) 2);
    std::vector<double> d ((size_t) n);
    double largest = 0.0;

    for (int k = 0; k < n; ++k)
    {
        const int first = k - std::min (k, radius);
        const int end = std::min (n, k + radius + 1);
        double sum = 0.0;
        for (int i = first; i < end; ++i)
            sum += onsetEnvelope[(size_t) i];

        const double localMean = sum / (end - first);
        d[(size_t) k] = std::max (onsetEnvelope[(size_t) k] - 0.82 * localMean, 0.0);
        largest = std::max (largest, d[(size_t) k]);
    }

    if (largest <= 1e-10)
        return {};

    for (auto& value : d)
        value /= largest;

    const int minLag = std::max ((int) std::floor (framesPerMinute / maximumBpm), 2);
    const int maxLag = std::min ((int) std::ceil (framesPerMinute / minimumBpm), n / 3);

    if (maxLag <= minLag + 4)
        return {};

    const auto peaks = findRhythmicPeaks (d, frameRate);
    double totalPeakWeight = 0.0;
    for (auto p : peaks)
        totalPeakWeight += d[(size_t) p];

    std::vector<double> scores ((size_t) maxLag + 2, 0.0);
    int bestLag = -1;
    double bestScore = 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double score = (0.25 * gridFit (d, peaks, totalPeakWeight, lag) + 0.42 * autocorrelation (d, lag)
                              + 0.33 * intervalRegularity (peaks, lag))
                             * tempoPrior (framesPerMinute / lag);
        scores[(size_t) lag] = score;

        if (score > bestScore)
        {
            bestScore = score;
            bestLag = lag;
        }
    }

    // A best lag on the edge of the range may only be the slope of a peak that lies outside it.
    if (bestLag <= minLag || bestLag >= maxLag)
        return {};

    const double before = scores[(size_t) bestLag - 1];
    const double after = scores[(size_t) bestLag + 1];
    const double denominator = before - 2.0 * bestScore + after;
    double offset = std::abs (denominator) > 1e-12 ? 0.5 * (before - after) / denominator : 0.0;
    offset = juce::jlimit (-0.5, 0.5, offset);

    double rival = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (std::abs (lag - bestLag) > 3)
            rival = std::max (rival, scores[(size_t) lag]);

    const double sharpness = bestScore > 1e-9 ? juce::jlimit (0.0, 1.0, (bestScore - rival) / bestScore * 2.2) : 0.0;

    return { framesPerMinute / (bestLag + offset), juce::jlimit (0.0, 1.0, 0.12 + 0.68 * bestScore + 0.2 * sharpness) };
}

//==============================================================================
BpmAnalysisSnapshot BpmAnalyzer::combineEstimates (const std::vector<WindowEstimate>& estimates)
{
    BpmAnalysisSnapshot result;
    result.state = BpmState::Ready;
    result.windowCount = (int) estimates.size();

    if (estimates.empty())
    {
        result.state = BpmState::Failed;
        result.message = "No usable rhythmic section was found in the source track.";
        return result;
    }

    std::vector<double> candidates;
    for (const auto& estimate : estimates)
        for (const auto& variant : { halfOf (estimate.bpm), itselfOf (estimate.bpm), doubleOf (estimate.bpm) })
            if (variant.admissible)
                candidates.push_back (variant.bpm);

    // The reference is the octave that the estimates support most, each through its variant nearest to it.
    double reference = 0.0;
    double bestSupport = -1.0;

    for (auto candidate : candidates)
    {
        double support = 0.0;

        for (const auto& estimate : estimates)
        {
            double distance = std::numeric_limits<double>::max();
            double weight = 1.0;
            bool chosen = false;

            for (const auto& variant : { halfOf (estimate.bpm), itselfOf (estimate.bpm), doubleOf (estimate.bpm) })
            {
                const double variantDistance = std::abs (variant.bpm - candidate);

                if (variant.admissible && (! chosen || variantDistance < distance))
                {
                    distance = variantDistance;
                    weight = variant.weight;
                    chosen = true;
                }
            }

            if (chosen)
                support += weight * std::max (estimate.confidence, 0.15)
                           * std::exp (-0.5 * (distance / 1.35) * (distance / 1.35));
        }

        support *= tempoPrior (candidate);

        if (support > bestSupport)
        {
            bestSupport = support;
            reference = candidate;
        }
    }

    const double agreementTolerance = std::max (0.012 * reference, 1.2);
    double confidenceSum = 0.0, totalWeight = 0.0, weightedSum = 0.0;
    int agreeing = 0;
    bool octaveCorrected = false;
    std::vector<std::pair<double, double>> chosenVariants;   // (tempo, weight) per estimate

    for (const auto& estimate : estimates)
    {
        // Unlike the support above, the estimate's own tempo is kept on a tie with its half.
        auto chosen = itselfOf (estimate.bpm);
        double distance = std::abs (estimate.bpm - reference);

        for (const auto& variant : { halfOf (estimate.bpm), doubleOf (estimate.bpm) })
        {
            if (variant.admissible && std::abs (variant.bpm - reference) < distance)
            {
                chosen = variant;
                distance = std::abs (variant.bpm - reference);
            }
        }

        const double weight = chosen.weight * std::max (estimate.confidence, 0.12)
                              * std::exp (-0.5 * (distance / 1.75) * (distance / 1.75));

        if (std::abs (chosen.bpm - estimate.bpm) > std::max (0.1 * estimate.bpm, 1.0))
            octaveCorrected = true;
        if (distance <= agreementTolerance)
            ++agreeing;

        confidenceSum += estimate.confidence;
        totalWeight += weight;
        weightedSum += chosen.bpm * weight;
        chosenVariants.emplace_back (chosen.bpm, weight);
    }

    if (totalWeight <= 1e-9)
    {
        result.state = BpmState::Failed;
        result.message = "Tempo candidates did not reach a stable consensus.";
        return result;
    }

    result.bpm = weightedSum / totalWeight;

    double spread = 0.0;
    for (const auto& [tempo, weight] : chosenVariants)
        spread += weight * (tempo - result.bpm) * (tempo - result.bpm);
    result.deviation = std::sqrt (spread / totalWeight);

    const auto count = (double) estimates.size();
    const double agreement = agreeing / count;
    const double confidence = juce::jlimit (0.0, 1.0, 0.68 * (confidenceSum / count) + 0.32 * agreement);
    result.confidence = octaveCorrected ? std::min (0.88 * confidence, 0.78) : confidence;
    result.variableTempo = agreement < 0.66 || result.deviation > 0.75;
    return result;
}

} // namespace hlc
