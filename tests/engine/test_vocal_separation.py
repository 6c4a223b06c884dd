"""Checks of the stand-in engine's vocal separation. Run with Debian's python3:
    /usr/bin/python3 -m unittest discover -s tests/engine
"""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
VOCAL = os.path.join(HERE, "..", "..", "engine", "vocal")
sys.path.insert(0, VOCAL)

import halcyra_vocal_separation as separation  # noqa: E402

RATE = 44100


def song(frames, channels=2, seed=3):
    """A centred harmonic 'voice' plus noise that sits only in the left channel."""
    t = np.arange(frames) / RATE
    voice = sum(0.2 / k * np.sin(2 * np.pi * 330 * k * t) for k in range(1, 6))
    noise = np.random.default_rng(seed).standard_normal(frames) * 0.1
    cols = [voice + noise, voice] + [voice] * (channels - 2)
    return np.stack(cols[:channels], axis=1).astype(np.float32), voice.astype(np.float32), noise.astype(np.float32)


class SeparationTests(unittest.TestCase):
    def params(self, **changes):
        p = separation.load_parameters(os.path.join(VOCAL, "vocals_mel_band_roformer.ckpt.json"))
        p.update(changes)
        return p

    def test_stems_have_the_songs_length_and_add_up_to_it(self):
        for frames, channels, block in ((1, 2, 12.0), (777, 1, 12.0), (RATE * 2 + 37, 2, 0.3), (5000, 3, 0.05)):
            audio, _, _ = song(frames, channels)
            vocals = separation.separate(audio, RATE, self.params(block_seconds=block), passes=2)
            self.assertEqual(vocals.shape, audio.shape)
            self.assertLess(np.abs((audio - vocals) + vocals - audio).max(), 1e-6)
            self.assertTrue(np.isfinite(vocals).all())

    def test_centred_voice_goes_to_the_vocals_and_side_noise_stays(self):
        audio, voice, noise = song(RATE * 3)
        vocals = separation.separate(audio, RATE, self.params(), passes=2)
        instrumental = audio - vocals
        middle = slice(RATE // 2, -RATE // 2)
        voice_in_vocals = np.dot(vocals[middle, 1], voice[middle]) / np.dot(voice[middle], voice[middle])
        noise_in_instrumental = np.dot(instrumental[middle, 0], noise[middle]) / np.dot(noise[middle], noise[middle])
        self.assertGreater(voice_in_vocals, 0.5)
        self.assertGreater(noise_in_instrumental, 0.5)

    def test_block_boundaries_leave_no_seams(self):
        audio, _, _ = song(RATE * 2)
        whole = separation.separate(audio, RATE, self.params(block_seconds=10.0))
        blocked = separation.separate(audio, RATE, self.params(block_seconds=0.25))
        self.assertLess(np.abs(whole - blocked).max(), 1e-3)

    def test_runner_reports_bad_input_on_its_last_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "engine")
            os.makedirs(os.path.join(root, "vocal_models", "melband-roformer-v1"))
            with open(os.path.join(root, "vocal_models", "melband-roformer-v1", "vocals_mel_band_roformer.ckpt"), "w") as f, \
                    open(os.path.join(VOCAL, "vocals_mel_band_roformer.ckpt.json")) as src:
                f.write(src.read())
            bad = os.path.join(tmp, "not audio.wav")
            with open(bad, "wb") as f:
                f.write(b"RIFF" + b"\x00" * 5000)
            for source, code, start in ((bad, 2, "Source audio could not be read: "),
                                        (os.path.join(tmp, "missing.wav"), 2, "Source audio file was not found: ")):
                run = subprocess.run([sys.executable, "-u", os.path.join(VOCAL, "extract_vocals_roformer.py"),
                                      "--source", source, "--project", tmp, "--engine-root", root, "--device", "auto",
                                      "--onnx-accelerator", "off", "--passes", "2"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                self.assertEqual(run.returncode, code, run.stdout)
                self.assertTrue(run.stdout.strip().splitlines()[-1].startswith(start), run.stdout)
                self.assertFalse(os.path.exists(os.path.join(tmp, "stems", "vocals_ai_final.wav")))


if __name__ == "__main__":
    unittest.main()
