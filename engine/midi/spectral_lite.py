"""Small spectral-analysis module for the stand-in MIDI engine.

The MIDI scripts import it under the global name ``librosa``: it offers only the handful of
functions they and the stage runner's cached band-onset function call, with the same names,
keyword arguments and conventions (centred frames, frames along the last axis, onset envelopes
normalised before peak picking), built on numpy and scipy alone.
"""

import types

import numpy as np
import scipy.ndimage


def _frame_count(length, hop_length):
    return 1 + int(length) // int(hop_length)


def stft(y, n_fft=2048, hop_length=None, center=True, pad_mode="constant"):
    """Complex short-time Fourier transform with a periodic Hann window, shape (1 + n_fft // 2, frames)."""
    y = np.asarray(y, dtype=np.float64)
    if y.ndim != 1:
        raise ValueError("stft expects a mono signal")
    if hop_length is None:
        hop_length = n_fft // 4
    hop_length = int(hop_length)
    if center:
        mode = "constant" if pad_mode == "constant" else "reflect"
        y = np.pad(y, (n_fft // 2, n_fft // 2), mode=mode)
    if len(y) < n_fft:
        y = np.pad(y, (0, n_fft - len(y)))
    frames = 1 + (len(y) - n_fft) // hop_length
    win = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(n_fft) / n_fft)
    out = np.empty((n_fft // 2 + 1, frames), dtype=np.complex64)
    # Blocks of frames keep the temporary frame matrix small on long songs.
    block = 2048
    strides = (y.strides[0] * hop_length, y.strides[0])
    for first in range(0, frames, block):
        count = min(block, frames - first)
        view = np.lib.stride_tricks.as_strided(y[first * hop_length:], shape=(count, n_fft), strides=strides)
        out[:, first:first + count] = np.fft.rfft(view * win, axis=1).T
    return out


def fft_frequencies(sr=22050, n_fft=2048):
    return np.fft.rfftfreq(int(n_fft), 1.0 / float(sr))


def amplitude_to_db(S, ref=1.0, amin=1e-5, top_db=80.0):
    """Amplitude in decibels relative to ``ref`` (a value or a function such as np.max)."""
    magnitude = np.abs(np.asarray(S, dtype=np.float64))
    ref_value = ref(magnitude) if callable(ref) else np.abs(ref)
    db = 20.0 * np.log10(np.maximum(amin, magnitude))
    db -= 20.0 * np.log10(np.maximum(amin, ref_value))
    if top_db is not None and db.size:
        db = np.maximum(db, db.max() - float(top_db))
    return db


def frames_to_time(frames, sr=22050, hop_length=512, n_fft=None):
    offset = int(n_fft // 2) if n_fft is not None else 0
    return (np.asarray(frames) * int(hop_length) + offset) / float(sr)


def time_to_frames(times, sr=22050, hop_length=512):
    return np.floor(np.asarray(times) * float(sr) / int(hop_length)).astype(int)


def _onset_strength(y=None, sr=22050, S=None, n_fft=2048, hop_length=512, lag=1, center=True, aggregate=np.mean):
    """Spectral flux: mean positive difference between a frame and the one ``lag`` frames before.

    With ``center`` the envelope is shifted by n_fft // (2 * hop_length) frames so that its frames
    line up with centred analysis frames.
    """
    if S is None:
        if y is None:
            raise ValueError("onset_strength needs y or S")
        S = amplitude_to_db(np.abs(stft(y, n_fft=n_fft, hop_length=hop_length)), ref=np.max)
    S = np.atleast_2d(np.asarray(S, dtype=np.float64))
    frames = S.shape[-1]
    if frames <= lag:
        return np.zeros(frames)
    flux = np.maximum(0.0, S[:, lag:] - S[:, :-lag])
    env = aggregate(flux, axis=0)
    pad = lag + (n_fft // (2 * hop_length) if center else 0)
    env = np.concatenate([np.zeros(pad), env])[:frames]
    if len(env) < frames:
        env = np.pad(env, (0, frames - len(env)))
    return env


def _peak_pick(x, pre_max, post_max, pre_avg, post_avg, delta, wait):
    x = np.asarray(x, dtype=np.float64)
    if x.size == 0:
        return np.array([], dtype=int)
    max_length = int(pre_max + post_max)
    max_origin = int(np.ceil(0.5 * (pre_max - post_max)))
    mov_max = scipy.ndimage.maximum_filter1d(x, max(1, max_length), mode="constant", origin=max_origin,
                                             cval=x.min())
    avg_length = int(pre_avg + post_avg)
    avg_origin = int(np.ceil(0.5 * (pre_avg - post_avg)))
    mov_avg = scipy.ndimage.uniform_filter1d(x, max(1, avg_length), mode="nearest", origin=avg_origin)
    # Near both ends the moving average only sees the samples that exist.
    n = x.shape[0]
    for i in list(range(min(n, int(pre_avg)))) + list(range(max(0, n - int(post_avg)), n)):
        start = max(0, i - int(pre_avg))
        mov_avg[i] = np.mean(x[start:i + int(post_avg)])
    detections = x * (x == mov_max)
    detections = detections * (detections >= mov_avg + delta)
    peaks = []
    last = -np.inf
    for i in np.nonzero(detections)[0]:
        if i > last + wait:
            peaks.append(int(i))
            last = i
    return np.array(peaks, dtype=int)


def _onset_detect(y=None, sr=22050, onset_envelope=None, hop_length=512, backtrack=False, normalize=True,
                  pre_max=None, post_max=None, pre_avg=None, post_avg=None, delta=0.07, wait=None, units="frames"):
    """Peak-picked onset frames (or times) of an onset envelope (computed from y when not given)."""
    if onset_envelope is None:
        if y is None:
            raise ValueError("onset_detect needs y or onset_envelope")
        onset_envelope = _onset_strength(y=y, sr=sr, hop_length=hop_length)
    env = np.asarray(onset_envelope, dtype=np.float64).copy()
    if env.size == 0 or not env.any():
        frames = np.array([], dtype=int)
    else:
        if normalize:
            env -= env.min()
            env /= env.max() + np.finfo(np.float64).tiny
        per_second = float(sr) / hop_length
        pre_max = int(0.03 * per_second) if pre_max is None else int(pre_max)
        post_max = 1 if post_max is None else int(post_max)
        pre_avg = int(0.10 * per_second) if pre_avg is None else int(pre_avg)
        post_avg = int(0.10 * per_second) + 1 if post_avg is None else int(post_avg)
        wait = int(0.03 * per_second) if wait is None else int(wait)
        frames = _peak_pick(env, pre_max, post_max, pre_avg, post_avg, float(delta), wait)
        if backtrack and frames.size:
            minima = np.flatnonzero((env[1:-1] <= env[:-2]) & (env[1:-1] < env[2:])) + 1
            minima = np.concatenate([[0], minima])
            frames = minima[np.maximum(0, np.searchsorted(minima, frames, side="right") - 1)]
    if units == "time":
        return frames_to_time(frames, sr=sr, hop_length=hop_length)
    return frames


# librosa keeps these two under librosa.onset.
onset = types.SimpleNamespace(onset_strength=_onset_strength, onset_detect=_onset_detect)
