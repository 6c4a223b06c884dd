"""Stand-in engine, MIDI stage 3: bass, vocal melody and chords MIDI from the stems.

    analyze_tonal.py --project <MIDI job folder> [--bass] [--vocals] [--chords]

Bass and vocal melody: YIN pitch tracking, frames rounded to semitones and cut into notes at pitch
changes, silences and re-attacks. Chords: a chroma vector per beat matched against the 24 major and
minor triads. Writes midi/bass.mid, midi/vocal_melody.mid and midi/chords.mid.
"""

import argparse
import math
import os
import sys

import numpy as np
import scipy.ndimage
import scipy.signal

import midi_common
import spectral_lite as librosa

BASS = dict(target_sr=11025, fmin=35.0, fmax=420.0, frame=1024, hop=128, low_note=24, high_note=67)
VOICE = dict(target_sr=22050, fmin=75.0, fmax=1100.0, frame=1024, hop=256, low_note=40, high_note=96)

YIN_THRESHOLD = 0.15
SILENCE_DB = -35.0      # frames this far below the loudest frame are silent
ABSOLUTE_SILENCE_DB = -90.0  # and so is anything this quiet (mean power in dB full scale)
MIN_NOTE_SECONDS = 0.07
SMOOTH_SECONDS = 0.05   # pitch glitches shorter than this are smoothed away
CHORD_SILENCE_DB = -40.0
NOTE_NAMES = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")


def resample(signal, sr, target_sr):
    if sr == target_sr:
        return signal
    g = math.gcd(int(sr), int(target_sr))
    return scipy.signal.resample_poly(signal, int(target_sr) // g, int(sr) // g)


def yin(signal, sr, fmin, fmax, frame, hop):
    """Per-frame fundamental frequency (0 where unvoiced) and frame level in dB, centred frames."""
    tau_min = max(2, int(sr / fmax))
    tau_max = min(frame - 1, int(math.ceil(sr / fmin)))
    span = frame + tau_max
    padded = np.pad(np.asarray(signal, dtype=np.float64), (frame // 2, span))
    count = 1 + len(signal) // hop
    nfft = 1 << int(math.ceil(math.log2(2 * span)))
    f0 = np.zeros(count)
    level = np.full(count, -120.0)
    taus = np.arange(tau_max + 1)
    strides = (padded.strides[0] * hop, padded.strides[0])
    block = 512
    for first in range(0, count, block):
        n = min(block, count - first)
        x = np.lib.stride_tricks.as_strided(padded[first * hop:], shape=(n, span), strides=strides)
        a = np.fft.rfft(x[:, :frame], nfft, axis=1)
        b = np.fft.rfft(x, nfft, axis=1)
        r = np.fft.irfft(np.conj(a) * b, nfft, axis=1)[:, :tau_max + 1]
        energy = np.concatenate([np.zeros((n, 1)), np.cumsum(x ** 2, axis=1)], axis=1)
        e_tau = energy[:, taus + frame] - energy[:, taus]
        d = np.maximum(0.0, energy[:, frame][:, None] + e_tau - 2.0 * r)
        d[:, 0] = 0.0
        running = np.cumsum(d[:, 1:], axis=1)
        cmndf = np.ones_like(d)
        cmndf[:, 1:] = d[:, 1:] * taus[1:] / np.maximum(running, 1e-12)
        level[first:first + n] = 10.0 * np.log10(energy[:, frame] / frame + 1e-12)
        for i in range(n):
            row = cmndf[i]
            below = np.flatnonzero(row[tau_min:tau_max] < YIN_THRESHOLD)
            if below.size == 0:
                continue
            tau = tau_min + below[0]
            while tau + 1 < tau_max and row[tau + 1] < row[tau]:
                tau += 1
            if 0 < tau < tau_max:
                s0, s1, s2 = row[tau - 1], row[tau], row[tau + 1]
                denom = s0 - 2.0 * s1 + s2
                shift = 0.5 * (s0 - s2) / denom if abs(denom) > 1e-12 else 0.0
                refined = tau + max(-1.0, min(1.0, shift))
            else:
                refined = float(tau)
            f0[first + i] = sr / refined
    return f0, level


def track_notes(signal, sr, settings, progress_at):
    """Monophonic notes of one stem."""
    target = settings["target_sr"]
    audio = resample(signal, sr, target)
    hop = settings["hop"]
    f0, level = yin(audio, target, settings["fmin"], settings["fmax"], settings["frame"], hop)
    progress_at(0.6)
    if len(level) == 0 or not np.isfinite(level).any():
        return []
    loud = (level >= level.max() + SILENCE_DB) & (level > ABSOLUTE_SILENCE_DB)
    voiced = (f0 > 0) & loud
    pitch = np.full(len(f0), -1, dtype=int)
    pitch[voiced] = np.round(midi_common.hz_to_midi(f0[voiced])).astype(int)
    pitch[(pitch < settings["low_note"]) | (pitch > settings["high_note"])] = -1
    smooth = max(1, int(round(SMOOTH_SECONDS * target / hop))) | 1
    pitch = scipy.ndimage.median_filter(pitch, size=smooth, mode="nearest")

    # Onsets time the notes: a re-attack of the same pitch splits a run of equal frames, and a note
    # begins at the onset just before its first frame (pitch needs a few frames to settle).
    onset_frames = librosa.onset.onset_detect(y=audio, sr=target, hop_length=hop, delta=0.1)
    onset_times = librosa.frames_to_time(onset_frames, sr=target, hop_length=hop) - 1.5 * hop / target
    frame_seconds = hop / float(target)
    onsets = [f for f in np.round(onset_times / frame_seconds).astype(int) if 0 <= f < len(pitch)]
    is_attack = np.zeros(len(pitch), dtype=bool)
    for frame in onsets:
        before, after = level[max(0, frame - 3):frame + 1], level[frame:frame + 4]
        is_attack[frame] = after.max() >= before.min() + 3.0  # a real re-attack, not a release
    onsets = np.array(onsets, dtype=int)
    progress_at(0.8)

    min_frames = max(1, int(round(MIN_NOTE_SECONDS / frame_seconds)))
    lead_frames = int(round(0.08 / frame_seconds))
    runs = []
    start = None
    for i in range(len(pitch) + 1):
        current = pitch[i] if i < len(pitch) else -1
        if start is not None:
            split = i < len(pitch) and is_attack[i] and i - start >= min_frames
            if current != pitch[start] or split:
                if i - start >= min_frames:
                    runs.append([start, i])
                start = None
        if start is None and current >= 0:
            start = i
    notes = []
    for index, (a, b) in enumerate(runs):
        earlier = onsets[(onsets <= a) & (onsets >= a - lead_frames)]
        begin = int(earlier.max()) if earlier.size else a
        if index and begin < runs[index - 1][1]:
            begin = max(a, runs[index - 1][1])
        peak = float(level[a:b].max())
        velocity = int(round(np.interp(peak - level.max(), [SILENCE_DB, 0.0], [45, 120])))
        notes.append(midi_common.Note(begin * frame_seconds, b * frame_seconds, pitch[a], velocity))
    return notes


def chroma_per_beat(signal, sr, bpm, duration):
    n_fft, hop = 4096, 1024
    spectrum = np.abs(librosa.stft(signal, n_fft=n_fft, hop_length=hop)) ** 2
    freqs = librosa.fft_frequencies(sr=sr, n_fft=n_fft)
    usable = (freqs >= 55.0) & (freqs <= 2000.0)
    classes = np.round(midi_common.hz_to_midi(freqs[usable])).astype(int) % 12
    chroma = np.zeros((12, spectrum.shape[1]))
    for pc in range(12):
        chroma[pc] = spectrum[usable][classes == pc].sum(axis=0)
    beat = 60.0 / bpm
    beats = max(1, int(math.ceil(duration / beat)))
    times = librosa.frames_to_time(np.arange(spectrum.shape[1]), sr=sr, hop_length=hop)
    per_beat = np.zeros((beats, 12))
    for b in range(beats):
        columns = (times >= b * beat) & (times < (b + 1) * beat)
        if columns.any():
            per_beat[b] = chroma[:, columns].mean(axis=1)
    return per_beat, beat


def chord_templates():
    templates, names = [], []
    for root in range(12):
        for quality, third in (("", 4), ("m", 3)):
            t = np.zeros(12)
            t[[root, (root + third) % 12, (root + 7) % 12]] = 1.0
            templates.append(t / np.linalg.norm(t))
            names.append((root, third, NOTE_NAMES[root] + quality))
    return np.array(templates), names


def detect_chords(signal, sr, bpm):
    per_beat, beat = chroma_per_beat(signal, sr, bpm, len(signal) / float(sr))
    energy = per_beat.sum(axis=1)
    if not energy.any():
        return []
    silent = 10.0 * np.log10(energy / energy.max() + 1e-12) < CHORD_SILENCE_DB
    templates, names = chord_templates()
    norm = per_beat / np.maximum(np.linalg.norm(per_beat, axis=1, keepdims=True), 1e-12)
    labels = np.argmax(norm @ templates.T, axis=1)
    labels[silent] = -1
    # A chord that lasts a single beat between two beats of another chord is taken as noise.
    for b in range(1, len(labels) - 1):
        if labels[b - 1] == labels[b + 1] and labels[b] != labels[b - 1]:
            labels[b] = labels[b - 1]
    chords = []
    b = 0
    while b < len(labels):
        e = b
        while e + 1 < len(labels) and labels[e + 1] == labels[b]:
            e += 1
        if labels[b] >= 0:
            root, third, name = names[labels[b]]
            chords.append((b * beat, (e + 1) * beat, root, third, name))
        b = e + 1
    return chords


def chord_notes(chords):
    notes = []
    for start, end, root, third, _ in chords:
        base = 48 + root  # root between C3 and B3
        for pitch in (base, base + third, base + 7):
            notes.append(midi_common.Note(start, end, pitch, 80))
    return notes


def main():
    parser = argparse.ArgumentParser(description="Bass, vocal melody and chords MIDI from the stems")
    parser.add_argument("--project", required=True)
    parser.add_argument("--bass", action="store_true")
    parser.add_argument("--vocals", action="store_true")
    parser.add_argument("--chords", action="store_true")
    args = parser.parse_args(sys.argv[1:])

    project = os.path.abspath(args.project)
    stems = os.path.join(project, "stems")
    midi_dir = os.path.join(project, "midi")
    bpm = midi_common.project_bpm(project)
    midi_common.progress(2, "Tempo %.2f BPM" % bpm)

    if args.bass:
        signal, sr = midi_common.load_mono(os.path.join(stems, "bass.wav"))
        notes = track_notes(signal, sr, BASS, lambda f: midi_common.progress(5 + 30 * f, "Tracking bass pitch"))
        midi_common.write_midi(os.path.join(midi_dir, "bass.mid"), bpm,
                               [midi_common.notes_track("Bass", 0, 33, notes, bpm)])
        print("BASS|notes=%d" % len(notes), flush=True)
    midi_common.progress(40, "Bass MIDI ready")

    if args.vocals:
        signal, sr = midi_common.load_mono(os.path.join(stems, "vocals.wav"))
        notes = track_notes(signal, sr, VOICE,
                            lambda f: midi_common.progress(40 + 30 * f, "Tracking vocal melody"))
        midi_common.write_midi(os.path.join(midi_dir, "vocal_melody.mid"), bpm,
                               [midi_common.notes_track("Vocal melody", 1, 53, notes, bpm)])
        print("VOCAL_MELODY|notes=%d" % len(notes), flush=True)
    midi_common.progress(75, "Vocal melody MIDI ready")

    if args.chords:
        other, sr = midi_common.load_mono(os.path.join(stems, "other.wav"))
        bass, bass_sr = midi_common.load_mono(os.path.join(stems, "bass.wav"))
        if bass_sr == sr and len(bass) == len(other):
            other = other + 0.5 * bass
        midi_common.progress(80, "Matching chords")
        chords = detect_chords(other, sr, bpm)
        midi_common.write_midi(os.path.join(midi_dir, "chords.mid"), bpm,
                               [midi_common.notes_track("Chords", 2, 0, chord_notes(chords), bpm)])
        print("CHORDS|%s" % " ".join(c[4] for c in chords), flush=True)
    midi_common.progress(100, "Tonal MIDI ready")
    return 0


if __name__ == "__main__":
    sys.exit(main())
