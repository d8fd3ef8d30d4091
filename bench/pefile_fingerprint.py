#!/usr/bin/python3
"""The fingerprints as a script over python3-pefile computes them, for the benchmark: each
file of a NUL-separated list on stdin read once, its MD5, SHA-1 and SHA-256, and for an
image its imphash, Rich hash, checksum, overlay start and each section's entropy and
MD5, printed as one JSON object a line."""
import hashlib
import json
import sys

import pefile


def figures(path):
    with open(path, "rb") as f:
        data = f.read()
    out = {"file": path, "size": len(data), "md5": hashlib.md5(data).hexdigest(),
           "sha1": hashlib.sha1(data).hexdigest(), "sha256": hashlib.sha256(data).hexdigest()}
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        return out
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    rich = pe.parse_rich_header()
    out.update(imphash=pe.get_imphash(),
               rich_hash=hashlib.md5(rich["clear_data"]).hexdigest() if rich else "",
               checksum=pe.generate_checksum(), overlay=pe.get_overlay_data_start_offset(),
               sections=[[s.get_entropy(), s.get_hash_md5()] for s in pe.sections],
               entropy=pe.sections[0].entropy_H(data) if pe.sections else None)
    return out


def main():
    for path in sys.stdin.buffer.read().split(b"\0"):
        if path:
            print(json.dumps(figures(path.decode())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
