"""Stand-in Mel-Band RoFormer vocal runner: finds its model in the engine folder and separates the song."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import halcyra_vocal_separation as separation  # noqa: E402

DEFAULT_MODEL = "melband-roformer-v1"


def add_arguments(parser):
    parser.add_argument("--onnx-accelerator", default="off", choices=["off", "auto", "on"])
    parser.add_argument("--passes", type=int, default=1)


def load_model(args):
    root = os.path.abspath(args.engine_root)
    model = DEFAULT_MODEL
    try:
        with open(os.path.join(root, "engine_manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        model = str(manifest.get("components", {}).get("vocalExtractionModel") or DEFAULT_MODEL).strip() or DEFAULT_MODEL
    except (OSError, ValueError, AttributeError):
        pass
    checkpoint = os.path.join(root, "vocal_models", model, "vocals_mel_band_roformer.ckpt")
    if not os.path.isfile(checkpoint):
        checkpoint = os.path.join(root, "vocal_models", "vocals_mel_band_roformer.ckpt")
    if not os.path.isfile(checkpoint):
        raise separation.SeparationError("Vocal model checkpoint is missing: %s" % checkpoint)
    print("VOCAL_MODEL|roformer|%s|device=%s|passes=%d" % (model, args.device, args.passes), flush=True)
    return separation.load_parameters(checkpoint), max(1, min(args.passes, 4))


if __name__ == "__main__":
    sys.exit(separation.main_for("roformer", add_arguments, load_model))
