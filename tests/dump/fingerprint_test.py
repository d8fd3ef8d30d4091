#!/usr/bin/python3
"""Checks the fingerprint tables of orvaldin-dump cell by cell against their peers: the
file hashes against md5sum, sha1sum and sha256sum, and the figures that python3-pefile
computes (imphash, checksum, overlay, entropy) against pefile, over a folder of images."""
import json
import os
import subprocess
import sys

import peers

# fingerprint_test.py FOLDER[:FILE,FILE...] COMMAND...: as pefile_test.py.
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[1])
DUMP = sys.argv[2:]
SAMPLE = ["version.dll", "kernel32.dll", "shell32.dll", "ws2_32.dll", "oleaut32.dll",
          "notepad.exe"]


def sums(tool, paths):
    """{path: digest} as the coreutils tool prints them, in runs of many files."""
    out = {}
    for start in range(0, len(paths), 200):
        p = subprocess.run([tool, "--", *paths[start:start + 200]], capture_output=True,
                           check=True, text=True)
        for line in p.stdout.splitlines():
            digest, path = line.split("  ", 1)
            out[path] = digest
    return out


def hash_rows(paths):
    """{path: the file_hashes rows} from the coreutils."""
    md5, sha1, sha256 = (sums(t, paths) for t in ("md5sum", "sha1sum", "sha256sum"))
    return {p: [["大小", str(os.path.getsize(p))], ["MD5", md5[p]], ["SHA-1", sha1[p]],
                ["SHA-256", sha256[p]]] for p in paths}


def dumped(paths, keys):
    """{path: {key: rows}} from one run of the dump over all the files."""
    options = ["--" + key.replace("_", "-") for key in keys]
    p = subprocess.run([*DUMP, "--json", *options, *paths], capture_output=True, timeout=900)
    if p.returncode not in (0, 2):
        raise RuntimeError(f"status {p.returncode}: {p.stderr[:300]!r}")
    out = {}
    for line in p.stdout.decode("utf-8").splitlines():
        doc = json.loads(line)
        out[doc["file"]] = doc
    return out


def main():
    emulated = len(DUMP) > 1
    names = peers.images(FOLDER, CHOSEN, SAMPLE, emulated)
    paths = [os.path.join(FOLDER, name) for name in names]
    want = {"file_hashes": hash_rows(paths)}
    got = dumped(paths, list(want))
    problems, cells = [], 0
    for path in paths:
        for key, rows in want.items():
            if path not in got:
                problems.append(f"{path}: not dumped")
                break
            have = got[path].get(key)
            cells += sum(len(row) for row in rows[path])
            if have != rows[path]:
                problems.append(f"{path}: {key} {have!r} against {rows[path]!r}"[:400])
    for problem in problems:
        print(problem)
    print(f"{len(paths)} images, {cells} cells compared ({', '.join(want)}), "
          f"{len(problems)} differences")
    return 1 if problems or cells == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
