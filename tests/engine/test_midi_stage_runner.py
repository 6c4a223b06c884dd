"""The MIDI stage runner (bridges/resources/_midi_stage_runner.py) run as the bridge runs it."""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RUNNER = os.path.join(ROOT, "bridges", "resources", "_midi_stage_runner.py")
ENGINE = os.path.join(ROOT, "engine", "midi")
PYTHON = "/usr/bin/python3"

sys.dont_write_bytecode = True
sys.path.insert(0, ENGINE)
import analyze_midi  # noqa: E402
import spectral_lite  # noqa: E402


class JobFolder:
    """jobs/job_1/midi_extraction with the runner in it, and an engine folder beside the jobs."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="hlc_runner_")
        self.jobs = os.path.join(self.base, "jobs")
        self.job = os.path.join(self.jobs, "job_1", "midi_extraction")
        self.engine = os.path.join(self.base, "engine")
        os.makedirs(self.job)
        os.makedirs(self.engine)
        self.runner = os.path.join(self.job, "_midi_stage_runner.py")
        shutil.copy(RUNNER, self.runner)
        shutil.copy(os.path.join(ENGINE, "spectral_lite.py"), self.engine)

    def script(self, name, text):
        path = os.path.join(self.engine, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        return path

    def run(self, *args, env=None):
        full_env = dict(os.environ)
        full_env.pop("PYTHONDONTWRITEBYTECODE", None)
        full_env.update(env or {})
        result = subprocess.run([PYTHON, "-X", "utf8", "-u", self.runner, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=full_env, cwd=self.base, timeout=60)
        return result.returncode, result.stdout.decode("utf-8").splitlines()

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


class StageRunnerTests(unittest.TestCase):
    def setUp(self):
        self.folder = JobFolder()
        self.addCleanup(self.folder.remove)

    def test_environment_paths_and_arguments_seen_by_the_script(self):
        target = self.folder.script("env_probe.py", """
            import os, sys
            print("NAME|" + __name__)
            def main():
                for key in ("PYTHONDONTWRITEBYTECODE", "NUMBA_CACHE_DIR", "MPLCONFIGDIR", "XDG_CACHE_HOME",
                            "HF_HOME", "TORCH_HOME", "TMP", "TEMP"):
                    print("ENV|%s|%s" % (key, os.environ.get(key)))
                print("ARGV|" + "|".join(sys.argv))
                print("PATH0|" + sys.path[0])
                print("NOBYTECODE|%s" % sys.dont_write_bytecode)
            if __name__ == "__main__":
                print("MAIN_BLOCK_RAN")
            """)
        code, lines = self.folder.run(target, "--project", "/some where/ü", "")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines[0], "PROGRESS:1:Private MIDI runtime started")
        self.assertEqual(lines[-1], "MIDI_STAGE_SUCCESS|env_probe.py")
        self.assertNotIn("MAIN_BLOCK_RAN", lines)
        self.assertIn("NAME|hlc_midi_engine", lines)

        cache = os.path.join(self.folder.jobs, "_midi_runtime_cache")
        temp = os.path.join(self.folder.job, "_midi_tmp")
        expected = {
            "PYTHONDONTWRITEBYTECODE": "1",
            "NUMBA_CACHE_DIR": os.path.join(cache, "numba"),
            "MPLCONFIGDIR": os.path.join(cache, "matplotlib"),
            "XDG_CACHE_HOME": os.path.join(cache, "xdg"),
            "HF_HOME": os.path.join(cache, "huggingface"),
            "TORCH_HOME": os.path.join(cache, "torch"),
            "TMP": temp,
            "TEMP": temp,
        }
        for key, value in expected.items():
            self.assertIn("ENV|%s|%s" % (key, value), lines)
        self.assertTrue(os.path.isdir(cache))
        self.assertTrue(os.path.isdir(temp))
        self.assertIn("ARGV|%s|--project|/some where/ü|" % target, lines)
        self.assertIn("PATH0|" + self.folder.engine, lines)
        self.assertIn("NOBYTECODE|True", lines)

    def test_exit_status_and_marker(self):
        cases = [
            # main body, expected exit status, marker expected, expected last line (None: marker)
            ("return 0", 0, True, None),
            ("return None", 0, True, None),
            ("return 3", 3, False, "STARTED"),
            ("raise ValueError('engine broke')", 1, False, "ValueError: engine broke"),
        ]
        for body, status, marker, last in cases:
            with self.subTest(body=body):
                target = self.folder.script("stage.py", """
                    def main():
                        print("STARTED")
                        %s
                    """ % body)
                code, lines = self.folder.run(target)
                self.assertEqual(code, status, lines)
                self.assertEqual("MIDI_STAGE_SUCCESS|stage.py" in lines, marker, lines)
                if last is not None:
                    self.assertEqual(lines[-1], last)

    def test_script_without_main_and_missing_target(self):
        target = self.folder.script("no_main.py", "VALUE = 1\n")
        code, lines = self.folder.run(target)
        self.assertEqual(code, 1)
        self.assertEqual(lines[-1], "MIDI engine script has no main(): " + target)
        self.assertFalse(any(line.startswith("MIDI_STAGE_SUCCESS|") for line in lines))

        code, lines = self.folder.run()
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["Missing MIDI engine target script"])

    def test_an_open_line_is_ended_before_the_marker(self):
        target = self.folder.script("open_line.py", """
            import sys
            def main():
                sys.stdout.write("no line end")
            """)
        code, lines = self.folder.run(target)
        self.assertEqual(code, 0)
        self.assertEqual(lines[-2:], ["no line end", "MIDI_STAGE_SUCCESS|open_line.py"])

    def test_heartbeat_every_two_seconds_never_inside_a_line(self):
        # The script writes its lines in small pieces from two threads for a little over four seconds.
        target = self.folder.script("busy.py", """
            import sys, threading, time
            def writer(tag):
                end = time.monotonic() + 4.3
                n = 0
                while time.monotonic() < end:
                    print(tag, n, "piece", sep="-", end="")
                    sys.stdout.write("-tail")
                    print(flush=(n % 3 == 0))
                    n += 1
                    time.sleep(0.002)
            def main():
                # One writer: two threads of the script may interleave their own partial lines; what is
                # checked here is that the runner's heartbeats never land inside a line.
                other = threading.Thread(target=writer, args=("A",))
                other.start()
                other.join()
                print("ERR-line", file=sys.stderr)
            """)
        with subprocess.Popen([PYTHON, "-X", "utf8", "-u", self.folder.runner, target],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as process:
            started = time.monotonic()
            arrivals = []
            for raw in process.stdout:
                arrivals.append((time.monotonic() - started, raw.decode("utf-8").rstrip("\n")))
            self.assertEqual(process.wait(timeout=30), 0)

        beats = [(t, line) for t, line in arrivals if "HEARTBEAT" in line]
        self.assertEqual([line for _, line in beats], ["HEARTBEAT|2|busy.py", "HEARTBEAT|4|busy.py"])
        # The runner notes its start just before its first line; heartbeats are due 2 and 4 s after that.
        first = arrivals[0][0]
        for (t, _), due in zip(beats, (2.0, 4.0)):
            self.assertGreater(t - first, due - 0.2)
            self.assertLess(t - first, due + 1.0)
        others = [line for _, line in arrivals if "HEARTBEAT" not in line]
        self.assertEqual(others[0], "PROGRESS:1:Private MIDI runtime started")
        self.assertEqual(others[-2:], ["ERR-line", "MIDI_STAGE_SUCCESS|busy.py"])
        body = others[1:-2]
        self.assertGreater(len(body), 100)
        for line in body:
            self.assertRegex(line, r"^A-\d+-piece-tail$")


DRUM_PROBE = """
import numpy as np
import spectral_lite as librosa

def band_onsets(signal, sr, low, high, delta):
    raise RuntimeError("the script's own band_onsets ran")

def main():
    calls = [0]
    real_stft = librosa.stft
    def counting_stft(*args, **kwargs):
        calls[0] += 1
        return real_stft(*args, **kwargs)
    librosa.stft = counting_stft
    sr = 22050
    signal = np.zeros(sr * 2)
    for start in (0.5, 1.0, 1.5):
        n = int(start * sr)
        signal[n:n + 2000] = np.sin(2 * np.pi * 60 * np.arange(2000) / sr) * np.exp(-np.arange(2000) / 400.0)
    for low, high in ((20, 150), (150, 400), (400, 2000), (2000, 6000), (6000, 11000)):
        times, strengths = band_onsets(signal, sr, low, high, 0.07)
    times, strengths = band_onsets(signal.copy(), sr, 20, 150, 0.07)
    print("ONSETS|" + " ".join("%.3f" % t for t in times))
    print("STFT_CALLS|%d" % calls[0])
"""


class CachedBandOnsetsTests(unittest.TestCase):
    def setUp(self):
        self.folder = JobFolder()
        self.addCleanup(self.folder.remove)

    def test_replacement_is_what_main_calls_for_the_drum_script_only(self):
        for name, replaced in (("analyze_midi.py", True), ("Analyze_MIDI.py", True), ("analyze_tonal.py", False)):
            with self.subTest(script=name):
                target = self.folder.script(name, DRUM_PROBE)
                code, lines = self.folder.run(target)
                if replaced:
                    self.assertEqual(code, 0, lines)
                    # Five bands of one signal share one spectrogram; a new signal object gets its own.
                    self.assertIn("STFT_CALLS|2", lines)
                    onsets = [l for l in lines if l.startswith("ONSETS|")][0].split("|")[1].split()
                    self.assertEqual(len(onsets), 3, lines)
                else:
                    self.assertEqual(code, 1)
                    self.assertEqual(lines[-1], "RuntimeError: the script's own band_onsets ran")

    def test_replacement_gives_the_engine_function_results(self):
        spec = importlib.util.spec_from_file_location("hlc_stage_runner_under_test", RUNNER)
        runner = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(runner)  # defines functions only: the runner works under __main__
        cached = runner._cached_band_onsets({"librosa": spectral_lite, "np": np})

        rng = np.random.default_rng(7)
        sr = 44100
        signal = rng.normal(0, 0.01, sr * 2)
        for start in (0.3, 0.8, 1.1, 1.6):
            n = int(start * sr)
            signal[n:n + 3000] += rng.normal(0, 0.5, 3000) * np.exp(-np.arange(3000) / 500.0)
        for low, high, delta in ((20, 120, 0.08), (150, 5000, 0.08), (6000, 12000, 0.06), (30000, 40000, 0.1)):
            expected = analyze_midi.band_onsets(signal, sr, low, high, delta)
            got = cached(signal, sr, low, high, delta)
            np.testing.assert_allclose(got[0], expected[0])
            np.testing.assert_allclose(got[1], expected[1])


if __name__ == "__main__":
    unittest.main()
