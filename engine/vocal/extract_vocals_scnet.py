"""Stand-in SCNet vocal runner: reads its model configuration from the engine folder and separates the song."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import halcyra_vocal_separation as separation  # noqa: E402


def add_arguments(parser):
    pass


def load_model(args):
    root = os.path.abspath(args.engine_root)
    scnet = os.path.join(root, "models", "scnet")
    checkpoint = os.path.join(scnet, "SCNet-large_brenlow_fixed.ckpt")
    config = os.path.join(scnet, "config_musdb18_scnet_large_brenlow.yaml")
    for path in (checkpoint, config):
        if not os.path.isfile(path):
            raise separation.SeparationError("SCNet model file is missing: %s" % path)
    print("VOCAL_MODEL|scnet|scnet-large|device=%s" % args.device, flush=True)
    return separation.load_parameters(config), 1


if __name__ == "__main__":
    sys.exit(separation.main_for("scnet", add_arguments, load_model))
