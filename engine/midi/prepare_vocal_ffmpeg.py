"""Audio loading for the stand-in separation: libsndfile first, ffmpeg for anything it cannot read.

The separation script imports this module from its own folder, so the plug-in stages it next to its
writable copy of separate.py.
"""

import os
import shutil
import subprocess
import tempfile

import numpy as np
import soundfile as sf


def load_audio(path):
    """The song as float64 samples shaped (frames, channels), and its sample rate."""
    try:
        data, sr = sf.read(path, dtype="float64", always_2d=True)
        return data, int(sr)
    except (RuntimeError, sf.LibsndfileError) as error:
        ffmpeg = shutil.which("ffmpeg")
        if ffmpeg is None:
            raise RuntimeError("Cannot read the source audio (%s) and ffmpeg is not installed." % error)
    with tempfile.TemporaryDirectory() as tmp:  # TMP/TEMP point into the job's own folder
        wav = os.path.join(tmp, "decoded.wav")
        subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-y", "-i", path, "-c:a", "pcm_f32le", wav],
                       check=True, stdin=subprocess.DEVNULL)
        data, sr = sf.read(wav, dtype="float64", always_2d=True)
    return np.ascontiguousarray(data), int(sr)
