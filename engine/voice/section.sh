# Voice clone: the singer-replacement runner, the main runtime that runs it and the Seed-VC environment.
#
# The plug-in runs the runner with runtimes/<engine version, blanks and + : / \ made "_">/venv; it only checks
# that .seed-vc-venv has an interpreter (the stand-in runner needs nothing from it), and it refuses an engine
# whose manifest lacks the octave-register contract below.
hlc_voice_runtime="$HLC_ENGINE_VERSION"
for hlc_character in " " "+" ":" "/" "\\"; do
    hlc_voice_runtime="${hlc_voice_runtime//"$hlc_character"/_}"
done

hlc_manifest_set components.cloneEngine "halcyra-standin-spectral-clone"
hlc_manifest_set components.singerReplacementOctaveSelectionContract "user-selectable-octave-register-v1"
hlc_make_venv "runtimes/$hlc_voice_runtime/venv"
hlc_make_venv ".seed-vc-venv"
hlc_install render_direct_singing_voice_conversion.py render_direct_singing_voice_conversion.py 755
