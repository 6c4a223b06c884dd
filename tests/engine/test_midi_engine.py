"""The stand-in MIDI engine scripts on rendered audio, each run through the stage runner."""

import os
import runpy
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RUNNER = os.path.join(ROOT, "bridges", "resources", "_midi_stage_runner.py")
ENGINE = os.path.join(ROOT, "engine", "midi")
PYTHON = "/usr/bin/python3"
STAGE_SCRIPTS = ("separate.py", "analyze_midi.py", "analyze_tonal.py", "midi_multi_engine.py")

sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
sys.path.insert(0, ENGINE)
import midi_common  # noqa: E402
import midi_fixtures  # noqa: E402


class MidiJob:
    """A MIDI job folder inside a jobs folder, with the runner written into it."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="hlc_engine_")
        self.folder = os.path.join(self.base, "jobs", "job_1", "midi_extraction")
        os.makedirs(os.path.join(self.folder, "stems"))
        self.runner = os.path.join(self.folder, "_midi_stage_runner.py")
        shutil.copy(RUNNER, self.runner)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def stage(self, script, *options):
        env = dict(os.environ)
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        result = subprocess.run([PYTHON, "-X", "utf8", "-u", self.runner, script, *options],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=120)
        lines = result.stdout.decode("utf-8").splitlines()
        return result.returncode, lines

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def engine_script(name):
    return os.path.join(ENGINE, name)


class ScriptShapeTests(unittest.TestCase):
    def test_scripts_do_no_work_at_import_and_define_main(self):
        for name in STAGE_SCRIPTS:
            with self.subTest(script=name):
                cwd = os.getcwd()
                with tempfile.TemporaryDirectory() as tmp:
                    os.chdir(tmp)
                    try:
                        namespace = runpy.run_path(engine_script(name), run_name="hlc_midi_engine")
                    finally:
                        os.chdir(cwd)
                    self.assertEqual(os.listdir(tmp), [])
                self.assertTrue(callable(namespace.get("main")))
        self.assertTrue(callable(runpy.run_path(engine_script("analyze_midi.py"), run_name="x")["band_onsets"]))


class SeparationTests(unittest.TestCase):
    def setUp(self):
        self.job = MidiJob()
        self.addCleanup(self.job.remove)
        # The separation script imports its loader from its own folder, as it does when staged.
        self.script = self.job.path("_midi_separate_runtime.py")
        shutil.copy(engine_script("separate.py"), self.script)
        shutil.copy(engine_script("prepare_vocal_ffmpeg.py"), self.job.folder)

    def separate(self, source):
        return self.job.stage(self.script, "--source", source, "--output", self.job.folder, "--quality", "Hoch",
                              "--device", "auto", "--stem-mode", "detail")

    def test_four_stems_match_the_song_and_add_up_to_it(self):
        rng = np.random.default_rng(3)
        cases = [(44100, 2, 2.3), (48000, 1, 1.7), (22050, 2, 20.6)]  # the last spans two segments
        for sr, channels, seconds in cases:
            with self.subTest(sr=sr, channels=channels):
                frames = int(sr * seconds)
                t = np.arange(frames) / sr
                mix = 0.3 * np.sin(2 * np.pi * 110 * t)[:, None] + rng.normal(0, 0.05, (frames, channels))
                source = os.path.join(self.job.base, "song.wav")
                sf.write(source, mix if channels > 1 else mix[:, 0], sr, subtype="PCM_24")
                code, lines = self.separate(source)
                self.assertEqual(code, 0, lines[-5:])
                self.assertEqual(lines[-1], "MIDI_STAGE_SUCCESS|_midi_separate_runtime.py")
                song = sf.read(source, always_2d=True)[0]
                total = np.zeros_like(song)
                for name in ("drums", "bass", "vocals", "other"):
                    info = sf.info(self.job.path("stems", name + ".wav"))
                    self.assertEqual((info.samplerate, info.channels, info.frames), (sr, channels, frames))
                    total += sf.read(self.job.path("stems", name + ".wav"), always_2d=True)[0]
                self.assertLess(np.abs(total - song).max(), 1e-5)
                bass = sf.read(self.job.path("stems", "bass.wav"), always_2d=True)[0]
                self.assertGreater(np.sqrt((bass ** 2).mean()), 0.5 * 0.3 / np.sqrt(2))

    def test_unreadable_source_fails_without_marker(self):
        source = os.path.join(self.job.base, "song.wav")
        with open(source, "wb") as f:
            f.write(b"not audio at all" * 400)
        env_path = os.environ.get("PATH", "")
        os.environ["PATH"] = "/nonexistent"  # no ffmpeg fallback either
        try:
            code, lines = self.separate(source)
        finally:
            os.environ["PATH"] = env_path
        self.assertEqual(code, 1)
        self.assertNotIn("MIDI_STAGE_SUCCESS|_midi_separate_runtime.py", lines)
        self.assertTrue(lines[-1].startswith("RuntimeError: Cannot read the source audio"), lines[-1])


class DrumAnalysisTests(unittest.TestCase):
    def test_rendered_drums_come_back_with_kick_and_snare_onsets(self):
        for sr in (44100, 22050):
            with self.subTest(sample_rate=sr):
                job = MidiJob()
                self.addCleanup(job.remove)
                midi_fixtures.render(midi_fixtures.drum_midi(), job.path("stems", "drums.wav"), sr)
                code, lines = job.stage(engine_script("analyze_midi.py"), "--project", job.folder)
                self.assertEqual(code, 0, lines[-5:])
                self.assertEqual(lines[-1], "MIDI_STAGE_SUCCESS|analyze_midi.py")
                notes = midi_common.read_notes(job.path("midi", "drums_type1.mid"))
                self.assertTrue(all(n[4] == 9 for n in notes))
                for drum in (midi_fixtures.KICK, midi_fixtures.SNARE):
                    expected = midi_fixtures.expected_onsets(drum)
                    found = [n[0] for n in notes if n[2] == drum]
                    self.assertEqual(len(found), len(expected), (drum, found))
                    for want, got in zip(expected, found):
                        self.assertLess(abs(want - got), 0.030, (drum, expected, found))
                bpm = midi_common.project_bpm(job.folder)
                self.assertLess(abs(bpm - midi_fixtures.BPM), 6.0)


def onset_f1(found, expected, tolerance=0.030):
    """F1 of found onset times against expected ones, each expected onset matched at most once."""
    unmatched = list(expected)
    hits = 0
    for t in found:
        match = next((e for e in unmatched if abs(e - t) <= tolerance), None)
        if match is not None:
            unmatched.remove(match)
            hits += 1
    if hits == 0:
        return 0.0
    precision, recall = hits / float(len(found)), hits / float(len(expected))
    return 2 * precision * recall / (precision + recall)


class DrumsInAMixTests(unittest.TestCase):
    """The first two stages on whole songs: what the drums MIDI holds when more than drums play."""

    def drums_of(self, song_writer):
        job = MidiJob()
        self.addCleanup(job.remove)
        source = song_writer(os.path.join(job.base, "song.wav"))
        staged = job.path("_midi_separate_runtime.py")
        shutil.copy(engine_script("separate.py"), staged)
        shutil.copy(engine_script("prepare_vocal_ffmpeg.py"), job.folder)
        code, lines = job.stage(staged, "--source", source, "--output", job.folder, "--quality", "Hoch",
                                "--device", "auto", "--stem-mode", "detail")
        self.assertEqual(code, 0, lines[-5:])
        code, lines = job.stage(engine_script("analyze_midi.py"), "--project", job.folder)
        self.assertEqual(code, 0, lines[-5:])
        found = {}
        for note in midi_common.read_notes(job.path("midi", "drums_type1.mid")):
            found.setdefault(note[2], []).append(note[0])
        return found

    def test_kick_and_snare_under_a_voice_and_no_kick_from_the_bass_alone(self):
        found = self.drums_of(midi_fixtures.render_band_with_voice)
        for drum in (midi_fixtures.KICK, midi_fixtures.SNARE):
            with self.subTest(drum=drum):
                times = found.get(drum, [])
                self.assertGreaterEqual(onset_f1(times, midi_fixtures.band_onsets_of(drum)), 0.8,
                                        (times, midi_fixtures.band_onsets_of(drum)))
        bass_only = midi_fixtures.beats_to_seconds(midi_fixtures.BAND_BARS * 4) - 0.03
        self.assertEqual([t for t in found.get(midi_fixtures.KICK, []) if t >= bass_only], [])

    def test_a_bass_line_alone_gives_no_drums(self):
        found = self.drums_of(lambda path: midi_fixtures.render(midi_fixtures.bass_midi(), path, 22050))
        self.assertEqual(found, {})


class TonalAnalysisTests(unittest.TestCase):
    def test_rendered_bass_line_comes_back_with_its_notes(self):
        job = MidiJob()
        self.addCleanup(job.remove)
        midi_fixtures.render(midi_fixtures.bass_midi(), job.path("stems", "bass.wav"), 44100)
        code, lines = job.stage(engine_script("analyze_tonal.py"), "--project", job.folder, "--bass")
        self.assertEqual(code, 0, lines[-5:])
        notes = midi_common.read_notes(job.path("midi", "bass.mid"))
        expected = midi_fixtures.expected_bass_notes()
        self.assertEqual([n[2] for n in notes], [n[2] for n in expected], notes)
        for (start, _, _), got in zip(expected, notes):
            self.assertLess(abs(got[0] - start), 0.05, notes)

    def test_silent_stems_give_valid_empty_parts(self):
        job = MidiJob()
        self.addCleanup(job.remove)
        for name in ("bass", "vocals", "other"):
            sf.write(job.path("stems", name + ".wav"), np.zeros(44100), 44100)
        code, lines = job.stage(engine_script("analyze_tonal.py"), "--project", job.folder, "--bass", "--vocals",
                                "--chords")
        self.assertEqual(code, 0, lines[-5:])
        for name in ("bass.mid", "vocal_melody.mid", "chords.mid"):
            self.assertEqual(midi_common.read_notes(job.path("midi", name)), [])


if __name__ == "__main__":
    unittest.main()
