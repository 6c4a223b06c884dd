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


def sung_vowel(f0, seconds, formants, rate=RATE, channels=1):
    """A harmonic tone with light vibrato whose harmonics are weighted by resonances at `formants`."""
    t = np.arange(int(seconds * rate)) / rate
    phase = 2 * np.pi * np.cumsum(f0 * (1 + 0.01 * np.sin(2 * np.pi * 5 * t))) / rate
    x = np.zeros_like(t)
    for h in range(1, 40):
        if f0 * h > rate / 2 - 500:
            break
        weight = sum(np.exp(-((f0 * h - f) / 200.0) ** 2) for f in formants) + 0.02
        x += weight * np.sin(h * phase)
    edge = np.minimum(1.0, np.minimum(t * 20, (seconds - t) * 20))
    x = (0.3 * x / np.max(np.abs(x)) * edge).astype(np.float32)
    return np.repeat(x[:, None], channels, axis=1) if channels > 1 else x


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
                               delta=0.5)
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

    def test_chosen_shift_and_german_messages(self):
        performance = self.write("performance.wav", sung_vowel(220.0, 2.0, (700, 1200)))
        reference = self.write("reference.wav", sung_vowel(330.0, 2.0, (700, 1200)))
        run = Run(self.dir, performance, reference, ["--semi-tone-shift", "-5", "--ui-language", "de"])
        self.assertEqual(run.code, 0, run.lines)
        self.assertEqual(run.json_line("VOICE_OCTAVE_SELECTION|")["semiToneShift"], -5)
        self.assertIn("Sänger-Austausch abgeschlossen", run.lines_with("PROGRESS|100|")[0])
        output, rate = sf.read(run.out, dtype="float32")
        self.assertEqual(len(output), 2 * RATE)  # no preview duration: the whole performance
        self.assertAlmostEqual(runner.median_pitch_midi(output, rate, -50.0), 52.0, delta=0.5)
        # Far from the reference's register: the runner says so and renders conservatively.
        self.assertIn(run.json_line("VOICE_REFERENCE_COMPATIBILITY|")["risk"], ("high", "extreme"))
        self.assertTrue(run.lines_with("CROSS_REGISTER_MODE|"))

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
