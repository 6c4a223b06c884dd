"""Stand-in engine, MIDI stage 2: tempo and drums MIDI from the drum stem.

    analyze_midi.py --project <MIDI job folder>

Reads stems/drums.wav, finds onsets per drum band with band_onsets(), keeps an onset for a drum when
that drum's bands are loud at that moment next to their loudest moment nearby and show the drum's own
traits (a kick's click, a snare's wires), and writes midi/drums_type1.mid (GM drums on channel 10).
The tempo goes to midi_temp/analysis.json for the later stages.
"""

import argparse
import os
import sys

import numpy as np
import scipy.ndimage

import midi_common
import spectral_lite as librosa

# name, onset band (Hz), GM note, onset delta
DRUM_BANDS = (
    ("kick", 20.0, 120.0, 36, 0.08),
    ("tom", 80.0, 300.0, 45, 0.10),
    ("snare", 150.0, 5000.0, 38, 0.08),
    ("hihat", 6000.0, 12000.0, 42, 0.06),
    ("cymbal", 3000.0, 10000.0, 49, 0.10),
)

# Bands in which the loudness of a hit is measured (Hz).
LEVEL_BANDS = {
    "kick": (20.0, 120.0),
    "body": (150.0, 400.0),
    "tom": (80.0, 300.0),
    "noise": (1000.0, 5000.0),
    "click": (1500.0, 6000.0),
    "high": (6000.0, 12000.0),
}

GATE_DB = -9.0          # a hit must reach this level relative to its band's reference
SNARE_BODY_DB = -10.5   # a snare's body may sit a little lower, as its wires are checked as well
WIRES_GATE_DB = -16.0   # a snare's wires, heard over a voice's consonants
LOCAL_SECONDS = 2.5     # the reference is the band's loudest moment this far either side of a hit ...
FLOOR_DB = -24.0        # ... but never more than this below the band's loudest moment in the song
KICK_CLICK_DB = -24.0   # a kick's beater click reaches at least this level relative to its thump
METAL_FLOOR_DB = -30.0   # cymbals and hi-hats reach this level relative to the loudest band of the song
SNARE_OVER_KICK_DB = -3.0  # with a kick at the same moment, a snare's body stands out at least this far
SNARE_WIRES_DB = -20.0  # a snare's wires reach at least this level above 6 kHz relative to its body
SAME_HIT_SECONDS = 0.04  # onsets of two bands this close belong to one hit
SAME_ONSET_SECONDS = 0.03  # the same onset found by the whole song and by a piece of it
SEGMENT_SECONDS = 4.0    # onsets are also looked for in pieces of the song this long ...
SEGMENT_OVERLAP = 1.0    # ... overlapping by this much
LOCAL_ONSET_BANDS = ("kick", "snare")  # the bands in which a voice or a bass line hides drum onsets
DOUBLE_KICK_SECONDS = 0.07  # a long low-band frame sees a kick coming; two onsets this close are one kick
LEVEL_WINDOW = 0.06      # the level of a hit is its band's peak over this time after the onset
CYMBAL_SUSTAIN = 0.30    # a cymbal keeps ringing this long after its onset, a hi-hat or snare does not
# The spectral-flux peak of a hit comes about one and a half analysis hops after the hit itself.
ONSET_LATENCY_HOPS = 1.5


def band_onsets(signal, sr, low, high, delta):
    """Onset times and onset strengths in one frequency band of a mono signal."""
    magnitude = np.abs(librosa.stft(signal, n_fft=2048, hop_length=256))
    freqs = librosa.fft_frequencies(sr=sr, n_fft=2048)
    band = magnitude[(freqs >= low) & (freqs < high)]
    if band.size == 0:
        return np.array([]), np.array([])
    db = librosa.amplitude_to_db(band + 1e-8, ref=np.max)
    envelope = librosa.onset.onset_strength(S=db, sr=sr, hop_length=256)
    frames = librosa.onset.onset_detect(onset_envelope=envelope, sr=sr, hop_length=256, pre_max=3, post_max=3,
                                        pre_avg=7, post_avg=7, delta=delta, wait=3, backtrack=False)
    if len(frames) == 0:
        return np.array([]), np.array([])
    return librosa.frames_to_time(frames, sr=sr, hop_length=256), envelope[frames]


class BandLevels:
    """Short-time level (dB) of a few bands, in 5 ms steps of centred 1024-sample frames, with a local
    reference per band: its loudest moment within LOCAL_SECONDS, so one loud moment elsewhere in the song
    (a voice's consonant, a loud chorus) does not push the hits of a quieter passage under the gate."""

    STEP = 0.005

    def __init__(self, signal, sr):
        hop = max(1, int(round(sr * self.STEP)))
        self.step = hop / float(sr)
        power = np.abs(librosa.stft(signal, n_fft=1024, hop_length=hop)) ** 2
        freqs = librosa.fft_frequencies(sr=sr, n_fft=1024)
        reach = 2 * int(LOCAL_SECONDS / self.step) + 1
        self.levels, self.references = {}, {}
        for name, (low, high) in LEVEL_BANDS.items():
            rows = (freqs >= low) & (freqs < high)
            if not rows.any():
                self.levels[name] = None
                continue
            db = 10.0 * np.log10(power[rows].sum(axis=0) + 1e-12)
            self.levels[name] = db
            local = scipy.ndimage.maximum_filter1d(db, reach, mode="nearest")
            self.references[name] = np.maximum(local, db.max() + FLOOR_DB)
        self.top = max([db.max() for db in self.levels.values() if db is not None and len(db)] or [0.0])

    def loudness(self, name, start, length=LEVEL_WINDOW):
        """The band's peak over the hit relative to the loudest moment of any band in the song (dB)."""
        return self.level(name, start, length) - self.top

    def at(self, name, time):
        """The band's level (dB) in the frame centred nearest the given time, -240 when missing."""
        db = self.levels.get(name)
        if db is None or len(db) == 0:
            return -240.0
        return float(db[min(len(db) - 1, max(0, int(round(time / self.step))))])

    def has(self, name):
        return self.levels.get(name) is not None

    def _span(self, name, start, length):
        db = self.levels.get(name)
        if db is None or len(db) == 0:
            return None, 0, 0
        # An onset is reported up to a few frames late; look a little before it as well.
        a = max(0, int((start - 0.02) / self.step))
        b = min(len(db), max(a + 1, int((start + length) / self.step)))
        return db, a, b

    def level(self, name, start, length=LEVEL_WINDOW):
        """The band's peak level (dB) over the hit, -240 when the band is missing."""
        db, a, b = self._span(name, start, length)
        return float(db[a:b].max()) if db is not None and a < len(db) else -240.0

    def peak(self, name, start, length=LEVEL_WINDOW):
        """The band's peak over the hit relative to its local reference (dB), -120 when missing."""
        db, a, b = self._span(name, start, length)
        if db is None or a >= len(db):
            return -120.0
        at = a + int(np.argmax(db[a:b]))
        return float(db[at] - self.references[name][at])

    def floor(self, name, start, end):
        """The band's lowest level between two times relative to its local reference (dB), -120 outside
        the signal."""
        db = self.levels.get(name)
        a, b = int(start / self.step), int(end / self.step)
        if db is None or b > len(db) or a >= b:
            return -120.0
        return float((db[a:b] - self.references[name][a:b]).min())


def song_segments(signal, sr):
    """Overlapping pieces of the song, (first sample, samples); made once so that a cached onset function
    sees the same objects for every band."""
    length = int(SEGMENT_SECONDS * sr)
    step = int((SEGMENT_SECONDS - SEGMENT_OVERLAP) * sr)
    if len(signal) <= length:
        return []
    return [(start, signal[start:start + length]) for start in range(0, len(signal) - step // 2, step)]


def candidate_onsets(signal, sr, low, high, delta, segments):
    """Onset times in one band: those of the whole song, and those each overlapping piece of it finds on
    its own, where one loud moment of the song no longer sets the scale of every other onset."""
    found = [np.asarray(band_onsets(signal, sr, low, high, delta)[0], dtype=np.float64)]
    margin = 0.5 * SEGMENT_OVERLAP
    for number, (start, piece) in enumerate(segments):
        times = np.asarray(band_onsets(piece, sr, low, high, delta)[0], dtype=np.float64)
        duration = len(piece) / float(sr)
        first, last = number == 0, number == len(segments) - 1
        keep = ((times >= margin) | first) & ((times < duration - margin) | last)
        found.append(times[keep] + start / float(sr))
    times = np.sort(np.concatenate(found))
    merged = []
    for t in times:
        if not merged or t - merged[-1] > SAME_ONSET_SECONDS:
            merged.append(t)
    return np.array(merged, dtype=np.float64)


def estimate_bpm(signal, sr):
    """Tempo from the autocorrelation of the spectral-flux envelope (60 to 200 BPM)."""
    hop = 512
    envelope = librosa.onset.onset_strength(y=signal, sr=sr, hop_length=hop)
    envelope = envelope - envelope.mean()
    if len(envelope) < 16 or not np.any(envelope):
        return midi_common.DEFAULT_BPM
    ac = np.correlate(envelope, envelope, mode="full")[len(envelope) - 1:]
    frames_per_second = sr / hop
    lags = np.arange(len(ac))
    bpm_of_lag = np.where(lags > 0, 60.0 * frames_per_second / np.maximum(lags, 1), 0.0)
    valid = (bpm_of_lag >= 60.0) & (bpm_of_lag <= 200.0)
    if not valid.any():
        return midi_common.DEFAULT_BPM
    # A mild preference for tempi near 120 BPM settles octave ambiguity.
    weight = np.exp(-0.5 * (np.log2(np.maximum(bpm_of_lag, 1e-9) / 120.0) / 0.9) ** 2)
    score = np.where(valid, ac * weight, -np.inf)
    best = int(np.argmax(score))
    return float(round(bpm_of_lag[best], 2))


def classify_hits(onsets, levels):
    """GM drum notes from the per-band onsets: (time, note, strength) tuples."""

    def accepted(name, times, rule):
        # The strength of a hit is its level in the band the drum sounds in.
        band = {"kick": "kick", "snare": "body", "tom": "tom"}.get(name, "high")
        return [(t, 10.0 ** (levels.level(band, t) / 20.0)) for t in times if rule(t)]

    def is_kick(t):
        # A bass note's attack is as low and as sudden as a kick, but has no beater click above it.
        thump = levels.level("kick", t)
        return (levels.peak("kick", t) >= GATE_DB
                and levels.level("click", t) >= thump + KICK_CLICK_DB)

    def is_snare(t):
        # A voice's vowel has body but no wires; its consonants have noise but no body. A snare has both,
        # at once, and its wires reach well above the voice's band.
        # Without a band above 6 kHz (a song at a low rate) the wires are looked for in the noise band.
        body = levels.level("body", t)
        wires = "high" if levels.has("high") else "noise"
        return (levels.peak("body", t) >= SNARE_BODY_DB
                and max(levels.peak("noise", t), levels.peak(wires, t)) >= WIRES_GATE_DB
                and levels.level(wires, t) >= body + SNARE_WIRES_DB
                and levels.peak("body", t) >= levels.peak("kick", t) - 6.0)

    def times_of(hits):
        return np.sort(np.array([h for h, _ in hits], dtype=np.float64))

    def near(t, times):
        i = int(np.searchsorted(times, t))
        return any(abs(times[j] - t) <= SAME_HIT_SECONDS for j in (i - 1, i) if 0 <= j < len(times))

    kick = single_hits(accepted("kick", onsets["kick"], rule=is_kick), DOUBLE_KICK_SECONDS,
                       lambda t: max(levels.at("kick", t), levels.at("kick", t + 0.012)))
    kick_times = times_of(kick)
    # A kick alone also sounds in the snare's bands; with a kick at the same moment, the snare's body has
    # to stand out further from the kick's.
    snare = accepted("snare", onsets["snare"],
                     rule=lambda t: is_snare(t) and (not near(t, kick_times)
                                                     or levels.peak("body", t) >= levels.peak("kick", t)
                                                     + SNARE_OVER_KICK_DB))
    snare_times = times_of(snare)

    # A tom is struck like a kick: a bass note's attack in its band has no stick click above it either.
    tom = accepted("tom", onsets["tom"],
                   rule=lambda t: levels.peak("tom", t) >= GATE_DB
                   and levels.level("click", t) >= levels.level("tom", t) + KICK_CLICK_DB
                   and not near(t, kick_times) and not near(t, snare_times))

    def rings(t):
        return levels.floor("high", t + 0.05, t + CYMBAL_SUSTAIN) >= levels.peak("high", t) - 12.0

    cymbal = accepted("cymbal", onsets["cymbal"],
                      rule=lambda t: levels.peak("high", t) >= GATE_DB and rings(t))
    # Cymbals and hi-hats are loud above 6 kHz next to the rest of the kit; the faint air of a bass
    # note's attack there is not.
    cymbal = [(t, s) for t, s in cymbal if levels.loudness("high", t) >= METAL_FLOOR_DB]
    cymbal_times = times_of(cymbal)
    hihat = accepted("hihat", onsets["hihat"],
                     rule=lambda t: levels.peak("high", t) >= GATE_DB - 6.0
                     and levels.loudness("high", t) >= METAL_FLOOR_DB and not near(t, cymbal_times))

    hits = []
    for note, found in ((36, kick), (38, snare), (45, tom), (42, hihat), (49, cymbal)):
        hits.extend((float(t), note, float(s)) for t, s in found)
    hits.sort()
    return hits


def single_hits(hits, seconds, level_at):
    """Onsets closer than `seconds` merged into one hit, placed at the earliest of them at which the band is
    already within 6 dB of the hit's peak: a long analysis frame sees a hit coming before it sounds, and a
    decaying hit can trigger a second onset after it."""
    clusters = []
    for t, s in sorted(hits):
        if clusters and t - clusters[-1][-1][0] < seconds:
            clusters[-1].append((t, s))
        else:
            clusters.append([(t, s)])
    merged = []
    for cluster in clusters:
        levels = [level_at(t) for t, _ in cluster]
        start = next(t for (t, _), level in zip(cluster, levels) if level >= max(levels) - 6.0)
        merged.append((start, max(s for _, s in cluster)))
    return merged


def drum_notes(hits):
    if not hits:
        return []
    loudest = {}
    for _, note, strength in hits:
        loudest[note] = max(loudest.get(note, 0.0), strength)
    notes = []
    for t, note, strength in hits:
        relative = strength / loudest[note] if loudest[note] > 0 else 1.0
        velocity = int(round(50 + 77 * min(1.0, max(0.0, relative))))
        notes.append(midi_common.Note(t, t + 0.1, note, velocity))
    return notes


def main():
    parser = argparse.ArgumentParser(description="Drums MIDI from the drum stem")
    parser.add_argument("--project", required=True)
    args = parser.parse_args(sys.argv[1:])

    project = os.path.abspath(args.project)
    drums_path = os.path.join(project, "stems", "drums.wav")
    midi_common.progress(5, "Reading drum stem")
    signal, sr = midi_common.load_mono(drums_path)

    midi_common.progress(15, "Estimating tempo")
    bpm = estimate_bpm(signal, sr)
    midi_common.update_analysis(project, bpm=bpm, sample_rate=sr, duration=len(signal) / float(sr))

    onsets = {}
    nyquist = sr / 2.0
    segments = song_segments(signal, sr)
    for index, (name, low, high, _, delta) in enumerate(DRUM_BANDS):
        midi_common.progress(25 + index * 12, "Detecting %s onsets" % name)
        times = candidate_onsets(signal, sr, low, min(high, nyquist), delta,
                                 segments if name in LOCAL_ONSET_BANDS else ())
        onsets[name] = np.maximum(0.0, times - ONSET_LATENCY_HOPS * 256.0 / sr)

    midi_common.progress(88, "Classifying drum hits")
    hits = classify_hits(onsets, BandLevels(signal, sr))
    notes = drum_notes(hits)

    midi_common.progress(95, "Writing drums MIDI")
    out = os.path.join(project, "midi", "drums_type1.mid")
    midi_common.write_midi(out, bpm, [midi_common.notes_track("Drums", 9, None, notes, bpm)])
    print("DRUMS|bpm=%.2f|hits=%d" % (bpm, len(notes)), flush=True)
    midi_common.progress(100, "Drums MIDI ready")
    return 0


if __name__ == "__main__":
    sys.exit(main())
