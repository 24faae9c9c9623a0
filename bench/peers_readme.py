#!/usr/bin/python3
"""Copies the summary of one bench_peers run into the README.

Usage: bench/peers_readme.py RUN_OUTPUT [README]
Replaces the lines between the markers <!-- peers-run begin --> and
<!-- peers-run end --> with the run's summary table, its multiply-accumulate
ceiling and, for every case under 3x its fastest peer, the speed 3x needs
beside the speed at which the core's measured vpmaddwd rate would do the
case's products alone.
"""
import re
import sys


def main():
    run = open(sys.argv[1]).read()
    readme_path = sys.argv[2] if len(sys.argv) > 2 else "README.md"
    readme = open(readme_path).read()
    head = run.splitlines()[0]
    ceiling = re.search(r"multiply-accumulate ceiling of one core for case A: (\d+)", run)
    summary = run.split("### Summary\n\n", 1)[1].split("\n\n", 1)[0].strip()
    out = ["", f"`{head}`", ""]
    if ceiling:
        out += [f"Multiply-accumulate ceiling of this core measured in the run (case A's 32 products per stereo "
                f"output frame, two 256-bit vpmaddwd): {ceiling.group(1)} M frames/s.", ""]
    out += [summary, ""]
    short = []
    rows = summary.splitlines()
    head = [c.strip() for c in rows[0].strip("|").split("|")]
    for row in rows[2:]:
        cells = dict(zip(head, (c.strip() for c in row.strip("|").split("|"))))
        ratio = float(cells["x peer"])
        peer = float(cells["fastest peer"].rsplit(":", 1)[1])
        if ratio < 3:
            why = f"3x needs {3 * peer:.0f}"
            if cells["multiply ceiling"] != "-":
                why += (f"; its {cells['products per frame']} products per frame alone allow "
                        f"{cells['multiply ceiling']}")
            short.append(f"{cells['case'].split()[0]} {ratio:.2f}x ({why})")
    if short:
        out += ["Under 3x the fastest peer in this run: " + "; ".join(short) + ".", ""]
    begin, end = "<!-- peers-run begin -->", "<!-- peers-run end -->"
    a, b = readme.index(begin) + len(begin), readme.index(end)
    open(readme_path, "w").write(readme[:a] + "\n".join(out) + "\n" + readme[b:])


if __name__ == "__main__":
    main()
