#!/usr/bin/env python3
"""Times whole batches side by side: each command over every regular file of a folder,
the same files in the same order for all, with files per second (from the median
wall-clock time of whole runs, start-up included, output thrown away) and the peak
memory of the run's largest process (the maximum resident set of /usr/bin/time -v).

The dump reads the list itself (-0 --files-from), once with one worker and once with
its default, one per processor. objdump takes many files per process and gets them
from xargs; readpe takes one file per process. The runs alternate between the
commands, and which goes first, so that a change in the machine's load weighs on all.

  batch.py --dump DUMP --objdump OBJDUMP [--readpe READPE] [--runs N] FOLDER...

(the objdump of the folders' architecture: x86_64-w64-mingw32-objdump for PE32+).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")


def run_once(command, list_path):
    """(seconds, exit status, peak RSS in MB) of one run, its stdin the list."""
    with open(list_path, "rb") as stdin:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-v", *command], stdin=stdin,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    found = MAX_RSS.search(p.stderr)
    return elapsed, p.returncode, int(found.group(1)) / 1024 if found else float("nan")


def timed_runs(commands, list_path, runs):
    """{key: [run_once results]}: every command once to warm the file cache and the
    programs, then `runs` rounds, the order turned round every other round."""
    results = {key: [] for key in commands}
    for command in commands.values():
        run_once(command, list_path)
    order = list(commands)
    for round_ in range(runs):
        for key in order if round_ % 2 == 0 else reversed(order):
            results[key].append(run_once(commands[key], list_path))
    return results


def timed_folder(folder, commands, runs):
    """(the folder's regular files, their MiB, timed_runs of `commands` with the files'
    list on stdin, NUL-separated)."""
    paths = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                   if os.path.isfile(os.path.join(folder, name)))
    with tempfile.NamedTemporaryFile("wb", suffix=".list", delete=False) as listing:
        listing.write(b"".join(os.fsencode(p) + b"\0" for p in paths))
    try:
        results = timed_runs(commands, listing.name, runs)
    finally:
        os.unlink(listing.name)
    return paths, sum(os.path.getsize(p) for p in paths) / 2**20, results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--readpe")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    commands = {
        "orvaldin-dump --json -j 1": [args.dump, "--json", "-j", "1", "-0", "--files-from", "-"],
        "orvaldin-dump --json (default -j)": [args.dump, "--json", "-0", "--files-from", "-"],
        os.path.basename(args.objdump) + " -p": ["xargs", "-0", args.objdump, "-p"],
    }
    if args.readpe:
        commands["readpe (a process per file)"] = ["xargs", "-0", "-n", "1", args.readpe]

    print(f"{os.cpu_count()} processors; median of {args.runs} runs each\n")
    print(f"{'folder':<34} {'files':>5}  {'command':<34} {'seconds':>8} {'files/s':>9}"
          f" {'peak MB':>8}  status")
    for folder in args.folders:
        paths = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                       if os.path.isfile(os.path.join(folder, name)))
        with tempfile.NamedTemporaryFile("wb", suffix=".list", delete=False) as listing:
            listing.write(b"".join(os.fsencode(p) + b"\0" for p in paths))
        try:
            results = timed_runs(commands, listing.name, args.runs)
        finally:
            os.unlink(listing.name)
        shown = folder if len(folder) <= 34 else "…" + folder[-33:]
        for key, runs in results.items():
            seconds = statistics.median(r[0] for r in runs)
            peak = max(r[2] for r in runs)
            statuses = sorted({r[1] for r in runs})
            print(f"{shown:<34} {len(paths):>5}  {key:<34} {seconds:>8.3f}"
                  f" {len(paths) / seconds:>9.0f} {peak:>8.1f}  {statuses}")
            shown = ""
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
