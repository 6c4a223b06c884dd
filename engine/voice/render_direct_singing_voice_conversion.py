#!/usr/bin/env python3
"""Stand-in singer-replacement runner of the Halcyra engine.

Re-sings a vocal performance in the timbre of a reference voice with plain signal processing: the
performance is pitch-shifted by a whole number of semitones (chosen by the caller, or the octave that
brings its median pitch nearest the reference's) with a phase-locked phase vocoder and band-limited
read-back, and its long-term spectral
envelope is pulled towards the reference's. Progress, chunk, heartbeat and register lines go to
standard output one line at a time so the plug-in can follow the job.

Needs only numpy and soundfile (Debian's python3-numpy, python3-soundfile); scipy.signal is left out on
purpose because importing it alone takes longer than rendering a short test.
"""

import argparse
import json
import math
import os
import sys
import threading
import time

import numpy as np
import soundfile as sf

ENGINE_NAME = "halcyra-standin-spectral-clone"
ENGINE_VERSION = "1.0"

FFT_SIZE = 2048
HOP = 512
PITCH_RATE = 16000  # pitch analysis runs at the original rate divided down towards this
MAX_OCTAVES = 3
MAX_SHIFT = 36

MESSAGES = {
    "start": ("Starting singer replacement", "Sänger-Austausch wird gestartet"),
    "load": ("Loading performance and target voice", "Gesang und Zielstimme werden geladen"),
    "register": ("Analysing voice register", "Stimmlage wird analysiert"),
    "timbre": ("Building target voice timbre", "Klangfarbe der Zielstimme wird berechnet"),
    "render": ("Rendering new vocals", "Neuer Gesang wird berechnet"),
    "finish": ("Finishing new vocals", "Neuer Gesang wird fertiggestellt"),
    "write": ("Writing result files", "Ergebnisdateien werden geschrieben"),
    "done": ("Singer replacement finished", "Sänger-Austausch abgeschlossen"),
    "err_performance": ("performance vocals cannot be read", "Gesangsspur kann nicht gelesen werden"),
    "err_performance_silent": ("performance vocals are empty or silent", "Gesangsspur ist leer oder stumm"),
    "err_reference": ("target voice reference cannot be read", "Zielstimme kann nicht gelesen werden"),
    "err_reference_silent": ("target voice reference is silent", "Zielstimme ist stumm"),
    "err_reference_short": ("target voice reference is too short (at least 1 second needed)",
                            "Zielstimme ist zu kurz (mindestens 1 Sekunde nötig)"),
    "err_write": ("result file cannot be written", "Ergebnisdatei kann nicht geschrieben werden"),
    "err_runtime": ("maximum runtime exceeded", "maximale Laufzeit überschritten"),
    "err_unexpected": ("unexpected error", "unerwarteter Fehler"),
}


class CloneError(Exception):
    def __init__(self, key, detail=""):
        super().__init__(key)
        self.key = key
        self.detail = detail


class Reporter:
    """Writes protocol lines; a heartbeat thread shares the stream, so every write takes the lock."""

    def __init__(self, english, device):
        self.english = english
        self.device = device
        self.lock = threading.Lock()
        self.started = time.monotonic()
        self.stop_event = threading.Event()
        self.thread = None

    def text(self, key):
        english, german = MESSAGES[key]
        return english if self.english else german

    def line(self, text):
        with self.lock:
            sys.stdout.write(text + "\n")
            sys.stdout.flush()

    def progress(self, percent, key):
        self.line("PROGRESS|%d|%s" % (percent, self.text(key)))

    def heartbeat(self):
        self.line("HEARTBEAT|%s|%d" % (self.device, int(time.monotonic() - self.started)))

    def start_heartbeat(self, interval):
        def beat():
            while not self.stop_event.wait(interval):
                self.heartbeat()

        self.heartbeat()
        self.thread = threading.Thread(target=beat, daemon=True)
        self.thread.start()

    def stop_heartbeat(self):
        self.stop_event.set()
        if self.thread is not None:
            self.thread.join()


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Stand-in singer replacement")
    parser.add_argument("--engine-root", default="")
    parser.add_argument("--performance-reference", required=True)
    parser.add_argument("--target-voice", required=True)
    parser.add_argument("--raw-output", default="")
    parser.add_argument("--performance-source-output", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--device", default="auto")
    parser.add_argument("--preview-duration", type=float, default=0.0)
    parser.add_argument("--chunk-seconds", type=float, default=20.0)
    parser.add_argument("--chunk-overlap-seconds", type=float, default=1.5)
    parser.add_argument("--resume-state", default="")
    parser.add_argument("--diffusion-steps", type=int, default=40)
    parser.add_argument("--silence-threshold-db", type=float, default=-50.0)
    parser.add_argument("--source-audio-mix", type=float, default=0.0)
    parser.add_argument("--generated-consonant-clarity", type=float, default=0.08)
    parser.add_argument("--bridge-idle-timeout-seconds", type=float, default=0.0)
    parser.add_argument("--bridge-max-runtime-seconds", type=float, default=0.0)
    parser.add_argument("--auto-octave-shift", action="store_true")
    parser.add_argument("--semi-tone-shift", type=int, default=0)
    parser.add_argument("--ui-language", choices=["en", "de"], default="en")
    parser.add_argument("--heartbeat-seconds", type=float, default=2.0, help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def read_audio(path, error_key):
    try:
        data, rate = sf.read(path, dtype="float32", always_2d=True)
    except Exception as exc:  # soundfile raises several types for unreadable files
        raise CloneError(error_key, str(exc))
    if data.shape[0] == 0 or rate <= 0:
        raise CloneError(error_key, "no audio frames")
    return data, int(rate)


def to_mono(data):
    return data.mean(axis=1).astype(np.float32) if data.shape[1] > 1 else data[:, 0].copy()


def hann(size):
    """Periodic Hann window, the one that overlap-adds to a constant."""
    return (0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(size) / size)).astype(np.float32)


def db(value):
    return 20.0 * math.log10(max(value, 1e-12))


def median_pitch_midi(x, rate, silence_db, max_frames=3000):
    """Median pitch of the voiced frames as a MIDI note number, or None when nothing is voiced (YIN)."""
    # Voices sit far below 8 kHz: averaging groups of samples is anti-aliasing enough for a pitch median.
    factor = max(1, int(rate // PITCH_RATE))
    if factor > 1:
        x = x[:len(x) // factor * factor].reshape(-1, factor).mean(axis=1)
    pitch_rate = rate / float(factor)
    frame = int(round(0.064 * pitch_rate))
    hop = frame // 4
    if len(x) < frame:
        return None
    count = 1 + (len(x) - frame) // hop
    starts = np.linspace(0, (count - 1) * hop, num=min(count, max_frames)).astype(np.int64)
    frames = x[starts[:, None] + np.arange(frame)[None, :]].astype(np.float64)
    rms = np.sqrt(np.mean(frames ** 2, axis=1))
    loudest = float(rms.max())
    gate = max(10.0 ** (silence_db / 20.0), loudest * 10.0 ** (-35.0 / 20.0))
    frames = frames[rms > gate]
    if frames.shape[0] == 0:
        return None

    min_lag = int(pitch_rate / 1100.0)
    max_lag = int(pitch_rate / 55.0)
    window = frame - max_lag
    # Difference function d(tau) = sum (x[j] - x[j+tau])^2 over the first `window` samples, via FFT.
    spectrum_a = np.fft.rfft(frames[:, :window], n=2 * frame)
    spectrum_b = np.fft.rfft(frames, n=2 * frame)
    cross = np.fft.irfft(np.conj(spectrum_a) * spectrum_b, n=2 * frame)[:, :max_lag + 1]
    squares = np.cumsum(np.concatenate([np.zeros((frames.shape[0], 1)), frames ** 2], axis=1), axis=1)
    energy_a = squares[:, window][:, None]
    lags = np.arange(max_lag + 1)
    energy_b = squares[:, lags + window] - squares[:, lags]
    diff = energy_a + energy_b - 2.0 * cross
    diff[:, 0] = 0.0
    cumulative = np.cumsum(diff[:, 1:], axis=1)
    normalised = np.ones_like(diff)
    normalised[:, 1:] = diff[:, 1:] * lags[1:] / np.maximum(cumulative, 1e-12)

    notes = []
    for row in normalised:
        candidates = np.nonzero(row[min_lag:] < 0.2)[0]
        if candidates.size == 0:
            continue
        lag = int(candidates[0]) + min_lag
        while lag + 1 <= max_lag and row[lag + 1] < row[lag]:
            lag += 1
        if 0 < lag < max_lag:
            a, b, c = row[lag - 1], row[lag], row[lag + 1]
            denominator = a - 2.0 * b + c
            offset = 0.5 * (a - c) / denominator if abs(denominator) > 1e-12 else 0.0
        else:
            offset = 0.0
        frequency = pitch_rate / (lag + max(-0.5, min(0.5, offset)))
        notes.append(69.0 + 12.0 * math.log2(frequency / 440.0))
    if len(notes) < 3:
        return None
    return float(np.median(notes))


def choose_octaves(performance_note, reference_note):
    best = 0
    for octaves in sorted(range(-MAX_OCTAVES, MAX_OCTAVES + 1), key=abs):
        if abs(performance_note + 12 * octaves - reference_note) < abs(performance_note + 12 * best - reference_note) - 1e-9:
            best = octaves
    return best


def compatibility_risk(gap):
    if gap >= 12.0:
        return "extreme"
    if gap >= 7.0:
        return "high"
    if gap >= 4.0:
        return "medium"
    return "low"


def smoothed_log_envelope(x, rate, target_rate):
    """Long-term spectral envelope (natural log of power), cepstrally smoothed, on the analysis bins of a
    signal at target_rate (frequencies above this signal's own band keep its last value)."""
    window = hann(FFT_SIZE)
    if len(x) < FFT_SIZE:
        x = np.concatenate([x, np.zeros(FFT_SIZE - len(x), dtype=np.float32)])
    power = np.zeros(FFT_SIZE // 2 + 1)
    count = 1 + (len(x) - FFT_SIZE) // HOP
    block = 512  # frames per FFT call, to keep memory small on long files
    for first in range(0, count, block):
        starts = (first + np.arange(min(block, count - first))) * HOP
        frames = x[starts[:, None] + np.arange(FFT_SIZE)[None, :]] * window
        power += np.sum(np.abs(np.fft.rfft(frames, axis=1)) ** 2, axis=0)
    power /= count
    log_power = np.log(np.maximum(power, 1e-14))
    cepstrum = np.fft.irfft(log_power)
    keep = 40
    cepstrum[keep:len(cepstrum) - keep + 1] = 0.0
    envelope = np.fft.rfft(cepstrum).real[:FFT_SIZE // 2 + 1]
    if rate == target_rate:
        return envelope
    own = np.arange(FFT_SIZE // 2 + 1) * float(rate) / FFT_SIZE
    wanted = np.arange(FFT_SIZE // 2 + 1) * float(target_rate) / FFT_SIZE
    return np.interp(wanted, own, envelope)


def timbre_gain(performance, rate, reference, reference_rate, ratio, strength=0.85, limit_db=15.0):
    """Per-bin gain that moves the pitch-shifted performance's envelope towards the reference's."""
    source = smoothed_log_envelope(performance, rate, rate)
    target = smoothed_log_envelope(reference, reference_rate, rate)
    bins = np.arange(FFT_SIZE // 2 + 1, dtype=np.float64)
    # A phase-vocoder pitch shift carries the envelope along with the harmonics: bin k comes from k / ratio.
    shifted_source = np.interp(bins / ratio, bins, source)
    difference = 0.5 * (target - shifted_source)  # power -> amplitude
    frequencies = bins * rate / FFT_SIZE
    voice_band = (frequencies >= 100.0) & (frequencies <= 8000.0)
    if np.any(voice_band):
        difference -= np.mean(difference[voice_band])
    limit = limit_db / 20.0 * math.log(10.0)
    difference = np.clip(difference * strength, -limit, limit)
    return np.exp(difference).astype(np.float32)


class PitchShifter:
    """Streaming pitch shift that keeps length and rate: a phase-locked phase-vocoder time stretch by the
    ratio, read back at the ratio by band-limited interpolation.

    Stretching analyses the performance itself, so partials stay as well resolved as the analysis frame
    allows whatever the shift, and the read-back multiplies every frequency by exactly the ratio. Each
    synthesis frame keeps the shape of its analysis frame around every spectral peak (identity phase
    locking), which is what keeps the energy on the shifted partials instead of on sidebands a multiple
    of (rate / hop) away. A per-bin gain on the output's frequencies shapes the timbre on the way.
    """

    HALF_TAPS = 12        # interpolation kernel: 24 taps
    KERNEL_PHASES = 1024  # fractional positions tabulated per sample

    def __init__(self, ratio, gain, gate_level, fft_size=FFT_SIZE):
        self.ratio = float(ratio)
        self.size = fft_size
        self.gate_level = gate_level
        size = fft_size
        # The synthesis frames overlap at least four times and the analysis hop never exceeds a quarter
        # frame, so both the phase-advance estimate and the overlap-add stay unambiguous.
        self.analysis_hop = max(1, int(round(size / 4.0 / max(1.0, self.ratio))))
        bins = size // 2 + 1
        if self.ratio > 1.0:
            # Read back faster, every frequency moves up: what would land above the Nyquist frequency is
            # left out instead of folding back.
            self.bins = max(2, min(bins, int(0.5 * size / self.ratio * 0.94) - 2))
        else:
            self.bins = bins
        k = np.arange(self.bins)
        self.bin_frequency = 2.0 * np.pi * k / size
        self.expected = self.bin_frequency * self.analysis_hop
        # Zero-phase frames (window centre at index 0): every bin of a partial's main lobe shares its phase.
        self.centre_sign = np.where(k % 2 == 0, 1.0, -1.0)
        output_bins = np.arange(len(gain), dtype=np.float64)
        self.gain = np.interp(k * self.ratio, output_bins, gain).astype(np.float64)
        self.window = hann(size).astype(np.float64)
        self.previous_phase = None
        self.synthesis_phase = np.zeros(self.bins)
        self.previous_position = None
        # Stretched signal and its window sum, held from index `base` on; synthesis positions are offset by
        # one frame so that the earliest frames (placed before zero when shrinking) still fit.
        self.offset = size
        self.base = 0
        self.stretched = np.zeros(0)
        self.window_sum = np.zeros(0)
        self.next_output = 0
        self.kernel = self._kernel()

    def _kernel(self):
        """Kaiser-windowed sinc, one row per tabulated fractional position, taps at -H+1..H."""
        half = self.HALF_TAPS
        cutoff = 0.92
        fraction = np.arange(self.KERNEL_PHASES + 1) / float(self.KERNEL_PHASES)
        taps = np.arange(-half + 1, half + 1)
        u = taps[None, :] - fraction[:, None]
        window = np.i0(8.0 * np.sqrt(np.clip(1.0 - (u / half) ** 2, 0.0, 1.0))) / np.i0(8.0)
        kernel = cutoff * np.sinc(cutoff * u) * window
        return (kernel / kernel.sum(axis=1, keepdims=True)).astype(np.float64)

    def frame_total(self, padded_length):
        return max(1, 1 + (padded_length - self.size) // self.analysis_hop)

    def synthesis_position(self, frame):
        # The frame's centre maps to the ratio times its analysis centre.
        centre = frame * self.analysis_hop + self.size // 2
        return int(round(self.ratio * centre)) - self.size // 2 + self.offset

    def _grow(self, end):
        if end > self.base + len(self.stretched):
            # Doubling keeps the copies few however many blocks a chunk has.
            extra = max(end - self.base - len(self.stretched), len(self.stretched)) + self.size * 4
            self.stretched = np.concatenate([self.stretched, np.zeros(extra)])
            self.window_sum = np.concatenate([self.window_sum, np.zeros(extra)])

    def process(self, padded, first_frame, frame_count, block=64):
        """Adds the given analysis frames to the stretched signal; returns the output samples they complete."""
        for first in range(first_frame, first_frame + frame_count, block):
            self._process_block(padded, first, min(block, first_frame + frame_count - first))
        return self._read_back(self.synthesis_position(first_frame + frame_count) - self.HALF_TAPS - 1)

    def finish(self, total_output):
        """The output samples still missing up to `total_output` once every frame is in."""
        end = int(math.ceil(self.ratio * total_output)) + self.offset + self.HALF_TAPS + 2
        self._grow(end)
        tail = self._read_back(None, total_output)
        return tail

    def _process_block(self, padded, first_frame, frame_count):
        size, hop = self.size, self.analysis_hop
        starts = (first_frame + np.arange(frame_count)) * hop
        frames = padded[starts[:, None] + np.arange(size)[None, :]].astype(np.float64)
        level = np.sqrt(np.mean((frames * self.window) ** 2, axis=1))
        spectrum = np.fft.rfft(frames * self.window, axis=1)[:, :self.bins] * self.centre_sign
        magnitude = np.abs(spectrum)
        phase = np.angle(spectrum)

        previous = np.vstack([phase[:1] if self.previous_phase is None else self.previous_phase[None, :],
                              phase[:-1]])
        deviation = np.mod(phase - previous - self.expected + np.pi, 2.0 * np.pi) - np.pi
        frequency = self.bin_frequency + deviation / hop  # radians per sample
        self.previous_phase = phase[-1]

        # Every bin belongs to its nearest spectral peak (the lower one on a tie) and keeps its analysis
        # phase relative to that peak; a frame without peaks leaves every bin to itself.
        bins = self.bins
        k = np.arange(bins)
        peaks = np.zeros(magnitude.shape, dtype=bool)
        peaks[:, 1:-1] = (magnitude[:, 1:-1] > magnitude[:, :-2]) & (magnitude[:, 1:-1] >= magnitude[:, 2:])
        left = np.maximum.accumulate(np.where(peaks, k, -4 * bins), axis=1)
        right = np.minimum.accumulate(np.where(peaks, k, 8 * bins)[:, ::-1], axis=1)[:, ::-1]
        region = np.where(k - left <= right - k, left, right)
        region = np.where(peaks.any(axis=1)[:, None], region, k)
        offset = phase - np.take_along_axis(phase, region, axis=1)

        positions = [self.synthesis_position(first_frame + row) for row in range(frame_count)]
        previous_position = positions[0] if self.previous_position is None else self.previous_position
        steps = np.diff(np.array([previous_position] + positions, dtype=np.float64))
        advance = frequency * steps[:, None]
        self.previous_position = positions[-1]

        synthesis_phase = np.empty(magnitude.shape)
        current = self.synthesis_phase
        for row in range(frame_count):
            # A peak moves on by its own frequency over the synthesis hop; its region follows it.
            current = (current + advance[row])[region[row]] + offset[row]
            synthesis_phase[row] = current
        self.synthesis_phase = np.mod(current, 2.0 * np.pi)

        gate = np.clip((level / max(self.gate_level, 1e-9)) ** 2, 0.0, 1.0)
        shaped = magnitude * self.gain[None, :] * gate[:, None]
        synthesis = shaped * np.exp(1j * synthesis_phase)

        frames_out = np.fft.irfft(synthesis * self.centre_sign, n=size, axis=1) * self.window
        squared = self.window ** 2
        self._grow(positions[-1] + size)
        for row, position in enumerate(positions):
            at = position - self.base
            self.stretched[at:at + size] += frames_out[row]
            self.window_sum[at:at + size] += squared

    def _read_back(self, complete_until, limit=None):
        """Output samples z(m) = stretched(ratio * m) for every m whose kernel lies before `complete_until`
        (a stretched-signal index; None: everything up to `limit`)."""
        half = self.HALF_TAPS
        if complete_until is None:
            last = limit
        else:
            last = int(math.floor((complete_until - half - self.offset) / self.ratio))
            if limit is not None:
                last = min(last, limit)
        first = self.next_output
        if last <= first:
            return np.zeros(0, dtype=np.float32)
        m = np.arange(first, last)
        where = self.ratio * m + self.offset - self.base
        floor = np.floor(where).astype(np.int64)
        signal = self.stretched / np.maximum(self.window_sum, 0.25 * float(np.sum(self.window ** 2)) /
                                             self.size)
        if self.ratio == int(self.ratio):
            # Whole-number ratios read existing samples; the stretched signal holds nothing that could alias.
            out = signal[floor]
        else:
            phase = np.rint((where - floor) * self.KERNEL_PHASES).astype(np.int64)
            out = np.zeros(len(m))
            for tap in range(2 * half):
                out += self.kernel[phase, tap] * signal[floor + tap - half + 1]
        self.next_output = last
        # Keep only what later output samples can still reach.
        keep_from = int(math.floor(self.ratio * last + self.offset)) - half - 1
        drop = keep_from - self.base
        if drop > 0:
            self.stretched = self.stretched[drop:]
            self.window_sum = self.window_sum[drop:]
            self.base = keep_from
        return out.astype(np.float32)


def shift_pitch(performance, rate, shifter, chunk_seconds=20.0, on_chunk=None):
    """The performance through the shifter in chunks of about `chunk_seconds`; the same length comes back.
    on_chunk(index, count, complete) is called before and after each chunk."""
    padded = np.concatenate([np.zeros(FFT_SIZE, dtype=np.float32), performance,
                             np.zeros(FFT_SIZE * 2, dtype=np.float32)])
    total_frames = shifter.frame_total(len(padded))
    chunk_frames = max(1, int(round(max(1.0, chunk_seconds) * rate / shifter.analysis_hop)))
    chunk_count = max(1, int(math.ceil(total_frames / chunk_frames)))
    pieces = []
    for chunk in range(chunk_count):
        if on_chunk is not None:
            on_chunk(chunk, chunk_count, False)
        first = chunk * chunk_frames
        pieces.append(shifter.process(padded, first, min(chunk_frames, total_frames - first)))
        if chunk == chunk_count - 1:
            pieces.append(shifter.finish(FFT_SIZE + len(performance)))
        if on_chunk is not None:
            on_chunk(chunk, chunk_count, True)
    # Output sample m stands for padded sample m: the performance starts one frame in.
    return np.concatenate(pieces)[FFT_SIZE:FFT_SIZE + len(performance)]


def high_pass(x, rate, cutoff=3500.0, taps=511):
    """Linear-phase high-pass (fourth-order Butterworth magnitude), delay-compensated, by block convolution."""
    if len(x) == 0:
        return x
    grid = 4096
    ratio = np.fft.rfftfreq(grid, 1.0 / rate) / cutoff
    impulse = np.roll(np.fft.irfft(ratio ** 4 / np.sqrt(1.0 + ratio ** 8), n=grid), taps // 2)[:taps]
    impulse *= np.hanning(taps)
    block = 1 << 16
    size = 1 << int(math.ceil(math.log2(block + taps - 1)))
    response = np.fft.rfft(impulse, size)
    filtered = np.zeros(len(x) + taps - 1)
    for start in range(0, len(x), block):
        segment = x[start:start + block]
        length = len(segment) + taps - 1
        filtered[start:start + length] += np.fft.irfft(np.fft.rfft(segment, size) * response, size)[:length]
    return filtered[taps // 2:taps // 2 + len(x)].astype(np.float32)


def rms_of_active(x, threshold):
    block = 1024
    usable = len(x) // block * block
    if usable == 0:
        return float(np.sqrt(np.mean(x ** 2))) if len(x) else 0.0
    levels = np.sqrt(np.mean(x[:usable].reshape(-1, block) ** 2, axis=1))
    active = levels[levels > threshold]
    return float(np.sqrt(np.mean(active ** 2))) if active.size else 0.0


def write_wav(path, mono, channels, rate):
    if not path:
        return
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    data = np.repeat(mono[:, None], channels, axis=1) if channels > 1 else mono
    try:
        sf.write(path, data, rate, subtype="PCM_24")
    except Exception as exc:
        raise CloneError("err_write", "%s: %s" % (path, exc))


def write_json(path, value):
    if not path:
        return
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    temporary = path + ".tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as handle:
            json.dump(value, handle, indent=2, ensure_ascii=False)
            handle.write("\n")
        os.replace(temporary, path)
    except OSError as exc:
        raise CloneError("err_write", "%s: %s" % (path, exc))


def render(args, reporter):
    started = time.monotonic()
    max_runtime = args.bridge_max_runtime_seconds
    reporter.progress(2, "start")
    reporter.line("DEVICE|%s" % reporter.device)
    reporter.start_heartbeat(max(0.05, args.heartbeat_seconds))

    reporter.progress(6, "load")
    performance_data, rate = read_audio(args.performance_reference, "err_performance")
    reference_data, reference_rate = read_audio(args.target_voice, "err_reference")
    channels = performance_data.shape[1]
    performance = to_mono(performance_data)
    if args.preview_duration > 0.0 and len(performance) > int(round(args.preview_duration * rate)):
        performance = performance[:max(1, int(round(args.preview_duration * rate)))]
        # A hard cut mid-note would turn into a click that the pitch shift smears out.
        fade = min(len(performance), int(0.02 * rate))
        performance[len(performance) - fade:] *= np.linspace(1.0, 0.0, fade, dtype=np.float32)
    reference = to_mono(reference_data)
    if len(reference) < reference_rate:
        raise CloneError("err_reference_short")
    silence = 10.0 ** (args.silence_threshold_db / 20.0)
    if float(np.max(np.abs(reference))) <= silence:
        raise CloneError("err_reference_silent")
    if float(np.max(np.abs(performance))) <= silence:
        raise CloneError("err_performance_silent")

    reporter.progress(12, "register")
    performance_note = median_pitch_midi(performance, rate, args.silence_threshold_db)
    reference_note = median_pitch_midi(reference, reference_rate, args.silence_threshold_db)
    pitched = performance_note is not None and reference_note is not None
    register_delta = reference_note - performance_note if pitched else 0.0
    if args.auto_octave_shift:
        # Without a pitch on both sides there is nothing to match: keep the original register.
        octaves = choose_octaves(performance_note, reference_note) if pitched else 0
        shift = 12 * octaves
    else:
        shift = max(-MAX_SHIFT, min(MAX_SHIFT, int(args.semi_tone_shift)))
        octaves = int(shift / 12)
    reporter.line("VOICE_OCTAVE_SELECTION|" + json.dumps({
        "appliedOctaves": octaves,
        "semiToneShift": shift,
        "registerDeltaSemitones": round(register_delta, 3),
        "performanceMedianMidi": None if performance_note is None else round(performance_note, 3),
        "referenceMedianMidi": None if reference_note is None else round(reference_note, 3),
        "automatic": bool(args.auto_octave_shift),
    }))
    remaining_gap = abs(register_delta - shift) if pitched else 0.0
    risk = compatibility_risk(remaining_gap) if pitched else "unknown"
    reporter.line("VOICE_REFERENCE_COMPATIBILITY|" + json.dumps({
        "risk": risk, "absoluteRegisterDeltaSemitones": round(remaining_gap, 3)}))
    cross_register = risk in ("high", "extreme")
    if cross_register:
        reporter.line("CROSS_REGISTER_MODE|conservative")

    reporter.progress(20, "timbre")
    ratio = 2.0 ** (shift / 12.0)
    strength = 0.6 if cross_register else 0.85
    gain = timbre_gain(performance, rate, reference, reference_rate, ratio, strength=strength)

    reporter.progress(24, "render")
    counted = [1]

    def chunk_done(chunk, count, complete):
        counted[0] = count
        if not complete:
            reporter.line("CHUNK|%d|%d" % (chunk + 1, count))
            return
        if args.resume_state:
            write_json(args.resume_state, {"engine": ENGINE_NAME, "completedChunks": chunk + 1,
                                           "chunkCount": count, "complete": False})
        reporter.line("CHUNK|%d|%d|complete" % (chunk + 1, count))
        if max_runtime > 0.0 and time.monotonic() - started > max_runtime:
            raise CloneError("err_runtime")

    converted = shift_pitch(performance, rate, PitchShifter(ratio, gain, silence), args.chunk_seconds, chunk_done)
    chunk_count = counted[0]

    reporter.progress(82, "finish")
    target_level = rms_of_active(performance, silence)
    converted_level = rms_of_active(converted, silence * 0.5)
    if converted_level > 0.0 and target_level > 0.0:
        converted = converted * (target_level / converted_level)
    raw = converted.copy()
    clarity = max(0.0, min(1.0, args.generated_consonant_clarity))
    mix = max(0.0, min(1.0, args.source_audio_mix))
    final = (1.0 - mix) * converted + mix * performance
    if clarity > 0.0:
        final = final + clarity * high_pass(performance, rate)
    peak = float(np.max(np.abs(final))) if len(final) else 0.0
    if peak > 0.98:
        final = final * (0.98 / peak)
    peak_raw = float(np.max(np.abs(raw))) if len(raw) else 0.0
    if peak_raw > 0.98:
        raw = raw * (0.98 / peak_raw)

    reporter.progress(92, "write")
    write_wav(args.performance_source_output, performance, channels, rate)
    write_wav(args.raw_output, raw.astype(np.float32), channels, rate)
    write_wav(args.output, final.astype(np.float32), channels, rate)
    write_json(args.manifest, {
        "engine": ENGINE_NAME,
        "engineVersion": ENGINE_VERSION,
        "mode": "systemtest" if args.preview_duration > 0.0 else "full",
        "performanceReference": os.path.abspath(args.performance_reference),
        "targetVoice": os.path.abspath(args.target_voice),
        "output": os.path.abspath(args.output),
        "performanceSourceOutput": os.path.abspath(args.performance_source_output),
        "rawOutput": os.path.abspath(args.raw_output) if args.raw_output else None,
        "sampleRate": rate,
        "channels": channels,
        "durationSeconds": round(len(performance) / float(rate), 3),
        "semiToneShift": shift,
        "appliedOctaves": octaves,
        "automaticRegister": bool(args.auto_octave_shift),
        "registerDeltaSemitones": round(register_delta, 3),
        "compatibilityRisk": risk,
        "chunkSeconds": args.chunk_seconds,
        "chunkOverlapSeconds": args.chunk_overlap_seconds,
        "chunkCount": chunk_count,
        "device": reporter.device,
        "uiLanguage": args.ui_language,
        "renderSeconds": round(time.monotonic() - started, 3),
    })
    if args.resume_state:
        write_json(args.resume_state, {"engine": ENGINE_NAME, "completedChunks": chunk_count,
                                       "chunkCount": chunk_count, "complete": True})
    reporter.progress(100, "done")


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    # No GPU code here: every device request runs on the processor.
    reporter = Reporter(args.ui_language == "en", "cpu")
    try:
        render(args, reporter)
    except CloneError as error:
        reporter.stop_heartbeat()
        text = reporter.text(error.key)
        reporter.line("NEURAL_CLONE_ERROR: " + (text + ": " + error.detail if error.detail else text))
        return 2
    except Exception as error:  # anything else still ends with the marker the plug-in looks for
        reporter.stop_heartbeat()
        reporter.line("NEURAL_CLONE_ERROR: %s: %s" % (reporter.text("err_unexpected"), error))
        return 1
    reporter.stop_heartbeat()
    return 0


if __name__ == "__main__":
    sys.exit(main())
