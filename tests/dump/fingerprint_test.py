#!/usr/bin/python3
"""Checks the fingerprint tables of orvaldin-dump cell by cell against their peers: the
file hashes against md5sum, sha1sum and sha256sum, and the figures that python3-pefile
computes (imphash, checksum, overlay, entropy, the Rich header's entries, key and hash)
against pefile, over a folder of images. pefile checks no Rich key: over images that
MSVC linked, every key must check."""
import concurrent.futures
import json
import os
import struct
import subprocess
import sys

import pefile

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


def latin1(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def offset_text(value):
    return f"{value:08X}" if value <= 0xFFFFFFFF else f"{value:016X}"


def entropy_row(name, start, data, flags):
    entropy = pefile.SectionStructure.entropy_H(None, data)
    return [name, offset_text(start), offset_text(len(data)), f"{entropy:.3f}",
            pefile.md5(data).hexdigest(), flags]


def loader_checksum(data, field):
    """Every 16-bit word, an odd last byte padded, the 4 bytes at `field` counted as zero,
    the carry folded back, plus the length."""
    words = bytearray(data)
    words[field:field + 4] = bytes(len(words[field:field + 4]))
    if len(words) % 2:
        words.append(0)
    total = 0
    for (word,) in struct.iter_unpack("<H", words):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def overlay_start_of(pe):
    """pefile's overlay start, the headers counted to their end: it counts them only up to
    the end of the optional header, where the section table and SizeOfHeaders reach further
    (a 474-byte test file of a Linux kernel's EFI stub, whose section table ends the file)."""
    start = pe.get_overlay_data_start_offset()
    size = len(pe.__data__)
    table = pe.OPTIONAL_HEADER.get_file_offset() + pe.FILE_HEADER.SizeOfOptionalHeader
    headers = max(min(table + 40 * pe.FILE_HEADER.NumberOfSections, size),
                  pe.OPTIONAL_HEADER.SizeOfHeaders)
    if start is None or start >= headers:
        return start
    return headers if headers < size else None


def pefile_rows(path):
    """{key: rows} of the figures pefile computes, or None for a file it does not read."""
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError:
        return None
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    data = pe.__data__
    imphash = pe.get_imphash()
    items = sum(1 for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) for i in d.imports
                if i.name or i.ordinal)
    stored = pe.OPTIONAL_HEADER.CheckSum
    computed = pe.generate_checksum() & 0xFFFFFFFF
    field = pe.OPTIONAL_HEADER.get_file_offset() + 64
    if field % 4:
        # pefile skips the aligned double word around the field, which is not the field
        # where e_lfanew is no multiple of 4 (0x82 in the EFI stub of a Linux kernel).
        computed = loader_checksum(data, field)
    verdict = "未设置" if stored == 0 else "一致" if stored == computed else "不一致"
    sections = []
    for s in pe.sections:
        flags = " ".join(word for bit, word in ((0x20000000, "可执行"), (0x80000000, "可写"))
                         if s.Characteristics & bit)
        row = entropy_row(latin1(s.Name), s.get_PointerToRawData_adj(), s.get_data(), flags)
        row[3] = f"{s.get_entropy():.3f}"
        sections.append(row)
    whole = entropy_row("整个文件", 0, data, "")
    whole[4] = ""  # the file hashes give the file's MD5
    # What full_load() keeps as RICH_HEADER, and get_rich_header_hash() hashes.
    rich = pe.parse_rich_header()
    return {
        "imphash": [["imphash", imphash], ["项数", str(items)]],
        "checksum": [["存储值", f"{stored:08X}"], ["计算值", f"{computed:08X}"], ["结果", verdict]],
        "overlay": overlay_start_of(pe),
        "entropy": sections + [whole],
        "rich_header": None if rich is None else {
            "密钥": f"{rich['checksum']:08X}",
            "Rich hash": pefile.md5(rich["clear_data"]).hexdigest(),
            "entries": [[f"{v[i]:08X}", str(v[i] & 0xFFFF), str(v[i + 1])]
                        for v in [rich["values"]] for i in range(0, len(v), 2)],
            "密钥校验": "一致",
        },
    }


def rich_figures(rows):
    """The dump's Rich rows as pefile_rows gives them: None without a Rich header."""
    figures = {row[0]: row[1] for row in rows if row[0] != "条目"}
    if figures["Rich"] == "无":
        return None
    return {"密钥": figures["密钥"], "Rich hash": figures["Rich hash"],
            "entries": [[row[1], row[3], row[4]] for row in rows if row[0] == "条目"],
            "密钥校验": figures["密钥校验"]}


def overlay_start(rows):
    """The offset of the dump's overlay rows, or None."""
    offset = dict(rows)["偏移"]
    return None if offset == "无" else int(offset, 16)


def dumped(paths):
    """{path: {key: rows}} from one run of the dump over all the files, --fingerprint."""
    p = peers.dump(DUMP, "--json", "--fingerprint", *paths, timeout=900)
    if p.returncode not in (0, 2):
        raise RuntimeError(f"status {p.returncode}: {p.stderr[:300]!r}")
    out = {}
    for line in p.stdout.decode("utf-8").splitlines():
        doc = json.loads(line)
        out[doc["file"]] = doc
    return out


def main():
    emulated = len(DUMP) > 1
    names = peers.images(FOLDER, CHOSEN, SAMPLE, emulated, peers.HEAVY_STRIDE)
    paths = [os.path.join(FOLDER, name) for name in names]
    hashes = hash_rows(paths)
    with concurrent.futures.ProcessPoolExecutor(max_workers=1 if emulated else None) as pool:
        figures = dict(zip(paths, pool.map(pefile_rows, paths, chunksize=8)))
    keys = ["file_hashes", "imphash", "checksum", "overlay", "entropy", "rich_header"]
    got = dumped(paths)
    problems, cells, images = [], 0, 0
    for path in paths:
        if path not in got:
            problems.append(f"{path}: not dumped")
            continue
        want = {"file_hashes": hashes[path]}
        if figures[path] is not None:
            images += 1
            want.update(figures[path])
        for key, rows in want.items():
            have = got[path].get(key)
            if key == "overlay":
                have, cells = overlay_start(have), cells + 1
            elif key == "rich_header":
                have = rich_figures(have)
                cells += 1 if rows is None else 3 + 3 * len(rows["entries"])
            else:
                cells += sum(len(row) for row in rows)
            if have != rows:
                problems.append(f"{path}: {key} {have!r} against {rows!r}"[:400])
    for problem in problems:
        print(problem)
    print(f"{len(paths)} files ({images} images pefile reads), {cells} cells compared "
          f"({', '.join(keys)}), "
          f"{len(problems)} differences")
    return 1 if problems or cells == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
