"""Stand-in engine, MIDI stage 1: four detailed stems from the song.

    separate.py --source <song> --output <folder> --quality <name> --device <name> --stem-mode detail

Writes <folder>/stems/drums.wav, bass.wav, vocals.wav and other.wav at the song's sample rate, channel
count and length. The split is a soft time-frequency mask: harmonic/percussive separation by median
filtering of the magnitude spectrogram (percussive -> drums), the harmonic part below about 200 Hz ->
bass, the harmonic centre-panned part of the voice band -> vocals, and everything left -> other, so the
four stems add up to the song.
"""

import argparse
import os
import sys

import numpy as np
import scipy.ndimage
import scipy.signal
import soundfile as sf

import prepare_vocal_ffmpeg

STEMS = ("drums", "bass", "vocals", "other")
N_FFT = 2048
HOP = 512
SEGMENT_SECONDS = 20.0
CONTEXT_SECONDS = 1.0
MEDIAN_FRAMES = {"Hoch": 17, "Mittel": 13, "Niedrig": 9}
PERCUSSIVE_SPAN_HZ = 1200.0  # a drum hit covers at least this band at once ...
WIDE_FROM_HZ = 150.0         # ... above the kick's thump
WIDE_MEDIAN_POINTS = 21


def _ramp(freqs, start, end):
    """0 below start, 1 above end, linear in between (falling when start > end)."""
    if start < end:
        return np.clip((freqs - start) / (end - start), 0.0, 1.0)
    return np.clip((start - freqs) / (start - end), 0.0, 1.0)


def percussive_estimate(magnitude, freqs, median_frames, sr):
    """The level a broadband hit explains in each bin: a median across frequency at every frame.

    A drum hit spreads over a wide band at once, while a voice's harmonics and formants, however fast they
    move, leave gaps across such a band; so above the kick's thump the median spans a fixed width in
    hertz, whatever the rate. The kick's thump itself is narrow and keeps a narrow median."""
    span = max(median_frames, int(round(PERCUSSIVE_SPAN_HZ * N_FFT / sr)) | 1)
    first = int(np.searchsorted(freqs, WIDE_FROM_HZ))
    reach = span // 2
    percussive = np.empty_like(magnitude)
    low_end = min(len(freqs), first + median_frames)
    percussive[:first] = scipy.ndimage.median_filter(magnitude[:low_end], size=(median_frames, 1),
                                                     mode="nearest")[:first]
    if first < len(freqs):
        # The wide median runs on groups of neighbouring bins, which costs a fraction of a median over
        # every bin and differs from it only in detail.
        group = max(1, span // WIDE_MEDIAN_POINTS)
        start = max(0, first - reach)
        rows = magnitude[start:]
        count = -(-rows.shape[0] // group)
        padded = np.concatenate([rows, np.repeat(rows[-1:], count * group - rows.shape[0], axis=0)])
        grouped = padded.reshape(count, group, -1).mean(axis=1)
        wide = scipy.ndimage.median_filter(grouped, size=(max(1, span // group) | 1, 1), mode="nearest")
        percussive[first:] = np.repeat(wide, group, axis=0)[first - start:first - start + len(freqs) - first]
    return percussive


def separate_segment(block, sr, median_frames):
    """Drums, bass and vocals of a (frames, channels) block; 'other' is left to the caller."""
    length = block.shape[0]
    _, _, spectra = scipy.signal.stft(block.T.astype(np.float32), fs=sr, nperseg=N_FFT, noverlap=N_FFT - HOP)
    freqs = np.fft.rfftfreq(N_FFT, 1.0 / sr)
    magnitude = np.abs(spectra).mean(axis=0)
    harmonic = scipy.ndimage.median_filter(magnitude, size=(1, median_frames), mode="nearest")
    percussive = percussive_estimate(magnitude, freqs, median_frames, sr)
    h2, p2 = harmonic ** 2, percussive ** 2
    percussive_mask = p2 / (h2 + p2 + 1e-12)
    harmonic_mask = 1.0 - percussive_mask

    bass_weight = _ramp(freqs, 250.0, 150.0)[:, None]
    voice_weight = (_ramp(freqs, 150.0, 300.0) * _ramp(freqs, 8000.0, 4000.0))[:, None]
    voice_weight = voice_weight * (1.0 - bass_weight)
    if spectra.shape[0] == 2:
        left, right = spectra[0], spectra[1]
        centre = np.abs(left * np.conj(right)) / (0.5 * (np.abs(left) ** 2 + np.abs(right) ** 2) + 1e-12)
        centre = np.clip(centre, 0.0, 1.0) ** 2
    else:
        centre = 1.0

    masks = {
        "drums": percussive_mask,
        "bass": harmonic_mask * bass_weight,
        "vocals": harmonic_mask * voice_weight * centre,
    }
    out = {}
    for name, mask in masks.items():
        _, audio = scipy.signal.istft(spectra * mask[None, :, :], fs=sr, nperseg=N_FFT, noverlap=N_FFT - HOP)
        audio = np.atleast_2d(audio).T[:length]
        if audio.shape[0] < length:
            audio = np.pad(audio, ((0, length - audio.shape[0]), (0, 0)))
        out[name] = audio
    return out


def main():
    parser = argparse.ArgumentParser(description="Four stems for MIDI extraction")
    parser.add_argument("--source", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--quality", default="Hoch")
    parser.add_argument("--device", default="auto")
    parser.add_argument("--stem-mode", default="detail")
    args = parser.parse_args(sys.argv[1:])

    if args.stem_mode != "detail":
        print("Unsupported stem mode: %s" % args.stem_mode, file=sys.stderr, flush=True)
        return 2

    print("PROGRESS|2|Reading source audio", flush=True)
    song, sr = prepare_vocal_ffmpeg.load_audio(args.source)
    frames, channels = song.shape
    if frames == 0:
        print("The source audio holds no samples.", file=sys.stderr, flush=True)
        return 3
    median_frames = MEDIAN_FRAMES.get(args.quality, MEDIAN_FRAMES["Hoch"])
    print("DEVICE|cpu|requested=%s|quality=%s" % (args.device, args.quality), flush=True)

    stems = {name: np.zeros(song.shape, dtype=np.float32) for name in STEMS}
    segment = int(SEGMENT_SECONDS * sr)
    context = int(CONTEXT_SECONDS * sr)
    starts = list(range(0, frames, segment))
    for index, start in enumerate(starts):
        end = min(frames, start + segment)
        lo, hi = max(0, start - context), min(frames, end + context)
        parts = separate_segment(song[lo:hi], sr, median_frames)
        for name, audio in parts.items():
            stems[name][start:end] = audio[start - lo:end - lo]
        print("PROGRESS|%d|Separating stems" % (5 + int(85 * (index + 1) / len(starts))), flush=True)

    # The residual is taken in double precision, so the four stems add up to the song.
    stems["other"] = song - stems["drums"] - stems["bass"] - stems["vocals"]

    out_dir = os.path.join(os.path.abspath(args.output), "stems")
    os.makedirs(out_dir, exist_ok=True)
    for number, name in enumerate(STEMS):
        path = os.path.join(out_dir, name + ".wav")
        sf.write(path + ".part.wav", stems[name], sr, subtype="FLOAT")
        os.replace(path + ".part.wav", path)
        print("PROGRESS|%d|Wrote %s stem" % (92 + 2 * number, name), flush=True)
    print("PROGRESS|100|Stems ready", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
