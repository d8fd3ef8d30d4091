#!/usr/bin/python3
"""The strings table's Unicode forms (--strings-unicode) against a reference written here:
the UTF-16LE (Unicode) and UTF-8 runs read with Python's own UTF-8 decoder and the general
categories of its unicodedata, the writing systems of scripts/make-printable-table.py,
and GNU strings for the ASCII and UTF-16LE strings that they leave out. On the images
that the tests build with Chinese text, every one of its strings is found.

strings_unicode_test.py STRINGS FOLDER[:FILE,FILE...] COMMAND..."""
import functools
import importlib.util
import json
import os
import subprocess
import sys
import unicodedata

import peers

GNU, (FOLDER, CHOSEN), DUMP = sys.argv[1], peers.folder_and_choice(sys.argv[2]), sys.argv[3:]
HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "table", os.path.join(HERE, "..", "..", "scripts", "make-printable-table.py"))
TABLE = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(TABLE)

MIN_LENGTH, PIECE = 4, 4096
ORDER = ["UTF-8", "UTF-16LE (Unicode)", "ASCII", "UTF-16LE"]
OWN_NEEDED = {"UTF-16LE (Unicode)": 1, "UTF-8": 2}
ONE_BYTE_TEXT = {0, 9, 10, 13, *range(0x20, 0x7F)}
# The Chinese images' texts, each with its form: found whole, or within a longer run.
CHINESE = [("UTF-8", "打开文件失败：%s"), ("UTF-8", "混合 ASCII text 和中文"),
           ("UTF-8", "Привет, мир"), ("UTF-8", "表情 😀 在这里"),
           ("UTF-16LE (Unicode)", "文件打开失败，请重试。"),
           ("UTF-16LE (Unicode)", "Copyright © 2024 某某公司"),
           ("UTF-16LE (Unicode)", "扩展 B 区：𠀀𠀁"), ("UTF-16LE (Unicode)", "Hello, 世界"),
           ("UTF-16LE (Unicode)", "纯英文 only"), ("UTF-16LE (Unicode)", "打开文件失败"),
           ("UTF-16LE (Unicode)", "取消操作并关闭窗口"), ("UTF-16LE (Unicode)", "中文字符串测试"),
           ("UTF-16LE (Unicode)", "某某公司")]


@functools.lru_cache(maxsize=None)
def character_class(code_point):
    """0 when not printable, else the class the table gives it."""
    category = unicodedata.category(chr(code_point))
    if category[0] not in "LMNPS" and category != "Zs":
        return 0
    return TABLE.class_of(code_point)


class Runs:
    """The runs of one form as the strings table takes them: pieces of PIECE characters, a
    run a string when it keeps to one writing system with enough characters of its own."""

    def __init__(self, kind):
        self.kind, self.found = kind, []
        self.text, self.continuing, self.shown = [], False, False

    def add(self, start, end, text, klass, counts=True):
        if not self.text:
            self.start, self.own, self.system, self.mixed = start, 0, 0, False
        self.text.append(text)
        self.end = end
        if klass == TABLE.OTHER:
            self.mixed = True
        elif klass >= TABLE.FIRST_SYSTEM:
            self.mixed = self.mixed or (self.system not in (0, klass))
            self.system = klass
            self.own += counts
        if len(self.text) == PIECE:
            self.shown = self.piece() or self.shown
            self.continuing = True

    def piece(self):
        if not self.text:
            return False
        own = self.own >= OWN_NEEDED[self.kind] and not self.mixed
        shown = (self.shown or own) if self.continuing else len(self.text) >= MIN_LENGTH and own
        if shown:
            self.found.append((self.start, self.end, self.kind, len(self.text), "".join(self.text)))
        self.text = []
        return shown

    def stop(self):
        self.piece()
        self.continuing = self.shown = False


def utf16_unicode(data):
    runs = Runs("UTF-16LE (Unicode)")
    for parity in (0, 1):
        p = parity
        while p + 2 <= len(data):
            unit = data[p] | data[p + 1] << 8
            if 0xD800 <= unit <= 0xDBFF and p + 4 <= len(data):
                low = data[p + 2] | data[p + 3] << 8
                if 0xDC00 <= low <= 0xDFFF:
                    code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)
                    if character_class(code_point):
                        runs.add(p, p + 4, chr(code_point), character_class(code_point))
                        p += 4
                        continue
            elif not 0xD800 <= unit <= 0xDFFF and character_class(unit):
                counts = not (data[p] in ONE_BYTE_TEXT and data[p + 1] in ONE_BYTE_TEXT)
                runs.add(p, p + 2, chr(unit), character_class(unit), counts)
                p += 2
                continue
            runs.stop()
            p += 2
        runs.stop()
    return runs.found


def utf8(data):
    runs, p = Runs("UTF-8"), 0
    while p < len(data):
        lead = data[p]
        need = (1 if lead < 0x80 else 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF
                else 4 if 0xF0 <= lead <= 0xF4 else 0)
        try:
            text = data[p:p + need].decode("utf-8") if need and p + need <= len(data) else ""
        except UnicodeDecodeError:
            text = ""
        if text and (lead >= 0x80 or 0x20 <= lead <= 0x7E) and character_class(ord(text)):
            runs.add(p, p + need, text, character_class(ord(text)))
            p += need
            continue
        runs.stop()
        p += 1
    runs.stop()
    return runs.found


def gnu_strings(path, wide):
    args = [GNU, "-a", "-t", "x", "-n", str(MIN_LENGTH), *(["-e", "l"] if wide else []), path]
    found = []
    for line in subprocess.run(args, capture_output=True, check=True).stdout.split(b"\n")[:-1]:
        offset, text = line.lstrip(b" ").split(b" ", 1)
        start, unit = int(offset, 16), 2 if wide else 1
        # A string longer than a row's PIECE goes on in rows of its own.
        for at in range(0, len(text), PIECE):
            piece = text[at:at + PIECE]
            found.append((start + unit * at, start + unit * (at + len(piece)),
                          "UTF-16LE" if wide else "ASCII", len(piece), piece.decode("latin-1")))
    return found


def expected(path):
    with open(path, "rb") as f:
        data = f.read()
    found = utf8(data) + utf16_unicode(data) + gnu_strings(path, False) + gnu_strings(path, True)
    found.sort(key=lambda s: (s[0], ORDER.index(s[2])))
    rows, utf8_end, utf16_end = [], 0, [0, 0]
    for start, end, kind, length, text in found:
        if kind in ("ASCII", "UTF-16LE (Unicode)") and end <= utf8_end:
            continue
        if kind == "UTF-16LE" and end <= utf16_end[start & 1]:
            continue
        if kind == "UTF-8":
            utf8_end = max(utf8_end, end)
        if kind == "UTF-16LE (Unicode)":
            utf16_end[start & 1] = max(utf16_end[start & 1], end)
        rows.append((start, kind, length, text))
    return rows


def compare(name):
    path = os.path.join(FOLDER, name)
    p = peers.dump(DUMP, "--json", "--strings", "--strings-unicode", "--max-rows", "100000000",
                   path)
    got = [(int(r[0], 16), r[3], int(r[4]), r[5]) for r in json.loads(p.stdout)["strings"]]
    want = expected(path)
    problems = []
    if got != want:
        at = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
        problems.append(f"{name}: at row {at}: {got[at:at + 2]} against {want[at:at + 2]}"
                        f" ({len(got)} rows against {len(want)})")
    if name.startswith("chinese"):
        for kind, text in CHINESE:
            if not any(k == kind and text in t for _, k, _, t in got):
                problems.append(f"{name}: no {kind} string holds {text!r}")
    unicode_rows = sum(1 for row in got if row[1] in OWN_NEEDED)
    return problems, unicode_rows


def main():
    emulated = len(DUMP) > 1
    names = peers.images(FOLDER, CHOSEN, [], emulated)
    problems, counts = peers.run(compare, names, emulated)
    print(f"{len(names)} images, {sum(counts)} Unicode strings, {len(problems)} problems")
    return 1 if problems or sum(counts) == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
