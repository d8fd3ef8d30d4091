#!/usr/bin/env python3
"""Times two commands side by side on each file and prints both times and their ratio.

The runs alternate between the two commands (and which goes first), so a change in the
machine's load during the run weighs on both alike. Times are wall-clock medians of
whole processes, start-up included, with the output thrown away. With --wine-dump the
Windows build of the dump runs too, under the given runner, with Wine's own start-up
(the time of its --help) printed first.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True, help="the dump tool")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--wine-dump", help="the Windows build of the dump tool")
    parser.add_argument("--wine", help="the program that runs it (scripts/wine-run.sh)")
    parser.add_argument("--wine-runs", type=int, default=5)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    commands = {
        "dump": lambda path: [args.dump, "--json", path],
        "objdump": lambda path: [args.objdump, "-p", path],
    }
    wine = None
    if args.wine_dump:
        # Wine takes the Unix path as a path on drive Z:.
        wine = lambda path: [args.wine, args.wine_dump, "--json",
                             "Z:" + os.path.abspath(path).replace("/", "\\")]
        start_up = [run_once([args.wine, args.wine_dump, "--help"])[0]
                    for _ in range(args.wine_runs)]
        print(f"Wine start-up (the Windows dump's --help): "
              f"{statistics.median(start_up) * 1000:.1f} ms")
    wine_header = f" {'Wine dump ms':>13}" if wine else ""
    print(f"{'file':<24} {'size':>9} {'dump ms':>9} {'objdump ms':>11} {'dump/objdump':>13}"
          f"{wine_header}")
    failed = False
    for path in args.files:
        name = os.path.basename(path)
        times = {key: [] for key in commands}
        statuses = {}
        for key, make in commands.items():  # warm the file cache and the programs
            for _ in range(2):
                _, statuses[key] = run_once(make(path))
        bad = [key for key, status in statuses.items() if status not in (0,)]
        if bad:
            print(f"{name:<24} exit status {statuses} from {', '.join(bad)}")
            failed = True
            continue
        order = list(commands)
        for round_ in range(args.runs):
            for key in order if round_ % 2 == 0 else reversed(order):
                elapsed, _ = run_once(commands[key](path))
                times[key].append(elapsed)
        dump = statistics.median(times["dump"]) * 1000
        objdump = statistics.median(times["objdump"]) * 1000
        size = os.path.getsize(path) / (1024 * 1024)
        wine_column = ""
        if wine:
            elapsed = []
            for _ in range(args.wine_runs):
                seconds, status = run_once(wine(path))
                if status not in (0,):
                    failed = True
                elapsed.append(seconds)
            wine_column = f" {statistics.median(elapsed) * 1000:>13.1f}"
            if status not in (0,):
                wine_column = f" {'exit ' + str(status):>13}"
        print(f"{name:<24} {size:>5.1f} MiB {dump:>9.1f} {objdump:>11.1f} {dump / objdump:>13.2f}"
              f"{wine_column}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
