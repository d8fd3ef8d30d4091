#!/usr/bin/python3
"""Writes the dump's --help text into docs/dump.md, in place of the option reference's
fenced block, after the usage text changed:
  scripts/refresh-usage-doc.py build/native/dump/orvaldin-dump"""
import pathlib
import subprocess
import sys

doc = pathlib.Path(__file__).resolve().parent.parent / "docs" / "dump.md"
usage = subprocess.run([sys.argv[1], "--help"], capture_output=True, text=True,
                       check=True).stdout
text = doc.read_text(encoding="utf-8")
start = text.index("```text\n") + len("```text\n")
end = text.index("```", start)
doc.write_text(text[:start] + usage + text[end:], encoding="utf-8")
