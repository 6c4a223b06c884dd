"""Sets one value in the engine manifest, keeping every other key: manifest.py <file> <key.path> <value>."""
import json
import os
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: manifest.py <manifest> <key.path> <value>")
    path, key_path, value = sys.argv[1:]
    manifest = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
    node = manifest
    keys = key_path.split(".")
    for key in keys[:-1]:
        if not isinstance(node.get(key), dict):
            node[key] = {}
        node = node[key]
    node[keys[-1]] = value
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(partial, path)


if __name__ == "__main__":
    main()
