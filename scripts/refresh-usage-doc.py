#!/usr/bin/python3
"""Writes the dump's --help text into docs/dump.md, in place of the option reference's
fenced block, and the blocks that the registry of tables makes into docs/dump.md and
docs/windows.md, after the usage text or the registry changed:
  scripts/refresh-usage-doc.py build/native/dump/orvaldin-dump [REFERENCE]
REFERENCE is the program that writes the registry's blocks, by default the one built
beside the dump (tests/dump/orvaldin_table_reference of the same build)."""
import pathlib
import subprocess
import sys

import generated_blocks

dump = pathlib.Path(sys.argv[1])
reference = (sys.argv[2] if len(sys.argv) > 2
             else dump.resolve().parent.parent / "tests" / "dump" / "orvaldin_table_reference")
source = pathlib.Path(__file__).resolve().parent.parent
doc = source / "docs" / "dump.md"
usage = subprocess.run([dump, "--help"], capture_output=True, text=True, check=True).stdout
text = doc.read_text(encoding="utf-8")
start = text.index("```text\n") + len("```text\n")
end = text.index("```", start)
doc.write_text(text[:start] + usage + text[end:], encoding="utf-8")
for document, name in generated_blocks.BLOCKS:
    path = source / document
    path.write_text(generated_blocks.replace(path.read_text(encoding="utf-8"), name,
                                             generated_blocks.make(reference, name)),
                    encoding="utf-8")
