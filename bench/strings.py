#!/usr/bin/env python3
"""Times --strings side by side with GNU strings, in one run: the dump over every regular
file of a folder with one worker, in text and in JSON, against strings -a -t x (ASCII
alone) and strings -a -t x -e l (UTF-16LE alone) over the same files; median seconds of
whole runs and the peak memory of the largest process, then the ratio that matters. Then
the peak memory of both on a sparse file of 4 GiB.

  strings.py --dump DUMP [--strings STRINGS] [--runs N] FOLDER...
"""
import argparse
import os
import statistics
import sys
import tempfile

from batch import run_once, timed_folder

GIB4 = 1 << 32


def sparse_file(folder):
    """A file of 4 GiB and a few bytes, holes but for "MZ" and a string near its end."""
    path = os.path.join(folder, "sparse.bin")
    with open(path, "wb") as f:
        f.write(b"MZ")
        f.seek(GIB4)
        f.write(b"the last string\0")
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--strings", default="strings")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    commands = {
        "orvaldin-dump --strings -j 1": [args.dump, "--strings", "-j", "1", "-0", "--files-from",
                                         "-"],
        "orvaldin-dump --strings --json -j 1": [args.dump, "--strings", "--json", "-j", "1", "-0",
                                                "--files-from", "-"],
        "strings -a -t x": ["xargs", "-0", args.strings, "-a", "-t", "x"],
        "strings -a -t x -e l": ["xargs", "-0", args.strings, "-a", "-t", "x", "-e", "l"],
    }
    print(f"{os.cpu_count()} processors; median of {args.runs} runs each\n")
    for folder in args.folders:
        paths, size, results = timed_folder(folder, commands, args.runs)
        print(f"{folder}: {len(paths)} files, {size:.0f} MiB")
        print(f"  {'command':<38} {'seconds':>8} {'peak MB':>8}  status")
        seconds = {key: statistics.median(r[0] for r in runs) for key, runs in results.items()}
        for key, runs in results.items():
            print(f"  {key:<38} {seconds[key]:>8.3f} {max(r[2] for r in runs):>8.1f}"
                  f"  {sorted({r[1] for r in runs})}")
        ratio = seconds["orvaldin-dump --strings -j 1"] / seconds["strings -a -t x"]
        print(f"  --strings -j 1 (both encodings, placed) against strings -a -t x (ASCII alone): "
              f"{ratio:.2f} (at most 1)\n")
    # Holes read as fast as memory where /dev/shm is a tmpfs.
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as tmp:
        path = sparse_file(tmp)
        for key, command in (("orvaldin-dump --strings", [args.dump, "--strings", path]),
                             ("strings -a -t x", [args.strings, "-a", "-t", "x", path])):
            elapsed, status, peak = run_once(command, os.devnull)
            print(f"a sparse file of 4 GiB: {key:<24} {elapsed:>7.2f} s, peak {peak:.1f} MB"
                  f" (under 64 MB), status {status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
