#!/usr/bin/python3
"""Measures the tempo analyser's accuracy on a corpus of rendered songs with known tempo.

Writes General MIDI songs in many styles and tempi (mido), renders them to WAV with fluidsynth and the
FluidR3 GM sound font, then analyses every file with our BpmAccuracy tool and with `aubio tempo`, and
prints per-file results, Acc1 (within 4 % of the true tempo), Acc2 (also within 4 % of 2x, 1/2x, 3x or 1/3x
of it) and the time each took. For a fair time, both run one process per file, taking turns file by file,
on the same single processor core; the CPU time of those processes is compared.

Needs the Debian packages python3-mido, fluidsynth, fluid-soundfont-gm and aubio-tools, and a built
BpmAccuracy (benchmarks/). Run with Debian's interpreter:

    /usr/bin/python3 scripts/tempo-accuracy.py --tool build/dev/benchmarks/BpmAccuracy
"""

import argparse
import concurrent.futures
import os
import random
import re
import resource
import subprocess
import sys
import time
import wave

import mido

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TPB = 480  # ticks per quarter note

# General MIDI drum keys.
KICK, RIM, SNARE, CLAP, CLOSED_HAT, PEDAL_HAT, OPEN_HAT = 36, 37, 38, 39, 42, 44, 46
CRASH, RIDE, SHAKER, CLAVES, LOW_TOM, HIGH_TOM = 49, 51, 70, 75, 45, 50

PROGRESSIONS = [
    [0, 5, 3, 4],    # I vi IV V
    [0, 4, 5, 3],    # I V vi IV
    [5, 3, 0, 4],    # vi IV I V
    [0, 3, 4, 3],    # I IV V IV
    [1, 4, 0, 0],    # ii V I I
]
MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]


def chord_notes(key, degree):
    """Root, third and fifth of the scale degree, as MIDI notes around middle C."""
    return [key + 60 + MAJOR_SCALE[(degree + step) % 7] + 12 * ((degree + step) // 7) for step in (0, 2, 4)]


# A style lists, per bar, where each part plays. Positions are in quarter notes from the bar start.
STYLES = {
    "rock": dict(beats=4, tempo=(88, 150), swing=0.0, programs=dict(bass=34, chords=29, lead=30),
                 drums=[(KICK, [0, 2, 2.5], 100), (SNARE, [1, 3], 105), (CLOSED_HAT, [i / 2 for i in range(8)], 70)],
                 bass=[i / 2 for i in range(8)], chords=[0, 2], chord_len=2.0, lead=0.3),
    "pop": dict(beats=4, tempo=(84, 126), swing=0.0, programs=dict(bass=33, chords=0, pad=48, lead=73),
                drums=[(KICK, [0, 1.5, 2], 95), (SNARE, [1, 3], 95), (CLOSED_HAT, [i / 2 for i in range(8)], 60)],
                bass=[0, 1, 2, 3], chords=[0, 1, 2, 3], chord_len=1.0, lead=0.4),
    "house": dict(beats=4, tempo=(118, 130), swing=0.0, programs=dict(bass=38, pad=89, chords=81),
                  drums=[(KICK, [0, 1, 2, 3], 110), (CLAP, [1, 3], 90), (OPEN_HAT, [0.5, 1.5, 2.5, 3.5], 75)],
                  bass=[0.5, 1.5, 2.5, 3.5], chords=[0.75, 2.75], chord_len=0.5, lead=0.0),
    "funk": dict(beats=4, tempo=(92, 116), swing=0.0, programs=dict(bass=36, chords=7, lead=61),
                 drums=[(KICK, [0, 0.75, 2.5], 105), (SNARE, [1, 3], 105), (SNARE, [1.75, 3.25], 40),
                        (CLOSED_HAT, [i / 4 for i in range(16)], 55)],
                 bass=[0, 0.75, 1.5, 2.5, 2.75, 3.5], chords=[0.5, 1.25, 2.5, 3.25], chord_len=0.25, lead=0.2),
    "hiphop": dict(beats=4, tempo=(80, 98), swing=0.12, programs=dict(bass=38, chords=4),
                   drums=[(KICK, [0, 0.75, 2.25], 110), (SNARE, [1, 3], 105), (CLOSED_HAT, [i / 2 for i in range(8)], 60)],
                   bass=[0, 0.75, 2.25], chords=[0, 2], chord_len=2.0, lead=0.0),
    "halftime": dict(beats=4, tempo=(130, 165), swing=0.0, programs=dict(bass=34, chords=29),
                     drums=[(KICK, [0, 1.5], 105), (SNARE, [2], 110), (CLOSED_HAT, [i / 2 for i in range(8)], 65)],
                     bass=[0, 1.5, 2, 3], chords=[0], chord_len=4.0, lead=0.0),
    "shuffle": dict(beats=4, tempo=(80, 132), swing=0.333, programs=dict(bass=32, chords=0, lead=65),
                    drums=[(KICK, [0, 2], 95), (SNARE, [1, 3], 100), (CLOSED_HAT, [i / 2 for i in range(8)], 65)],
                    bass=[0, 1, 2, 3], chords=[0.5, 1.5, 2.5, 3.5], chord_len=0.33, lead=0.3),
    "waltz": dict(beats=3, tempo=(96, 180), swing=0.0, programs=dict(bass=58, chords=21, lead=40),
                  drums=[], bass=[0], chords=[1, 2], chord_len=0.8, lead=0.5),
    "ballad": dict(beats=4, tempo=(60, 80), swing=0.0, programs=dict(arp=0, pad=49, bass=32, lead=0),
                   drums=[], bass=[0], chords=[], chord_len=4.0, arp=True, lead=0.3),
    "reggae": dict(beats=4, tempo=(70, 92), swing=0.0, programs=dict(bass=33, chords=27, pad=16),
                   drums=[(KICK, [2], 100), (RIM, [2], 100), (CLOSED_HAT, [i / 2 for i in range(8)], 55)],
                   bass=[0, 0.75, 1.5, 3], chords=[1, 3], chord_len=0.25, lead=0.0),
    "dnb": dict(beats=4, tempo=(165, 178), swing=0.0, programs=dict(bass=38, pad=90),
                drums=[(KICK, [0, 2.5], 110), (SNARE, [1, 3], 110), (CLOSED_HAT, [i / 2 for i in range(8)], 60)],
                bass=[0, 2.5], chords=[], chord_len=4.0, lead=0.0),
    "punk": dict(beats=4, tempo=(160, 200), swing=0.0, programs=dict(bass=34, chords=30),
                 drums=[(KICK, [0, 1, 2, 3], 105), (SNARE, [1, 3], 110), (CRASH, [0], 70), (CLOSED_HAT, [0.5, 1.5, 2.5, 3.5], 70)],
                 bass=[i / 2 for i in range(8)], chords=[i / 2 for i in range(8)], chord_len=0.45, lead=0.0),
    "jazz": dict(beats=4, tempo=(110, 200), swing=0.333, programs=dict(bass=32, chords=0, lead=66),
                 drums=[(RIDE, [0, 1, 1.5, 2, 3, 3.5], 75), (PEDAL_HAT, [1, 3], 70)],
                 bass=[0, 1, 2, 3], chords=[1.5, 3], chord_len=0.4, lead=0.5),
    "bossa": dict(beats=4, tempo=(120, 145), swing=0.0, programs=dict(bass=32, chords=24, lead=73),
                  drums=[(KICK, [0, 1.5, 2, 3.5], 80), (RIM, [0, 0.75, 1.5, 2.5, 3.25], 75), (SHAKER, [i / 2 for i in range(8)], 50)],
                  bass=[0, 1.5, 2, 3.5], chords=[0, 0.75, 1.5, 2.5, 3.25], chord_len=0.4, lead=0.3),
    "strings": dict(beats=4, tempo=(90, 140), swing=0.0, programs=dict(bass=42, chords=41, lead=40),
                    drums=[], bass=[0, 1, 2, 3], chords=[0, 2], chord_len=2.0, lead=0.8),
}


class Song:
    """Collects notes per channel and writes them as a type-1 MIDI file."""

    def __init__(self, bpm, beats, rng, swing):
        self.bpm, self.beats, self.rng, self.swing = bpm, beats, rng, swing
        self.notes = {}  # channel -> list of (start tick, length ticks, note, velocity)
        self.programs = {}

    def tick(self, quarters):
        whole, frac = divmod(quarters, 1.0)
        # Swing delays the second eighth of each beat towards the last triplet.
        if self.swing > 0 and abs(frac - 0.5) < 1e-6:
            frac = 0.5 + self.swing / 2
        jitter = self.rng.gauss(0.0, 3.0)  # a player's timing, about 3 ms at 120 BPM
        return max(0, int(round((whole + frac) * TPB + jitter)))

    def add(self, channel, at, length, note, velocity):
        velocity = max(1, min(127, int(velocity + self.rng.gauss(0, 6))))
        start = self.tick(at)
        self.notes.setdefault(channel, []).append((start, max(10, int(length * TPB)), note, velocity))

    def write(self, path, title):
        midi = mido.MidiFile(type=1, ticks_per_beat=TPB)
        meta = mido.MidiTrack()
        meta.append(mido.MetaMessage("track_name", name=title, time=0))
        meta.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(self.bpm), time=0))
        meta.append(mido.MetaMessage("time_signature", numerator=self.beats, denominator=4, time=0))
        midi.tracks.append(meta)
        for channel, notes in sorted(self.notes.items()):
            events = []
            for start, length, note, velocity in notes:
                events.append((start, 1, mido.Message("note_on", channel=channel, note=note, velocity=velocity)))
                events.append((start + length, 0, mido.Message("note_off", channel=channel, note=note, velocity=0)))
            events.sort(key=lambda e: (e[0], e[1]))
            track = mido.MidiTrack()
            if channel in self.programs:
                track.append(mido.Message("program_change", channel=channel, program=self.programs[channel], time=0))
            now = 0
            for at, _, message in events:
                track.append(message.copy(time=at - now))
                now = at
            midi.tracks.append(track)
        midi.save(path)


def compose(style_name, bpm, seconds, rng):
    style = STYLES[style_name]
    beats = style["beats"]
    song = Song(bpm, beats, rng, style["swing"])
    parts = ["bass", "chords", "pad", "lead", "arp"]
    channels = {part: index for index, part in enumerate(parts)}
    for part, program in style["programs"].items():
        song.programs[channels[part]] = program

    key = rng.choice([0, 2, 5, 7, 9, -3])
    progression = rng.choice(PROGRESSIONS)
    bars = max(8, int(round(seconds * bpm / 60.0 / beats)))
    # A quieter section without drums in the middle, as songs have.
    break_start, break_end = bars // 2, bars // 2 + 4

    for bar in range(bars):
        start = bar * beats
        chord = chord_notes(key, progression[bar % len(progression)])
        root = chord[0] - 24
        in_break = break_start <= bar < break_end

        if not in_break:
            for note, positions, velocity in style["drums"]:
                for p in positions:
                    if p < beats:
                        song.add(9, start + p, 0.1, note, velocity)
            for p in style["bass"]:
                if p < beats:
                    song.add(channels["bass"], start + p, 0.45, root + (12 if rng.random() < 0.15 else 0), 95)
        elif bar == break_start:
            song.add(channels["bass"], start, beats, root, 80)

        for p in style["chords"]:
            if p < beats:
                for note in chord:
                    song.add(channels["chords"], start + p, style["chord_len"], note, 72)
        if "pad" in style["programs"]:
            for note in chord:
                song.add(channels["pad"], start, beats, note - 12, 55)
        if style.get("arp"):
            for step in range(beats * 2):
                song.add(channels["arp"], start + step / 2, 0.5, chord[step % 3] + (12 if step % 6 >= 3 else 0), 70)
        if style.get("lead", 0) > 0 and not in_break:
            for step in range(beats * 2):
                if rng.random() < style["lead"]:
                    degree = rng.choice([0, 1, 2, 4, 5])
                    song.add(channels["lead"], start + step / 2, 0.45, key + 72 + MAJOR_SCALE[degree], 80)
    return song


def render(midi_path, wav_path, rate):
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(rate), "-F", wav_path, SOUND_FONT, midi_path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def build_corpus(folder, songs_per_style, seconds, seed):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(seed)
    rates = [44100, 48000, 44100, 32000, 96000, 22050]
    entries = []
    for style_name, style in STYLES.items():
        low, high = style["tempo"]
        for index in range(songs_per_style):
            # Tempi spread over the style's range, each with a random offset within its share.
            share = (high - low) / songs_per_style
            bpm = round(low + share * (index + rng.random()), 1)
            rate = rates[len(entries) % len(rates)]
            name = f"{style_name}_{index:02d}_{bpm:g}bpm_{rate}"
            song = compose(style_name, bpm, seconds * rng.uniform(0.8, 1.2), random.Random(rng.random()))
            midi_path = os.path.join(folder, name + ".mid")
            song.write(midi_path, name)
            entries.append(dict(style=style_name, bpm=bpm, rate=rate, midi=midi_path,
                                wav=os.path.join(folder, name + ".wav")))

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(render, e["midi"], e["wav"], e["rate"]) for e in entries
                if not os.path.exists(e["wav"])]
        for job in jobs:
            job.result()
    return entries


def child_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def pinned_to(cpu):
    return lambda: os.sched_setaffinity(0, {cpu})


def timed(command, cpu):
    """Runs one process on the given core; returns its standard output, wall seconds and CPU seconds."""
    cpu_before = child_cpu_seconds()
    start = time.perf_counter()
    output = subprocess.run(command, capture_output=True, text=True, preexec_fn=pinned_to(cpu)).stdout
    return output, time.perf_counter() - start, child_cpu_seconds() - cpu_before


def parse_ours(output):
    fields = output.splitlines()[0].split("\t") if output.strip() else ["", "0", "0", "0", "0", "0", "no output"]
    return dict(bpm=float(fields[1]), confidence=float(fields[2]), deviation=float(fields[3]),
                variable=fields[4] == "1", message=fields[6] if len(fields) > 6 else "")


def parse_aubio(output):
    match = re.search(r"([0-9.]+)\s*bpm", output)
    return dict(bpm=float(match.group(1)) if match else 0.0)


def run_both(tool, files):
    """Our tool and aubio, one process per file each, taking turns, on the last core this script may use."""
    cpu = max(os.sched_getaffinity(0))
    results = {"ours": {}, "aubio": {}}
    totals = {"ours": [0.0, 0.0], "aubio": [0.0, 0.0]}
    for path in files:
        for name, command, parse in (("ours", [tool, path], parse_ours),
                                     ("aubio", ["aubio", "tempo", path], parse_aubio)):
            output, wall, cpu_seconds = timed(command, cpu)
            result = parse(output)
            result.update(seconds=wall, cpu=cpu_seconds)
            results[name][path] = result
            totals[name][0] += wall
            totals[name][1] += cpu_seconds
    return results, totals, cpu


def accurate(estimate, truth, factors):
    return any(abs(estimate - truth * f) <= 0.04 * truth * f for f in factors)


ACC1 = (1.0,)
ACC2 = (1.0, 2.0, 0.5, 3.0, 1.0 / 3.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "dev", "benchmarks", "BpmAccuracy"))
    parser.add_argument("--corpus", default=os.path.join(here, "..", "build", "tempo-corpus"))
    parser.add_argument("--songs-per-style", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=75.0, help="typical song length")
    parser.add_argument("--seed", type=int, default=20261217)
    args = parser.parse_args()

    entries = build_corpus(os.path.abspath(args.corpus), args.songs_per_style, args.seconds, args.seed)
    files = [e["wav"] for e in entries]
    results, totals, cpu = run_both(os.path.abspath(args.tool), files)
    ours, theirs = results["ours"], results["aubio"]

    print(f"{'file':44} {'true':>7} {'ours':>8} {'conf':>5} {'var':>3} {'aubio':>8}")
    counts = {"ours": [0, 0], "aubio": [0, 0]}
    per_style = {}
    for e in entries:
        truth, mine, other = e["bpm"], ours[e["wav"]], theirs[e["wav"]]
        for name, value in (("ours", mine["bpm"]), ("aubio", other["bpm"])):
            counts[name][0] += accurate(value, truth, ACC1)
            counts[name][1] += accurate(value, truth, ACC2)
        style = per_style.setdefault(e["style"], [0, 0, 0])
        style[0] += 1
        style[1] += accurate(mine["bpm"], truth, ACC1)
        style[2] += accurate(other["bpm"], truth, ACC1)
        note = "" if accurate(mine["bpm"], truth, ACC1) else ("  octave" if accurate(mine["bpm"], truth, ACC2) else "  miss")
        print(f"{os.path.basename(e['wav']):44} {truth:7.1f} {mine['bpm']:8.2f} {mine['confidence']:5.2f} "
              f"{int(mine['variable']):3d} {other['bpm']:8.2f}{note}{'  ' + mine['message'] if mine['message'] else ''}")

    print()
    print("Acc1 by style (ours / aubio): " + ", ".join(f"{s} {v[1]}/{v[2]} of {v[0]}" for s, v in per_style.items()))
    n = len(entries)
    audio_seconds = 0.0
    for f in files:
        with wave.open(f) as w:
            audio_seconds += w.getnframes() / w.getframerate()
    print(f"\n{n} songs, {audio_seconds / 60.0:.1f} minutes of audio")
    print(f"one process per file, both tools taking turns on core {cpu}")
    for name in ("ours", "aubio"):
        acc1, acc2 = counts[name]
        total, cpu_seconds = totals[name]
        print(f"{name:6} Acc1 {100.0 * acc1 / n:5.1f} % ({acc1}/{n})   Acc2 {100.0 * acc2 / n:5.1f} % ({acc2}/{n})   "
              f"total {total:7.2f} s   (CPU {cpu_seconds:7.2f} s)")
    print(f"time ours / aubio: CPU {totals['ours'][1] / totals['aubio'][1]:.2f}, "
          f"wall {totals['ours'][0] / totals['aubio'][0]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
