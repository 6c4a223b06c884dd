"""Known MIDI parts and their renderings through fluidsynth, for the MIDI engine tests.

Used by the Python tests and, through its command line, by the bridge's end-to-end test:
    python3 midi_fixtures.py song OUT.wav
"""

import os
import shutil
import subprocess
import sys
import tempfile

import mido
import numpy as np
import soundfile as sf

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TICKS = 480
BPM = 120
SECONDS_PER_BEAT = 60.0 / BPM
# Every part starts one beat in, as music does, rather than on the file's first sample.
LEAD_IN_BEATS = 1.0

KICK, SNARE, CLOSED_HAT = 36, 38, 42

# Two bars of a plain rock beat: kick on 1 and 3 (and the "and" of 3 in bar 2), snare on 2 and 4,
# closed hi-hat on every eighth. Times in beats.
DRUM_BEAT = (
    [(0.0, KICK), (2.0, KICK), (4.0, KICK), (6.0, KICK), (6.5, KICK)]
    + [(1.0, SNARE), (3.0, SNARE), (5.0, SNARE), (7.0, SNARE)]
    + [(i * 0.5, CLOSED_HAT) for i in range(16)]
)

# A bass line of quarter and half notes (beat, MIDI note, length in beats): E2 G2 A2 A2 C3 B2 D3.
BASS_LINE = [(0.0, 40, 1.0), (1.0, 43, 1.0), (2.0, 45, 0.9), (3.0, 45, 1.0), (4.0, 48, 2.0), (6.0, 47, 1.0),
             (7.0, 50, 1.0)]

# A sung-style melody and a chord per bar for the whole-song rendering.
MELODY = [(0.0, 64, 1.0), (1.0, 67, 1.0), (2.0, 69, 2.0), (4.0, 72, 1.0), (5.0, 71, 1.0), (6.0, 67, 2.0)]
CHORDS = [(0.0, [52, 55, 59], 4.0), (4.0, [48, 52, 55], 4.0)]  # E minor, then C major


def beats_to_seconds(beats):
    """Time in the rendering of a position in beats of the parts above."""
    return (beats + LEAD_IN_BEATS) * SECONDS_PER_BEAT


def _track(name, channel, program, notes):
    """A track of (beat, note, length, velocity) tuples."""
    events = []
    for beat, note, length, velocity in notes:
        beat += LEAD_IN_BEATS
        events.append((int(round(beat * TICKS)), 1, note, velocity))
        events.append((int(round((beat + length) * TICKS)), 0, note, 0))
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name=name, time=0))
    if program is not None:
        track.append(mido.Message("program_change", channel=channel, program=program, time=0))
    now = 0
    for tick, is_on, note, velocity in events:
        kind = "note_on" if is_on else "note_off"
        track.append(mido.Message(kind, channel=channel, note=note, velocity=velocity, time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=TICKS))
    return track


def _midi_file(tracks):
    mid = mido.MidiFile(type=1, ticks_per_beat=TICKS)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(BPM), time=0))
    tempo.append(mido.MetaMessage("end_of_track", time=0))
    mid.tracks.append(tempo)
    mid.tracks.extend(tracks)
    return mid


def drum_midi():
    return _midi_file([_track("drums", 9, None, [(b, n, 0.25, 110 if n != CLOSED_HAT else 70)
                                                   for b, n in DRUM_BEAT])])


def bass_midi():
    return _midi_file([_track("bass", 0, 33, [(b, n, l, 105) for b, n, l in BASS_LINE])])


def song_midi():
    chord_notes = [(b, n, l, 60) for b, notes, l in CHORDS for n in notes]
    return _midi_file([
        _track("drums", 9, None, [(b, n, 0.25, 100 if n != CLOSED_HAT else 60) for b, n in DRUM_BEAT]),
        _track("bass", 0, 33, [(b, n, l, 100) for b, n, l in BASS_LINE]),
        _track("melody", 1, 73, [(b, n, l, 95) for b, n, l in MELODY]),  # flute: a clean, sung-like line
        _track("chords", 2, 0, chord_notes),
    ])


# A band passage with a spoken voice over it, then a bass line alone: four bars of the beat above with a
# pushed kick in every second bar and an eighth-note bass line, then two bars of bass only.
BAND_BARS, BASS_ONLY_BARS = 4, 2
BAND_BEAT = [(bar * 4 + beat, note) for bar in range(BAND_BARS)
             for beat, note in [(0.0, KICK), (2.0, KICK), (1.0, SNARE), (3.0, SNARE)]
             + ([(2.5, KICK)] if bar % 2 else []) + [(i * 0.5, CLOSED_HAT) for i in range(8)]]
BAND_BASS = [(bar * 4 + i * 0.5, (40, 40, 43, 45, 45, 47, 48, 47)[(i + bar) % 8], 0.45)
             for bar in range(BAND_BARS + BASS_ONLY_BARS) for i in range(8)
             if bar >= BAND_BARS or i not in (3, 7)]
SPOKEN_TEXT = ("Take the time to sing it softly, let the sound carry past the city, keep it steady, sister, "
               "tell me it is easy")


def spoken_voice(text, sample_rate):
    """The text spoken by espeak-ng, as mono float samples at the given rate."""
    espeak = shutil.which("espeak-ng")
    if espeak is None:
        raise RuntimeError("espeak-ng is needed (scripts/install-deps.sh)")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "voice.wav")
        subprocess.run([espeak, "-w", wav, "-s", "150", "-p", "60", text], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        voice, rate = sf.read(wav, dtype="float64")
    if rate != sample_rate:
        voice = np.interp(np.arange(int(len(voice) * sample_rate / rate)) * rate / float(sample_rate),
                          np.arange(len(voice)), voice)
    return voice


def render_band_with_voice(wav_path, voice_to_drums=2.0, sample_rate=22050):
    """The band passage with the spoken voice (its level `voice_to_drums` times the drums', as a lead voice
    sits over a band) and the bass-only bars, as a stereo WAV."""
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for name, track in (("drums", _track("drums", 9, None, [(b, n, 0.25, 105 if n != CLOSED_HAT else 65)
                                                                   for b, n in BAND_BEAT])),
                            ("bass", _track("bass", 0, 33, [(b, n, l, 100) for b, n, l in BAND_BASS]))):
            path = render(_midi_file([track]), os.path.join(tmp, name + ".wav"), sample_rate)
            parts.append(sf.read(path, dtype="float64", always_2d=True)[0].mean(axis=1))
    drums, bass = (np.pad(p, (0, max(map(len, parts)) - len(p))) for p in parts)
    voice = np.zeros_like(drums)
    spoken = spoken_voice(SPOKEN_TEXT, sample_rate)[:len(voice) - int(0.4 * sample_rate)]
    voice[int(0.4 * sample_rate):int(0.4 * sample_rate) + len(spoken)] = spoken
    band = slice(int(beats_to_seconds(0) * sample_rate), int(beats_to_seconds(BAND_BARS * 4) * sample_rate))
    voice *= voice_to_drums * np.sqrt(np.mean(drums[band] ** 2) / np.mean(voice[band] ** 2))
    mix = drums + bass + voice
    mix *= 0.9 / np.max(np.abs(mix))
    sf.write(wav_path, np.stack([mix, mix], axis=1), sample_rate, subtype="PCM_16")
    return wav_path


def band_onsets_of(note):
    """Times in seconds at which the band passage strikes the given drum."""
    return [beats_to_seconds(b) for b, n in BAND_BEAT if n == note]


def expected_onsets(note):
    """Times in seconds at which the drum beat strikes the given drum."""
    return [beats_to_seconds(b) for b, n in DRUM_BEAT if n == note]


def expected_bass_notes():
    """(start seconds, end seconds, MIDI note) of the bass line."""
    return [(beats_to_seconds(b), beats_to_seconds(b + l), n) for b, n, l in BASS_LINE]


def render(mid, wav_path, sample_rate=22050):
    """Renders a MIDI file to a mono-or-stereo 16-bit WAV with fluidsynth; raises on failure."""
    fluidsynth = shutil.which("fluidsynth")
    if fluidsynth is None or not os.path.isfile(SOUNDFONT):
        raise RuntimeError("fluidsynth and fluid-soundfont-gm are needed (scripts/install-deps.sh)")
    with tempfile.TemporaryDirectory() as tmp:
        mid_path = os.path.join(tmp, "part.mid")
        mid.save(mid_path)
        # No reverb or chorus: onset times must come out as written.
        subprocess.run([fluidsynth, "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.8", "-r", str(sample_rate),
                        "-F", wav_path, "-T", "wav", SOUNDFONT, mid_path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return wav_path


def main(argv):
    parts = {"song": song_midi, "drums": drum_midi, "bass": bass_midi}
    if len(argv) != 3 or argv[1] not in parts:
        print("usage: midi_fixtures.py song|drums|bass OUT.wav", file=sys.stderr)
        return 2
    render(parts[argv[1]](), argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
