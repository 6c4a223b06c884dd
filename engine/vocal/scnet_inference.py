"""Stand-in SCNet inference entry point: the separation itself lives in halcyra_vocal_separation.py."""
import os
import sys

sys.path.insert(0, os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))

if __name__ == "__main__":
    import runpy

    runpy.run_path(os.path.join(sys.path[0], "extract_vocals_scnet.py"), run_name="__main__")
