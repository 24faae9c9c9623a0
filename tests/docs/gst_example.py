#!/usr/bin/python3
"""The README's GStreamer example does what the README says: its
gst-launch-1.0 pipeline, run as written against this build's element, prints
every line of the README's output block and writes the frames the README
gives.

    tests/docs/gst_example.py README.md PLUGIN_DIR
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import wave


def blocks(text):
    """The README's fenced code blocks, in order, as lists of lines."""
    return [b.split("\n") for b in re.findall(r"^```[a-z]*\n(.*?)^```", text, re.S | re.M)]


def main(readme_path, plugin_dir):
    with open(readme_path, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## GStreamer element"):]
    section = section[:section.index("\n## ", 1)]
    code = blocks(section)
    at = next(i for i, b in enumerate(code) if any(l.startswith("gst-launch-1.0 ") for l in b))
    joined = "\n".join(code[at]).replace("\\\n", " ")
    launch = shlex.split(next(l for l in joined.split("\n") if l.startswith("gst-launch-1.0 ")))
    shown = [l for l in code[at + 1] if l]
    m = re.search(r"`([^`]+\.wav)` holds (\d+) frames at (\d+) Hz", section)
    if m is None:
        sys.exit("gst_example: no frame count after the example")
    name, frames, rate = m.group(1), int(m.group(2)), int(m.group(3))

    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, GST_PLUGIN_PATH=plugin_dir, GST_REGISTRY=os.path.join(tmp, "registry.bin"))
        run = subprocess.run(launch, cwd=tmp, env=env, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            sys.exit(f"gst_example: {' '.join(launch)} failed ({run.returncode}):\n{run.stdout}{run.stderr}")
        printed = run.stdout.split("\n")
        missing = [l for l in shown if l not in printed]
        with wave.open(os.path.join(tmp, name)) as w:
            got = (w.getnframes(), w.getframerate())
    ok = True
    if missing:
        print("the README shows lines the pipeline does not print:\n  " + "\n  ".join(missing))
        print("it prints:\n  " + "\n  ".join(l for l in printed if "zuresample" in l.lower()))
        ok = False
    if got != (frames, rate):
        print(f"the README says {name} holds {frames} frames at {rate} Hz; it holds {got[0]} at {got[1]}")
        ok = False
    if ok:
        print(f"the README's GStreamer example: {len(shown)} lines as printed, {frames} frames at {rate} Hz")
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
