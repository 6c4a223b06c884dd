# MIDI extraction: the private runtime named by the engine version, the four stage scripts, the loader the
# separation script imports from its own folder, and the two helper modules the analysis scripts import.
if ! "$HLC_SYSTEM_PYTHON" -c 'import mido' 2>/dev/null; then
    echo "Debian's python3-mido is needed for MIDI extraction: run scripts/install-deps.sh." >&2
    exit 1
fi

hlc_make_venv "runtimes/$HLC_ENGINE_VERSION/venv"

for script in separate.py prepare_vocal_ffmpeg.py analyze_midi.py analyze_tonal.py midi_multi_engine.py \
              midi_common.py spectral_lite.py; do
    hlc_install "$script" "$script"
done
