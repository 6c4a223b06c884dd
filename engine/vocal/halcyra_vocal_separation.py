"""Vocal/instrumental separation of the stand-in engine.

A soft time-frequency mask built from three cues:
  * centre similarity: how alike the left and right channel are in level and phase (lead vocals are
    usually mixed to the centre);
  * harmonicity: level that is held over time rather than broadband onsets (sung notes, not drum hits);
  * the vocal band: a smooth weight that fades out below ~200 Hz and above ~8 kHz.
The vocals are the masked mix; the instrumental is the mix minus the vocals, so the two stems add up to the
song sample for sample. The song is processed in overlapping blocks so memory stays small on long songs.
"""
import json
import os
import sys

import numpy as np
import scipy.fft
import soundfile as sf
from scipy.ndimage import uniform_filter1d

DEFAULTS = {
    "n_fft": 2048,
    "hop": 512,
    "centre_power": 2.0,
    "band_hz": [120.0, 250.0, 6000.0, 10000.0],
    "harmonic_frames": 9,
    "harmonic_bins": 33,
    "similarity_frames": 3,
    "block_seconds": 12.0,
}


class SeparationError(Exception):
    """A problem with the input that the user can act on."""


def progress(percent, message):
    print("PROGRESS|%d|%s" % (int(percent), message), flush=True)


def load_parameters(path):
    """Reads model parameters from a checkpoint (a JSON object at its start, zero padding after it) or a
    configuration of "key: value" lines whose values are JSON."""
    params = dict(DEFAULTS)
    with open(path, "rb") as f:
        head = f.read(65536)
    text = head.split(b"\0", 1)[0].decode("utf-8", "replace").strip()
    if text.startswith("{"):
        params.update(json.loads(text))
    else:
        for line in text.splitlines():
            line = line.split("#", 1)[0].strip()
            if ":" in line:
                key, value = (s.strip() for s in line.split(":", 1))
                if key in DEFAULTS and value:
                    params[key] = json.loads(value)
    return params


def _window(n):
    # Periodic Hann split into analysis and synthesis halves; at a hop of n/4 the products sum to 2.
    return np.sqrt(0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(n) / n)).astype(np.float32)


def _stft(x, n, hop, window):
    frames = np.lib.stride_tricks.sliding_window_view(x, n)[::hop]
    return scipy.fft.rfft(frames * window, axis=-1, workers=1)


def _istft(spectrum, n, hop, window, length):
    frames = scipy.fft.irfft(spectrum, n=n, axis=-1, workers=1).astype(np.float32) * window
    count = frames.shape[0]
    out = np.zeros((count - 1) * hop + n, dtype=np.float32)
    overlap = n // hop
    # Frames k, k+overlap, k+2*overlap... do not overlap each other: add each such group at once.
    for k in range(overlap):
        group = frames[k::overlap]
        if group.shape[0] == 0:
            continue
        flat = group.reshape(-1)
        start = k * hop
        out[start:start + flat.shape[0]] += flat
    out *= 1.0 / (overlap / 2.0)
    return out[:length]


def _band_weight(bins, rate, n, band):
    f = np.arange(bins) * rate / n
    lo0, lo1, hi0, hi1 = band
    rise = np.clip((f - lo0) / max(lo1 - lo0, 1e-6), 0.0, 1.0)
    fall = np.clip((hi1 - f) / max(hi1 - hi0, 1e-6), 0.0, 1.0)
    w = rise * fall
    return (0.5 - 0.5 * np.cos(np.pi * w)).astype(np.float32)


def _mask(spectra, band, params, passes):
    """The soft vocal mask for one block, shape (frames, bins); zero outside the vocal band."""
    eps = 1e-9
    frames, bins = spectra[0].shape
    # Nothing above the band's top or below its bottom can reach the vocals: work on the band only.
    inside = np.nonzero(band > 0.0)[0]
    mask_full = np.zeros((frames, bins), dtype=np.float32)
    if inside.size == 0:
        return mask_full
    lo, hi = int(inside[0]), int(inside[-1]) + 1
    left, right = spectra[0][:, lo:hi], spectra[-1][:, lo:hi]
    band = band[lo:hi]

    pl = left.real ** 2 + left.imag ** 2
    pr = right.real ** 2 + right.imag ** 2
    cross = left.real * right.real + left.imag * right.imag
    t = int(params["similarity_frames"])
    if t > 1:
        pl_s, pr_s, cross_s = (uniform_filter1d(a, t, axis=0) for a in (pl, pr, cross))
    else:
        pl_s, pr_s, cross_s = pl, pr, cross
    similarity = np.clip(2.0 * cross_s / (pl_s + pr_s + eps), 0.0, 1.0) ** float(params["centre_power"])

    magnitude = np.sqrt(0.5 * (pl + pr))
    mask = similarity * band
    flux = np.empty_like(magnitude)
    for _ in range(max(1, passes)):
        # Harmonic against percussive: level held over time against broadband onsets (spectral flux).
        m = magnitude * mask
        held = uniform_filter1d(m, int(params["harmonic_frames"]), axis=0)
        flux[0] = 0.0
        np.subtract(m[1:], m[:-1], out=flux[1:])
        np.maximum(flux, 0.0, out=flux)
        onsets = uniform_filter1d(uniform_filter1d(flux, int(params["harmonic_bins"]), axis=1), 3, axis=0)
        h2 = held * held
        mask = mask * (h2 / (h2 + onsets * onsets + eps))
    mask_full[:, lo:hi] = mask
    return mask_full


def separate(audio, rate, params, passes=1, on_block=None):
    """audio: float32 array (frames, channels). Returns the vocals, same shape; instrumental = audio - vocals."""
    n, hop = int(params["n_fft"]), int(params["hop"])
    if n % hop != 0 or (n // hop) % 2 != 0:
        raise SeparationError("model parameters are inconsistent (n_fft must be an even multiple of hop)")
    frames_total, channels = audio.shape
    window = _window(n)
    block = max(hop * 16, int(params["block_seconds"] * rate) // hop * hop)
    margin = (int(params["harmonic_frames"]) + int(params["similarity_frames"]) + 4) * hop + n
    vocals = np.zeros_like(audio)
    blocks = max(1, -(-frames_total // block))
    band = None

    for b in range(blocks):
        start = b * block
        stop = min(frames_total, start + block)
        lo = max(0, start - margin)
        hi = min(frames_total, stop + margin)
        segment = audio[lo:hi]
        length = segment.shape[0]
        # Pad so that every sample is covered by a full set of overlapping frames.
        count = -(-(length + n) // hop) + 1
        padded_length = (count - 1) * hop + n
        padded = np.zeros((padded_length + n, channels), dtype=np.float32)
        padded[n:n + length] = segment
        spectra = [_stft(padded[:, c], n, hop, window) for c in range(channels)]
        if band is None:
            band = _band_weight(spectra[0].shape[1], rate, n, params["band_hz"])
        mask = _mask(spectra if channels > 1 else spectra * 2, band, params, passes)
        for c in range(channels):
            out = _istft(spectra[c] * mask, n, hop, window, n + length)[n:]
            vocals[start:stop, c] = out[start - lo:stop - lo]
        if on_block:
            on_block(b + 1, blocks)
    return vocals


def run(source, project, params, passes, backend):
    if not os.path.isfile(source):
        raise SeparationError("Source audio file was not found: %s" % source)
    progress(3, "Reading song")
    try:
        info = sf.info(source)
        audio, rate = sf.read(source, dtype="float32", always_2d=True)
    except Exception as e:  # libsndfile's message names the problem
        raise SeparationError("Source audio could not be read: %s (%s)" % (source, str(e).strip()))
    if audio.shape[0] == 0 or audio.shape[1] == 0:
        raise SeparationError("Source audio holds no samples: %s" % source)
    print("VOCAL_SEPARATION|backend=%s|rate=%d|frames=%d|channels=%d|format=%s"
          % (backend, rate, audio.shape[0], audio.shape[1], info.format), flush=True)

    progress(8, "Separating vocals")
    vocals = separate(audio, rate, params, passes,
                      on_block=lambda i, total: progress(8 + 82 * i // total, "Separating vocals (block %d of %d)" % (i, total)))
    instrumental = audio - vocals

    progress(92, "Writing stems")
    stems = os.path.join(project, "stems")
    os.makedirs(stems, exist_ok=True)
    for name, data in (("vocals_ai_final.wav", vocals), ("instrumental.wav", instrumental)):
        final = os.path.join(stems, name)
        partial = os.path.join(stems, "." + name + ".partial")
        sf.write(partial, data, rate, subtype="FLOAT", format="WAV")
        os.replace(partial, final)
    progress(100, "Vocal separation finished")


def main_for(backend, add_arguments, load_model):
    """Command line shared by the runners: --source, --project, --engine-root, --device and the runner's
    own options. load_model(args) returns (parameters, passes)."""
    import argparse

    parser = argparse.ArgumentParser(description="Halcyra stand-in vocal separation (%s)" % backend)
    parser.add_argument("--source", required=True)
    parser.add_argument("--project", required=True)
    parser.add_argument("--engine-root", required=True)
    parser.add_argument("--device", default="auto", choices=["auto", "cpu"])
    add_arguments(parser)
    args = parser.parse_args()
    try:
        params, passes = load_model(args)
        run(os.path.abspath(args.source), os.path.abspath(args.project), params, passes, backend)
    except SeparationError as e:
        print(str(e), flush=True)
        return 2
    except MemoryError:
        print("Vocal separation ran out of memory.", flush=True)
        return 3
    except Exception as e:
        print("Vocal separation failed: %s: %s" % (type(e).__name__, e), flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit("This module is used by the vocal runner scripts.")
