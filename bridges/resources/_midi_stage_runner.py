# Stage runner of the MIDI extraction job. The plug-in writes this file into every MIDI job folder
# and starts each engine stage through it:
#     python -X utf8 -u _midi_stage_runner.py <stage script> <stage options...>
# It keeps every cache and temporary write in per-user folders (the engine folder may be read-only),
# prints a heartbeat while the stage works, runs the script's main() and prints the stage's success
# marker only when main() returned normally.
import os
import runpy
import sys
import threading
import time


class _LineGate:
    """Passes a stream's text on in whole lines, so a heartbeat never lands inside a line."""

    def __init__(self, stream, lock):
        self._stream = stream
        self._lock = lock
        self._pending = ""

    def write(self, text):
        with self._lock:
            self._pending += text
            cut = self._pending.rfind("\n")
            if cut < 0 and len(self._pending) > 65536:
                cut = len(self._pending) - 1
            if cut >= 0:
                self._stream.write(self._pending[:cut + 1])
                self._pending = self._pending[cut + 1:]
                self._stream.flush()
        return len(text)

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def flush(self):
        with self._lock:
            self._stream.flush()

    def finish(self):
        # A line the script left open is ended here, so that nothing printed later joins it.
        with self._lock:
            if self._pending:
                self._stream.write(self._pending + "\n")
                self._pending = ""
            self._stream.flush()

    def __getattr__(self, name):
        return getattr(self._stream, name)


def _heartbeat(stop, started, script_name, out, lock):
    beat = 1
    while not stop.wait(max(0.0, started + 2.0 * beat - time.monotonic())):
        line = "HEARTBEAT|%d|%s\n" % (int(time.monotonic() - started), script_name)
        try:
            with lock:
                out.write(line)
                out.flush()
        except (OSError, ValueError):
            return
        beat += 1


def _cached_band_onsets(script_globals):
    # The drum analysis asks for onsets once per drum band; the spectrogram of the whole song is the
    # same every time, so it is computed once per signal and sample rate. The entry keeps the signal
    # itself, so an identity can never be reused by another array while its entry exists.
    cache = {}

    def band_onsets(signal, sr, low, high, delta):
        librosa = script_globals["librosa"]
        np = script_globals["np"]
        key = (id(signal), int(sr))
        entry = cache.get(key)
        if entry is None or entry[0] is not signal:
            magnitude = np.abs(librosa.stft(signal, n_fft=2048, hop_length=256))
            freqs = librosa.fft_frequencies(sr=sr, n_fft=2048)
            entry = (signal, magnitude, freqs)
            cache[key] = entry
        magnitude, freqs = entry[1], entry[2]
        band = magnitude[(freqs >= low) & (freqs < high)]
        if band.size == 0:
            return np.array([]), np.array([])
        db = librosa.amplitude_to_db(band + 1e-8, ref=np.max)
        envelope = librosa.onset.onset_strength(S=db, sr=sr, hop_length=256)
        frames = librosa.onset.onset_detect(onset_envelope=envelope, sr=sr, hop_length=256, pre_max=3,
                                            post_max=3, pre_avg=7, post_avg=7, delta=delta, wait=3,
                                            backtrack=False)
        if len(frames) == 0:
            return np.array([]), np.array([])
        return librosa.frames_to_time(frames, sr=sr, hop_length=256), envelope[frames]

    return band_onsets


def _run():
    if len(sys.argv) < 2 or not sys.argv[1]:
        sys.exit("Missing MIDI engine target script")

    target = os.path.abspath(sys.argv[1])
    script_name = os.path.basename(target)
    job_root = os.path.dirname(os.path.abspath(__file__))

    target_dir = os.path.dirname(target)
    if target_dir not in sys.path:
        sys.path.insert(0, target_dir)

    cache_root = os.path.join(os.path.dirname(os.path.dirname(job_root)), "_midi_runtime_cache")
    temp_dir = os.path.join(job_root, "_midi_tmp")
    os.makedirs(cache_root, exist_ok=True)
    os.makedirs(temp_dir, exist_ok=True)

    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.environ["NUMBA_CACHE_DIR"] = os.path.join(cache_root, "numba")
    os.environ["MPLCONFIGDIR"] = os.path.join(cache_root, "matplotlib")
    os.environ["XDG_CACHE_HOME"] = os.path.join(cache_root, "xdg")
    os.environ["HF_HOME"] = os.path.join(cache_root, "huggingface")
    os.environ["TORCH_HOME"] = os.path.join(cache_root, "torch")
    os.environ["TMP"] = temp_dir
    os.environ["TEMP"] = temp_dir
    sys.dont_write_bytecode = True

    lock = threading.RLock()
    real_out, real_err = sys.stdout, sys.stderr
    gate_out, gate_err = _LineGate(real_out, lock), _LineGate(real_err, lock)
    sys.stdout, sys.stderr = gate_out, gate_err

    started = time.monotonic()
    stop = threading.Event()
    heartbeat = threading.Thread(target=_heartbeat, name="HLC MIDI heartbeat", daemon=True,
                                 args=(stop, started, script_name, real_out, lock))
    heartbeat.start()
    try:
        print("PROGRESS:1:Private MIDI runtime started", flush=True)
        sys.argv = [target] + sys.argv[2:]
        namespace = runpy.run_path(target, run_name="hlc_midi_engine")
        main = namespace.get("main")
        if not callable(main):
            sys.exit("MIDI engine script has no main(): " + target)
        if script_name.lower() == "analyze_midi.py" and "band_onsets" in main.__globals__:
            # run_path hands back a copy of the script's globals; main() looks names up in the
            # original ones, so the replacement goes there.
            main.__globals__["band_onsets"] = _cached_band_onsets(main.__globals__)
        result = main()
        if result is not None and result != 0:
            sys.exit(result if isinstance(result, int) else 1)
        gate_out.finish()
        gate_err.finish()
        print("MIDI_STAGE_SUCCESS|" + script_name, flush=True)
    finally:
        stop.set()
        heartbeat.join()
        gate_out.finish()
        gate_err.finish()
        sys.stdout, sys.stderr = real_out, real_err


if __name__ == "__main__":
    _run()
