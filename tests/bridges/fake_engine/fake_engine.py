#!/usr/bin/env python3
"""Protocol fake of an engine runner script, for tests. Standard library only.

Install a copy under any runner name (extract_vocals_roformer.py, separate.py, ...) and put a scenario
next to it: for <dir>/<name>.py the scenario is <dir>/<name>.scenario.json. Before its first step the fake
records what it was started with in <dir>/<name>.record.json (or the scenario's "record" path):
argv, orig_argv (the full command line, interpreter included), cwd, env, pid, pgid, open descriptors.

Scenario: {"steps": [...], "exit": 0}. Steps, in order, each an object with one action:
  {"print": "text"}              text + "\\n" on standard output
  {"stderr": "text"}             text + "\\n" on standard error
  {"write": "text"}              text exactly (no line end)
  {"writeHex": "c3"}             raw bytes
  {"sleep": 0.2}                 seconds
  {"wav": {"path": p, "rate": 44100, "frames": 1000, "channels": 2, "bits": 16}}  a PCM WAV (a quiet tone)
  {"file": {"path": p, "bytes": 4095}}            a file of that many bytes
  {"copy": {"from": p, "to": q}}
  {"delete": p}
  {"grandchild": 30}             a process that holds standard output open for that many seconds
  {"hang": true}                 sleeps until killed
  {"waitFor": p}                 waits until the file p exists (a test holds the runner at this point)
  {"signal": 9}                  kills itself with that signal
Strings may contain {arg:--option} (the value after that option), {cwd} and {here} (the fake's folder).
Relative paths are taken from the working folder.
"""
import json
import math
import os
import re
import signal
import struct
import subprocess
import sys
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.splitext(os.path.abspath(__file__))[0]


def option(name):
    args = sys.argv[1:]
    for i, a in enumerate(args[:-1]):
        if a == name:
            return args[i + 1]
    return ""


def expand(text):
    text = re.sub(r"\{arg:([^}]+)\}", lambda m: option(m.group(1)), text)
    return text.replace("{cwd}", os.getcwd()).replace("{here}", HERE)


def path_of(p):
    p = expand(p)
    return p if os.path.isabs(p) else os.path.join(os.getcwd(), p)


def write_json(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
    os.replace(tmp, path)


def open_descriptors():
    try:
        return sorted(int(n) for n in os.listdir("/proc/self/fd"))
    except OSError:
        return []


def write_wav(options):
    path = path_of(options["path"])
    rate = int(options.get("rate", 44100))
    frames = int(options.get("frames", rate))
    channels = int(options.get("channels", 2))
    bits = int(options.get("bits", 16))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    width = bits // 8
    scale = (1 << (bits - 1)) - 1
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        chunk = bytearray()
        for n in range(frames):
            v = int(scale * 0.1 * math.sin(2 * math.pi * 440.0 * n / rate))
            sample = v.to_bytes(4, "little", signed=True)[:width]
            chunk += sample * channels
            if len(chunk) > 1 << 16:
                w.writeframes(bytes(chunk))
                chunk = bytearray()
        w.writeframes(bytes(chunk))


def main():
    with open(BASE + ".scenario.json", encoding="utf-8") as f:
        scenario = json.load(f)

    record_path = path_of(scenario["record"]) if "record" in scenario else BASE + ".record.json"
    record = {
        "argv": sys.argv,
        "orig_argv": getattr(sys, "orig_argv", []),
        "executable": sys.executable,
        "cwd": os.getcwd(),
        "env": dict(os.environ),
        "pid": os.getpid(),
        "pgid": os.getpgrp(),
        "fds": open_descriptors(),
        "grandchildren": [],
    }
    write_json(record_path, record)

    out = sys.stdout.buffer
    for step in scenario.get("steps", []):
        if "print" in step:
            out.write((expand(step["print"]) + "\n").encode("utf-8"))
            out.flush()
        elif "stderr" in step:
            sys.stderr.buffer.write((expand(step["stderr"]) + "\n").encode("utf-8"))
            sys.stderr.buffer.flush()
        elif "write" in step:
            out.write(expand(step["write"]).encode("utf-8"))
            out.flush()
        elif "writeHex" in step:
            out.write(bytes.fromhex(step["writeHex"]))
            out.flush()
        elif "sleep" in step:
            time.sleep(float(step["sleep"]))
        elif "wav" in step:
            write_wav(step["wav"])
        elif "file" in step:
            path = path_of(step["file"]["path"])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"\0" * int(step["file"]["bytes"]))
        elif "copy" in step:
            src, dst = path_of(step["copy"]["from"]), path_of(step["copy"]["to"])
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            with open(src, "rb") as a, open(dst, "wb") as b:
                b.write(a.read())
        elif "delete" in step:
            try:
                os.remove(path_of(step["delete"]))
            except OSError:
                pass
        elif "grandchild" in step:
            child = subprocess.Popen(["/bin/sleep", str(step["grandchild"])], stdout=sys.stdout, stderr=sys.stderr)
            record["grandchildren"].append(child.pid)
            write_json(record_path, record)
        elif "waitFor" in step:
            path = path_of(step["waitFor"])
            while not os.path.exists(path):
                time.sleep(0.01)
        elif "hang" in step:
            while True:
                time.sleep(3600)
        elif "signal" in step:
            sys.stdout.flush()
            os.kill(os.getpid(), int(step["signal"]))
            time.sleep(5)

    sys.stdout.flush()
    sys.exit(int(scenario.get("exit", 0)))


if __name__ == "__main__":
    main()
