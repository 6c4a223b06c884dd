# Vocal extraction: the runtime, both runners and their model files.
HLC_VOCAL_RUNTIME="2.1.0"
HLC_VOCAL_MODEL="melband-roformer-v1"

hlc_manifest_set components.vocalExtractionRuntime "$HLC_VOCAL_RUNTIME"
hlc_manifest_set components.vocalExtractionModel "$HLC_VOCAL_MODEL"
hlc_make_venv "runtimes/vocal-extraction-$HLC_VOCAL_RUNTIME/venv"

hlc_install halcyra_vocal_separation.py halcyra_vocal_separation.py
hlc_install extract_vocals_roformer.py extract_vocals_roformer.py
hlc_install extract_vocals_scnet.py extract_vocals_scnet.py
hlc_install vocals_mel_band_roformer.ckpt.json "vocal_models/$HLC_VOCAL_MODEL/vocals_mel_band_roformer.ckpt"

# SCNet: configuration, source marker and runtime link always; the checkpoint (which the plug-in requires at
# exactly 168852258 bytes before it picks SCNet) only on request.
scnet_runtime="runtimes/scnet-quorrin-e12ab12"
hlc_install config_musdb18_scnet_large_brenlow.yaml models/scnet/config_musdb18_scnet_large_brenlow.yaml
hlc_install scnet_inference.py "$scnet_runtime/source/inference.py"
printf 'stand-in\n' > "$HLC_ROOT/$scnet_runtime/QLN_SCNET_SOURCE_COMMIT.txt"
mkdir -p "$HLC_ROOT/$scnet_runtime/venv-arm64/bin"
ln -sfn "../../../vocal-extraction-$HLC_VOCAL_RUNTIME/venv/bin/python3" "$HLC_ROOT/$scnet_runtime/venv-arm64/bin/python3"

if [ "$HLC_WITH_SCNET" = 1 ]; then
    hlc_sized_file models/scnet/SCNet-large_brenlow_fixed.ckpt 168852258 scnet_checkpoint_header.json
else
    rm -f "$HLC_ROOT/models/scnet/SCNet-large_brenlow_fixed.ckpt"
fi
