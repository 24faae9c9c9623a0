#!/usr/bin/python3
"""Puts a measuring program's output into README.md between its markers.

    bench/bench_first_call | scripts/readme_block.py first-call
    scripts/stack_usage.py --markdown | scripts/readme_block.py stack

replaces what stands between "<!-- NAME begin -->" and "<!-- NAME end -->"
with standard input, unchanged.
"""
import os
import sys

if len(sys.argv) != 2:
    sys.exit(__doc__)
name = sys.argv[1]
path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md")
with open(path, encoding="utf-8") as f:
    text = f.read()
begin, end = "<!-- %s begin -->\n" % name, "<!-- %s end -->" % name
if text.count(begin) != 1 or text.count(end) != 1 or text.index(begin) > text.index(end):
    sys.exit("README.md has no single %s block" % name)
block = sys.stdin.read()
if block and not block.endswith("\n"):
    block += "\n"
head, rest = text.split(begin)
_, tail = rest.split(end)
with open(path, "w", encoding="utf-8") as f:
    f.write(head + begin + block + end + tail)
