"""Tests of the stand-in singer-replacement runner.

Run with Debian's interpreter (it has numpy, scipy and soundfile):
    /usr/bin/python3 -m unittest discover -s tests/engine -p 'test_voice*.py'
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "..", "engine", "voice", "render_direct_singing_voice_conversion.py")
sys.path.insert(0, os.path.dirname(RUNNER))

import render_direct_singing_voice_conversion as runner  # noqa: E402

RATE = 22050


def sung_vowel(f0, seconds, formants, rate=RATE, channels=1, vibrato=0.01):
    """A harmonic tone with light vibrato whose harmonics are weighted by resonances at `formants`."""
    t = np.arange(int(seconds * rate)) / rate
    phase = 2 * np.pi * np.cumsum(f0 * (1 + vibrato * np.sin(2 * np.pi * 5 * t))) / rate
    x = np.zeros_like(t)
    for h in range(1, 40):
        if f0 * h > rate / 2 - 500:
            break
        weight = sum(np.exp(-((f0 * h - f) / 200.0) ** 2) for f in formants) + 0.02
        x += weight * np.sin(h * phase)
    edge = np.minimum(1.0, np.minimum(t * 20, (seconds - t) * 20))
    x = (0.3 * x / np.max(np.abs(x)) * edge).astype(np.float32)
    return np.repeat(x[:, None], channels, axis=1) if channels > 1 else x


def harmonic_tone(f0, seconds, rate=RATE):
    """A steady tone with every harmonic below the Nyquist frequency at 1/h."""
    t = np.arange(int(seconds * rate)) / rate
    x = sum(np.sin(2 * np.pi * f0 * h * t) / h for h in range(1, 200) if f0 * h < rate / 2 - 500)
    edge = np.minimum(1.0, np.minimum(t * 20, (seconds - t) * 20))
    return (0.3 * x / np.max(np.abs(x)) * edge).astype(np.float32)


def semitones(frequency):
    return 12.0 * np.log2(frequency / 440.0) + 69.0


def yin_pitch(x, rate, low=25.0, high=2000.0):
    """Median pitch (MIDI note) of the louder frames, by a YIN tracker of the test's own over a wider range
    than the runner's (its cumulative-mean-normalised difference, first dip below 0.15, parabolic peak)."""
    max_lag, min_lag = int(rate / low), int(rate / high)
    window = max_lag + 256
    notes = []
    level = np.sqrt(np.mean(x.astype(np.float64) ** 2))
    for start in range(0, len(x) - window - max_lag, window // 2):
        frame = x[start:start + window + max_lag].astype(np.float64)
        if np.sqrt(np.mean(frame ** 2)) < 0.3 * level:
            continue
        head = frame[:window]
        energy = np.concatenate([[0.0], np.cumsum(frame ** 2)])
        cross = np.fft.irfft(np.conj(np.fft.rfft(head, 4 * window)) * np.fft.rfft(frame, 4 * window))[:max_lag + 1]
        lags = np.arange(max_lag + 1)
        diff = energy[window] + energy[lags + window] - energy[lags] - 2.0 * cross
        diff[0] = 0.0
        normalised = np.ones_like(diff)
        normalised[1:] = diff[1:] * lags[1:] / np.maximum(np.cumsum(diff[1:]), 1e-12)
        below = np.flatnonzero(normalised[min_lag:max_lag] < 0.15)
        if below.size == 0:
            continue
        lag = int(below[0]) + min_lag
        while lag + 1 < max_lag and normalised[lag + 1] < normalised[lag]:
            lag += 1
        a, b, c = normalised[lag - 1:lag + 2]
        offset = 0.5 * (a - c) / (a - 2 * b + c) if abs(a - 2 * b + c) > 1e-12 else 0.0
        notes.append(semitones(rate / (lag + offset)))
    return float(np.median(notes))


def share_on_partials(x, rate, f0, tolerance=0.03):
    """Share of the energy (above 10 Hz, fades left out) within +-tolerance of the partials of f0."""
    segment = x[int(0.1 * rate):len(x) - int(0.1 * rate)].astype(np.float64)
    power = np.abs(np.fft.rfft(segment * np.hanning(len(segment)))) ** 2
    frequencies = np.fft.rfftfreq(len(segment), 1.0 / rate)
    harmonic = np.maximum(1.0, np.round(frequencies / f0))
    near = np.abs(frequencies - harmonic * f0) <= tolerance * harmonic * f0
    audible = frequencies > 10.0
    return power[near & audible].sum() / power[audible].sum()


class Run:
    def __init__(self, folder, performance, reference, extra):
        self.out = os.path.join(folder, "out.wav")
        self.raw = os.path.join(folder, "raw.wav")
        self.source = os.path.join(folder, "source.wav")
        self.manifest = os.path.join(folder, "manifest.json")
        command = [sys.executable, "-X", "utf8", "-u", RUNNER,
                   "--engine-root", folder, "--performance-reference", performance, "--target-voice", reference,
                   "--raw-output", self.raw, "--performance-source-output", self.source, "--output", self.out,
                   "--manifest", self.manifest, "--device", "auto", "--chunk-seconds", "2",
                   "--chunk-overlap-seconds", "1.5", "--resume-state", os.path.join(folder, "resume.json"),
                   "--diffusion-steps", "40", "--silence-threshold-db", "-50", "--source-audio-mix", "0",
                   "--generated-consonant-clarity", "0.08", "--bridge-idle-timeout-seconds", "240",
                   "--bridge-max-runtime-seconds", "900"] + extra
        done = subprocess.run(command, capture_output=True, text=True, encoding="utf-8", timeout=120)
        self.code = done.returncode
        self.lines = done.stdout.splitlines()

    def lines_with(self, prefix):
        return [line for line in self.lines if line.startswith(prefix)]

    def json_line(self, prefix):
        found = self.lines_with(prefix)
        return json.loads(found[-1][len(prefix):]) if found else None


class OctaveChoiceTest(unittest.TestCase):
    def test_choice_brings_the_median_nearest_the_reference(self):
        cases = [  # performance note, reference note, expected octaves
            (57.0, 69.0, 1), (57.0, 45.0, -1), (57.0, 57.0, 0), (57.0, 62.9, 0), (57.0, 63.1, 1),
            (40.0, 80.0, 3), (80.0, 20.0, -3), (60.0, 54.0, 0)]
        for performance, reference, octaves in cases:
            with self.subTest(performance=performance, reference=reference):
                self.assertEqual(runner.choose_octaves(performance, reference), octaves)

    def test_pitch_estimate_of_a_sung_tone(self):
        for f0 in (110.0, 220.0, 440.0):
            with self.subTest(f0=f0):
                note = runner.median_pitch_midi(sung_vowel(f0, 2.0, (700, 1200)), RATE, -50.0)
                self.assertAlmostEqual(note, 69 + 12 * np.log2(f0 / 440.0), delta=0.2)
        self.assertIsNone(runner.median_pitch_midi(np.zeros(RATE, dtype=np.float32), RATE, -50.0))


class PitchShiftTest(unittest.TestCase):
    SHIFTS = (-24, -12, -5, 5, 7, 12, 24)

    def check(self, fixture, f0, rate):
        flat = np.ones(runner.FFT_SIZE // 2 + 1, dtype=np.float32)
        for shift in self.SHIFTS:
            with self.subTest(shift=shift):
                ratio = 2.0 ** (shift / 12.0)
                out = runner.shift_pitch(fixture, rate, runner.PitchShifter(ratio, flat, 10 ** (-50 / 20)), 0.5)
                self.assertEqual((len(out), out.dtype), (len(fixture), np.float32))
                self.assertAlmostEqual(yin_pitch(out, rate), semitones(f0 * ratio), delta=0.1)
                self.assertGreaterEqual(share_on_partials(out, rate, f0 * ratio), 0.9)
                level_db = 20 * np.log10(np.sqrt(np.mean(out ** 2)) / np.sqrt(np.mean(fixture ** 2)))
                self.assertLess(abs(level_db), 1.5)

    def test_steady_harmonic_tone_lands_on_every_shift(self):
        self.check(harmonic_tone(110.0, 1.5), 110.0, RATE)

    def test_sung_tone_with_vibrato_lands_on_every_shift(self):
        self.check(sung_vowel(220.0, 1.5, (700, 1200)), 220.0, RATE)

    def test_extreme_shifts_at_the_clamp(self):
        flat = np.ones(runner.FFT_SIZE // 2 + 1, dtype=np.float32)
        for shift, f0 in ((36, 110.0), (-36, 440.0)):
            with self.subTest(shift=shift):
                ratio = 2.0 ** (shift / 12.0)
                fixture = harmonic_tone(f0, 1.5, 44100)
                out = runner.shift_pitch(fixture, 44100, runner.PitchShifter(ratio, flat, 1e-3), 20.0)
                self.assertEqual(len(out), len(fixture))
                self.assertGreaterEqual(share_on_partials(out, 44100, f0 * ratio), 0.9)


class RunnerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, audio, rate=RATE):
        path = os.path.join(self.dir, name)
        sf.write(path, audio, rate)
        return path

    def test_automatic_register_shifts_the_voice_to_the_reference_octave(self):
        performance = self.write("performance.wav", sung_vowel(220.0, 4.0, (700, 1200), channels=2))
        reference = self.write("reference.wav", sung_vowel(440.0, 2.0, (700, 1200)))
        run = Run(self.dir, performance, reference, ["--preview-duration", "3.0", "--auto-octave-shift",
                                                     "--ui-language", "en"])
        self.assertEqual(run.code, 0, run.lines)
        selection = run.json_line("VOICE_OCTAVE_SELECTION|")
        self.assertEqual((selection["appliedOctaves"], selection["semiToneShift"]), (1, 12))
        self.assertAlmostEqual(selection["registerDeltaSemitones"], 12.0, delta=0.3)

        output, rate = sf.read(run.out, always_2d=True)
        self.assertEqual((rate, output.shape), (RATE, (3 * RATE, 2)))
        self.assertAlmostEqual(runner.median_pitch_midi(output[:, 0].astype(np.float32), rate, -50.0), 69.0,
                               delta=0.1)
        self.assertAlmostEqual(yin_pitch(output[:, 0], rate), 69.0, delta=0.1)
        self.assertGreaterEqual(share_on_partials(sf.read(run.raw)[0][:, 0], rate, 440.0), 0.9)
        for path in (run.raw, run.source):
            self.assertEqual(sf.info(path).frames, 3 * RATE)
        with open(run.manifest, encoding="utf-8") as handle:
            manifest = json.load(handle)
        self.assertEqual((manifest["semiToneShift"], manifest["mode"]), (12, "systemtest"))

        progress = [int(line.split("|")[1]) for line in run.lines_with("PROGRESS|")]
        self.assertEqual(progress, sorted(progress))
        self.assertEqual(progress[-1], 100)
        self.assertTrue(run.lines_with("HEARTBEAT|cpu|"))
        chunks = run.lines_with("CHUNK|")
        self.assertEqual(chunks[-1].split("|")[1:], [chunks[-1].split("|")[2], chunks[-1].split("|")[2],
                                                     "complete"])

    def test_chosen_shift_of_the_full_song_and_german_messages(self):
        performance = self.write("performance.wav", sung_vowel(220.0, 2.0, (700, 1200)))
        reference = self.write("reference.wav", sung_vowel(330.0, 2.0, (700, 1200)))
        run = Run(self.dir, performance, reference, ["--semi-tone-shift", "-5", "--ui-language", "de"])
        self.assertEqual(run.code, 0, run.lines)
        self.assertEqual(run.json_line("VOICE_OCTAVE_SELECTION|")["semiToneShift"], -5)
        self.assertIn("Sänger-Austausch abgeschlossen", run.lines_with("PROGRESS|100|")[0])
        output, rate = sf.read(run.out, dtype="float32")
        self.assertEqual(len(output), 2 * RATE)  # no preview duration: the whole performance
        self.assertAlmostEqual(yin_pitch(output, rate), 52.0, delta=0.1)
        self.assertGreaterEqual(share_on_partials(sf.read(run.raw)[0], rate, 220.0 * 2 ** (-5 / 12)), 0.9)
        # Far from the reference's register: the runner says so and renders conservatively.
        self.assertIn(run.json_line("VOICE_REFERENCE_COMPATIBILITY|")["risk"], ("high", "extreme"))
        self.assertTrue(run.lines_with("CROSS_REGISTER_MODE|"))

    def test_test_and_full_jobs_land_an_upward_shift(self):
        performance = self.write("performance.wav", sung_vowel(196.0, 2.0, (700, 1200)))
        reference = self.write("reference.wav", sung_vowel(392.0, 2.0, (700, 1200)))
        for kind, options, shift in (("test", ["--preview-duration", "1.5"], 12), ("full", [], 12)):
            with self.subTest(kind=kind):
                run = Run(self.dir, performance, reference,
                          options + ["--semi-tone-shift", str(shift), "--ui-language", "en"])
                self.assertEqual(run.code, 0, run.lines)
                raw, rate = sf.read(run.raw, dtype="float32")
                self.assertEqual(len(raw), int((1.5 if options else 2.0) * RATE))
                self.assertAlmostEqual(yin_pitch(raw, rate), semitones(196.0) + shift, delta=0.1)
                self.assertGreaterEqual(share_on_partials(raw, rate, 196.0 * 2 ** (shift / 12.0)), 0.9)

    def test_spectral_envelope_moves_towards_the_reference(self):
        performance = self.write("performance.wav", sung_vowel(200.0, 3.0, (500, 900)))
        reference = self.write("reference.wav", sung_vowel(200.0, 3.0, (2000, 3000)))
        run = Run(self.dir, performance, reference, ["--semi-tone-shift", "0", "--ui-language", "en",
                                                     "--generated-consonant-clarity", "0"])
        self.assertEqual(run.code, 0, run.lines)

        def high_band_share(path):
            audio, rate = sf.read(path, dtype="float32")
            spectrum = np.abs(np.fft.rfft(audio)) ** 2
            frequencies = np.fft.rfftfreq(len(audio), 1.0 / rate)
            return spectrum[frequencies > 1500].sum() / spectrum.sum()

        self.assertGreater(high_band_share(run.out), 4 * high_band_share(performance))

    def test_bad_input_ends_with_the_error_marker(self):
        performance = self.write("performance.wav", sung_vowel(220.0, 2.0, (700, 1200)))
        silent = self.write("silent.wav", np.zeros(2 * RATE, dtype=np.float32))
        broken = os.path.join(self.dir, "broken.wav")
        with open(broken, "wb") as handle:
            handle.write(b"RIFF0000WAVEnot audio")
        cases = [(broken, "en", "target voice reference cannot be read"),
                 (silent, "en", "target voice reference is silent"),
                 (silent, "de", "Zielstimme ist stumm"),
                 (os.path.join(self.dir, "missing.wav"), "en", "target voice reference cannot be read")]
        for reference, language, text in cases:
            with self.subTest(reference=os.path.basename(reference), language=language):
                run = Run(self.dir, performance, reference, ["--semi-tone-shift", "0", "--ui-language", language])
                self.assertNotEqual(run.code, 0)
                self.assertTrue(run.lines[-1].startswith("NEURAL_CLONE_ERROR: " + text), run.lines[-1])
                self.assertFalse(os.path.exists(run.out))


if __name__ == "__main__":
    unittest.main()
