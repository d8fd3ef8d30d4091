#!/usr/bin/env python3
"""Times --fingerprint side by side with its floor and its peer, in one run: the dump
over every regular file of a folder with one worker and with its default, against
md5sum, sha1sum and sha256sum alone and one after another over the same files (the
floor for three digests), and a python3-pefile script that computes the same figures
(bench/pefile_fingerprint.py); median seconds of whole runs and the peak memory of the
largest process, then the ratios that matter.

  fingerprint.py --dump DUMP [--runs N] FOLDER...
"""
import argparse
import os
import statistics
import sys
import tempfile

from batch import timed_runs

HERE = os.path.dirname(os.path.abspath(__file__))


def commands_for(dump, listing):
    three = 'xargs -0 md5sum <"$1" && xargs -0 sha1sum <"$1" && xargs -0 sha256sum <"$1"'
    return {
        "orvaldin-dump --fingerprint -j 1": [dump, "--json", "--fingerprint", "-j", "1", "-0",
                                             "--files-from", "-"],
        "orvaldin-dump --fingerprint": [dump, "--json", "--fingerprint", "-0", "--files-from", "-"],
        "md5sum": ["xargs", "-0", "md5sum"],
        "sha1sum": ["xargs", "-0", "sha1sum"],
        "sha256sum": ["xargs", "-0", "sha256sum"],
        "md5sum, sha1sum, sha256sum": ["sh", "-c", three, "sh", listing],
        "pefile script": ["/usr/bin/python3", os.path.join(HERE, "pefile_fingerprint.py")],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    print(f"{os.cpu_count()} processors; median of {args.runs} runs each\n")
    for folder in args.folders:
        paths = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                       if os.path.isfile(os.path.join(folder, name)))
        with tempfile.NamedTemporaryFile("wb", suffix=".list", delete=False) as listing:
            listing.write(b"".join(os.fsencode(p) + b"\0" for p in paths))
        commands = commands_for(args.dump, listing.name)
        try:
            results = timed_runs(commands, listing.name, args.runs)
        finally:
            os.unlink(listing.name)
        size = sum(os.path.getsize(p) for p in paths) / 2**20
        print(f"{folder}: {len(paths)} files, {size:.0f} MiB")
        print(f"  {'command':<34} {'seconds':>8} {'peak MB':>8}  status")
        seconds = {}
        for key, runs in results.items():
            seconds[key] = statistics.median(r[0] for r in runs)
            peak = max(r[2] for r in runs)
            statuses = sorted({r[1] for r in runs})
            print(f"  {key:<34} {seconds[key]:>8.3f} {peak:>8.1f}  {statuses}")
        one = seconds["orvaldin-dump --fingerprint -j 1"]
        fastest = min(seconds[k] for k in ("md5sum", "sha1sum", "sha256sum"))
        print(f"  -j 1 against the three digests one after another: "
              f"{one / seconds['md5sum, sha1sum, sha256sum']:.2f} (at most 1.1)")
        print(f"  default -j against the fastest digest alone: "
              f"{seconds['orvaldin-dump --fingerprint'] / fastest:.2f} (below 1)")
        print(f"  the pefile script against -j 1: {seconds['pefile script'] / one:.1f} times as long")
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
