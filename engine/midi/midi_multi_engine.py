"""Stand-in engine, MIDI stage 4: cross-checks the analyses and writes the complete MIDI file.

    midi_multi_engine.py --project <MIDI job folder>

Two comparisons, each between independent analyses: the drums MIDI against a plain full-band onset
detector run on the drum stem, and the bass notes against the chords (share of bass notes whose pitch
class belongs to the chord sounding with them). The scores go to midi_temp/comparison.json and to the
output; midi/complete_type1.mid then merges drums, bass, vocal melody and chords into one type-1 file.
"""

import argparse
import json
import os
import sys

import numpy as np

import midi_common
import spectral_lite as librosa

PARTS = (  # file, track name, channel, program
    ("drums_type1.mid", "Drums", 9, None),
    ("bass.mid", "Bass", 0, 33),
    ("vocal_melody.mid", "Vocal melody", 1, 53),
    ("chords.mid", "Chords", 2, 0),
)
MATCH_SECONDS = 0.05


def onset_agreement(reference, found):
    """F-measure of two onset lists matched one to one within MATCH_SECONDS."""
    if not len(reference) and not len(found):
        return 1.0
    if not len(reference) or not len(found):
        return 0.0
    used = np.zeros(len(found), dtype=bool)
    hits = 0
    for t in reference:
        gaps = np.where(used, np.inf, np.abs(np.asarray(found) - t))
        best = int(np.argmin(gaps))
        if gaps[best] <= MATCH_SECONDS:
            used[best] = True
            hits += 1
    return 2.0 * hits / (len(reference) + len(found))


def drum_agreement(project, drum_notes):
    path = os.path.join(project, "stems", "drums.wav")
    if not os.path.isfile(path):
        return None
    signal, sr = midi_common.load_mono(path)
    frames = librosa.onset.onset_detect(y=signal, sr=sr, hop_length=256, delta=0.07)
    detected = librosa.frames_to_time(frames, sr=sr, hop_length=256) - 1.5 * 256.0 / sr
    # Hits struck together count once.
    strikes = sorted({round(n[0], 2) for n in drum_notes})
    merged = [t for i, t in enumerate(strikes) if i == 0 or t - strikes[i - 1] > MATCH_SECONDS]
    return onset_agreement(merged, detected)


def harmonic_agreement(bass_notes, chord_notes):
    if not bass_notes:
        return None
    fits = 0
    for start, end, pitch, _, _ in bass_notes:
        middle = 0.5 * (start + end)
        classes = {c[2] % 12 for c in chord_notes if c[0] <= middle < c[1]}
        fits += (pitch % 12) in classes
    return fits / float(len(bass_notes))


def main():
    parser = argparse.ArgumentParser(description="Compare the MIDI analyses and merge them")
    parser.add_argument("--project", required=True)
    args = parser.parse_args(sys.argv[1:])

    project = os.path.abspath(args.project)
    midi_dir = os.path.join(project, "midi")
    bpm = midi_common.project_bpm(project)

    parts = {}
    for index, (name, _, _, _) in enumerate(PARTS):
        midi_common.progress(5 + 10 * index, "Reading " + name)
        path = os.path.join(midi_dir, name)
        parts[name] = midi_common.read_notes(path) if os.path.isfile(path) else []

    midi_common.progress(50, "Comparing drum analyses")
    drums = drum_agreement(project, parts["drums_type1.mid"])
    midi_common.progress(70, "Comparing bass and chords")
    harmony = harmonic_agreement(parts["bass.mid"], parts["chords.mid"])
    scores = {"drums_onset_f_measure": drums, "bass_in_chord_share": harmony}
    midi_common.update_analysis(project, comparison=scores)
    with open(os.path.join(project, "midi_temp", "comparison.json"), "w", encoding="utf-8") as f:
        json.dump(scores, f, indent=1)
    for key, value in scores.items():
        print("ENGINE_COMPARISON|%s|%s" % (key, "n/a" if value is None else "%.3f" % value), flush=True)

    midi_common.progress(85, "Merging MIDI parts")
    tracks = []
    for name, track_name, channel, program in PARTS:
        notes = [midi_common.Note(s, e, p, v) for s, e, p, v, _ in parts[name]]
        tracks.append(midi_common.notes_track(track_name, channel, program, notes, bpm))
    midi_common.write_midi(os.path.join(midi_dir, "complete_type1.mid"), bpm, tracks)
    midi_common.progress(100, "Complete MIDI ready")
    return 0


if __name__ == "__main__":
    sys.exit(main())
