#!/usr/bin/python3
"""Checks the icon and cursor groups that --resource-data saves against wrestool -x from
icoutils, byte for byte, over every group of a folder's images; and the rows of
--icon-groups against the groups' own bytes. wrestool writes as many bytes again as the
group has past the images, not all of them zeros: they are left out. In a
.cur file it keeps the group's byte count, which counts the hotspot that moved into the
entry; the dump writes the image's own count, 4 less."""
import json
import os
import struct
import subprocess
import sys

import peers

# icons_test.py WRESTOOL FOLDER[:FILE,FILE...] COMMAND...
WRESTOOL = sys.argv[1]
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[2])
DUMP = sys.argv[3:]
SAMPLE = ["user32.dll", "shell32.dll", "comctl32.dll", "comdlg32.dll", "notepad.exe"]
EMULATED = len(DUMP) > 1
SAMPLED_GROUPS = 8


def image_end(data):
    """Where the last image of an .ico or .cur file ends, as its entries say."""
    count = struct.unpack_from("<H", data, 4)[0]
    end = 6 + 16 * count
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        end = max(end, offset + size)
    return end


def compare_group(path, name, row):
    kind, group, language = row[0], row[1], row[2].split(" ", 1)[0]
    spec = f"{kind}/{group}/{language}"
    ours = peers.dump(DUMP, "--resource-data", spec, path)
    if ours.returncode != 0:
        return [f"{name} {spec}: status {ours.returncode}: {ours.stderr[:200]!r}"]
    theirs = subprocess.run([WRESTOOL, "-x", "--type=" + ("12" if kind == "GROUP_CURSOR" else "14"),
                             "--name=" + group, f"--language={int(language, 16)}", path],
                            capture_output=True, timeout=120).stdout
    got, want = ours.stdout, bytearray(theirs)
    end = image_end(got)
    if len(got) != end:
        return [f"{name} {spec}: {len(got)} bytes, its entries end at {end}"]
    if len(want) < end:
        return [f"{name} {spec}: wrestool wrote {len(want)} bytes, the dump {end}"]
    want = want[:end]
    if kind == "GROUP_CURSOR":
        for i in range(struct.unpack_from("<H", got, 4)[0]):
            at = 6 + 16 * i + 8
            struct.pack_into("<I", want, at, struct.unpack_from("<I", want, at)[0] - 4)
    if got != bytes(want):
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        return [f"{name} {spec}: differs from wrestool at byte {first} ({len(got)} against "
                f"{len(want)} bytes)"]
    return []


def group_rows(path, rows):
    """--icon-groups' rows as the group resources' bytes give them."""
    out = []
    with open(path, "rb") as f:
        data = f.read()
    for row in rows:
        if row[0] not in ("GROUP_ICON", "GROUP_CURSOR"):
            continue
        offset, size = int(row[4], 16), int(row[5], 16)
        group = data[offset:offset + size]
        for i in range(struct.unpack_from("<H", group, 4)[0]):
            e = group[6 + 14 * i:20 + 14 * i]
            if row[0] == "GROUP_CURSOR":
                w, h = struct.unpack_from("<HH", e)
                colors = 0
            else:
                w, h, colors = e[0] or 256, e[1] or 256, e[2]
            planes, bits, count, ident = struct.unpack_from("<HHIH", e, 4)
            out.append([row[0], f"{row[1]}/{row[2][:4]}", str(w), str(h), str(colors),
                        str(planes), str(bits), f"{count:08X}", str(ident)])
    return out


def compare(name):
    path = os.path.join(FOLDER, name)
    p = peers.dump(DUMP, "--json", "--resources", "--icon-groups", path)
    if p.returncode != 0:
        return [], (0, 0)
    doc = json.loads(p.stdout)
    problems = []
    groups = [r for r in doc["resources"] if r[0] in ("GROUP_ICON", "GROUP_CURSOR")]
    if (EMULATED or peers.SAMPLED) and len(groups) > SAMPLED_GROUPS:
        # A start per group is slow under the emulator and the sanitizers: groups spread
        # over the image.
        step = len(groups) / SAMPLED_GROUPS
        groups = [groups[int(i * step)] for i in range(SAMPLED_GROUPS)]
    for row in groups:
        problems += compare_group(path, name, row)
    want = group_rows(path, doc["resources"])
    if doc["icon_groups"] != want:
        problems.append(f"{name}: icon group rows differ")
    return problems, (len(groups), len(want))


def main():
    sample = peers.images(FOLDER, CHOSEN, SAMPLE, EMULATED, peers.HEAVY_STRIDE)
    problems, counts = peers.run(compare, sample, EMULATED)
    groups = sum(c[0] for c in counts)
    entries = sum(c[1] for c in counts)
    print(f"{len(sample)} images, {groups} groups saved and compared with wrestool, "
          f"{entries} group rows, {len(problems)} problems")
    return 1 if problems or groups == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
