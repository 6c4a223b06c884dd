"""Helpers shared by the stand-in engine's MIDI analysis scripts (audio in, notes out)."""

import json
import os

import mido
import numpy as np
import soundfile as sf

TICKS_PER_BEAT = 480
DEFAULT_BPM = 120.0


def progress(percent, message):
    print("PROGRESS|%d|%s" % (int(percent), message), flush=True)


def load_mono(path):
    """The file's samples mixed to mono as float64, and its sample rate."""
    data, sr = sf.read(path, dtype="float64", always_2d=True)
    return data.mean(axis=1), int(sr)


def analysis_file(project):
    return os.path.join(project, "midi_temp", "analysis.json")


def read_analysis(project):
    try:
        with open(analysis_file(project), "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def update_analysis(project, **values):
    data = read_analysis(project)
    data.update(values)
    os.makedirs(os.path.dirname(analysis_file(project)), exist_ok=True)
    with open(analysis_file(project), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1)


def project_bpm(project):
    bpm = read_analysis(project).get("bpm")
    try:
        bpm = float(bpm)
    except (TypeError, ValueError):
        return DEFAULT_BPM
    return bpm if 30.0 <= bpm <= 300.0 else DEFAULT_BPM


def hz_to_midi(hz):
    return 69.0 + 12.0 * np.log2(np.asarray(hz, dtype=np.float64) / 440.0)


class Note:
    __slots__ = ("start", "end", "pitch", "velocity")

    def __init__(self, start, end, pitch, velocity):
        self.start, self.end, self.pitch, self.velocity = float(start), float(end), int(pitch), int(velocity)

    def __repr__(self):
        return "Note(%.3f, %.3f, %d, %d)" % (self.start, self.end, self.pitch, self.velocity)


def notes_track(name, channel, program, notes, bpm):
    """A MIDI track holding the notes (times in seconds) at the given tempo."""
    tempo = mido.bpm2tempo(bpm)

    def ticks(seconds):
        return int(round(mido.second2tick(max(0.0, seconds), TICKS_PER_BEAT, tempo)))

    events = []
    for n in notes:
        on, off = ticks(n.start), ticks(n.end)
        off = max(off, on + 1)
        velocity = min(127, max(1, n.velocity))
        events.append((on, 1, n.pitch, velocity))
        events.append((off, 0, n.pitch, 0))
    # Offs before ons at the same tick, so a repeated note is not cut by its predecessor's end.
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name=name, time=0))
    if program is not None:
        track.append(mido.Message("program_change", channel=channel, program=program, time=0))
    now = 0
    for tick, is_on, pitch, velocity in events:
        kind = "note_on" if is_on else "note_off"
        track.append(mido.Message(kind, channel=channel, note=pitch, velocity=velocity, time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    return track


def tempo_track(bpm):
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name="tempo", time=0))
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=0))
    track.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    track.append(mido.MetaMessage("end_of_track", time=0))
    return track


def write_midi(path, bpm, tracks):
    """Writes a type-1 Standard MIDI File: a tempo track followed by the given tracks."""
    mid = mido.MidiFile(type=1, ticks_per_beat=TICKS_PER_BEAT)
    mid.tracks.append(tempo_track(bpm))
    mid.tracks.extend(tracks)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    partial = path + ".part"
    mid.save(partial)
    os.replace(partial, path)


def read_notes(path):
    """Every note of a MIDI file as (start seconds, end seconds, pitch, velocity, channel)."""
    mid = mido.MidiFile(path)
    notes, open_notes, now = [], {}, 0.0
    for msg in mid:  # merged tracks, times in seconds
        now += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            open_notes.setdefault((msg.channel, msg.note), []).append((now, msg.velocity))
        elif msg.type in ("note_off", "note_on"):
            started = open_notes.get((msg.channel, msg.note))
            if started:
                start, velocity = started.pop(0)
                notes.append((start, now, msg.note, velocity, msg.channel))
    notes.sort()
    return notes
