# Written by the Halcyra plug-in into each job folder: starts the engine's runner in UTF-8 mode.
import os
import runpy
import sys

os.environ["PYTHONUTF8"] = "1"
os.environ["PYTHONIOENCODING"] = "utf-8"

if len(sys.argv) < 2:
    print("usage: hlc_python_utf8_bootstrap.py <runner> [options]", flush=True)
    sys.exit(2)

runner = os.path.abspath(sys.argv[1])
options = sys.argv[2:]

device = options[options.index("--device") + 1] if "--device" in options[:-1] else ""
if sys.platform == "darwin" and os.path.basename(runner) == "extract_vocals_scnet.py" and device == "cpu":
    threads = max(1, min(4, (os.cpu_count() or 2) // 2))
    for name in ("OMP_NUM_THREADS", "MKL_NUM_THREADS", "VECLIB_MAXIMUM_THREADS", "OPENBLAS_NUM_THREADS"):
        os.environ[name] = str(threads)
    try:
        os.nice(5)
    except OSError:
        pass
    print("SCNET_CPU_THREAD_LIMIT|%d" % threads, flush=True)

for stream in (sys.stdout, sys.stderr):
    try:
        stream.reconfigure(encoding="utf-8", errors="backslashreplace", line_buffering=True)
    except Exception:
        pass

sys.path.insert(0, os.path.dirname(runner))
sys.argv = [runner] + options
runpy.run_path(runner, run_name="__main__")
