#!/usr/bin/python3
"""Checks the dump's resource table against two independent readers: python3-pefile's
DIRECTORY_ENTRY_RESOURCE (ids, names, languages, data RVA, offset, size, code page and
section) and llvm-readobj's --coff-resources (the same keys, RVA, size and code page);
and the version information against pefile's VS_FIXEDFILEINFO, StringTable and
VarFileInfo; and each manifest's encoding, execution level and lines against Python's own
reading of the bytes that pefile gives; and the string tables against pefile's reading of
each STRING resource's bytes. The locale names of the languages are checked
against Python's own table."""
import json
import locale
import os
import re
import subprocess
import sys

import pefile

import peers

# resources_test.py READOBJ FOLDER[:FILE,FILE...] COMMAND...
READOBJ = sys.argv[1]
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[2])
DUMP = sys.argv[3:]
SAMPLE = ["shell32.dll", "comctl32.dll", "user32.dll", "comdlg32.dll", "version.dll",
          "notepad.exe", "msi.dll", "oleaut32.dll"]
TYPES = {1: "CURSOR", 2: "BITMAP", 3: "ICON", 4: "MENU", 5: "DIALOG", 6: "STRING",
         7: "FONTDIR", 8: "FONT", 9: "ACCELERATOR", 10: "RCDATA", 11: "MESSAGETABLE",
         12: "GROUP_CURSOR", 14: "GROUP_ICON", 16: "VERSION", 17: "DLGINCLUDE",
         19: "PLUGPLAY", 20: "VXD", 21: "ANICURSOR", 22: "ANIICON", 23: "HTML", 24: "MANIFEST"}


def key(named, ident, level):
    """A key's cell: its name, a standard type's name, else its number."""
    if named is not None:
        return named
    if level == 0 and ident in TYPES:
        return TYPES[ident]
    return str(ident)


def language_id(cell):
    """The LANGID of a language cell, whose locale name is checked on its own."""
    return cell.split(" ", 1)[0]


def pefile_rows(pe):
    rows = []
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in root.entries if root else []:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                cells = [key(str(t.name) if t.name else None, t.id, 0),
                         key(str(n.name) if n.name else None, n.id, 1),
                         f"{lang.id:04X}", f"{d.OffsetToData:08X}",
                         f"{peers.file_offset(pe, d.OffsetToData):08X}", f"{d.Size:08X}",
                         str(d.CodePage), peers.location(pe, d.OffsetToData)]
                rows.append(cells)
    return rows


# "Type: BITMAP (ID 2) [", "Type: ID 40 [", "Name: (ID 38) [", "Name: COMDLG32_CLASSES_R_RES [".
READOBJ_KEY = re.compile(r"^\s*(Type|Name|Language): (?:.*?\(?ID (\d+)\)?|(.*)) \[$")


def readobj_rows(path):
    """Type, name, language, RVA, size and code page of each entry, from the text; None
    where it reads no tree."""
    if not any(s.Name.startswith(b".rsrc") for s in pefile.PE(path, fast_load=True).sections):
        return None  # it reads the tree of a section named .rsrc, which packers rename
    p = subprocess.run([READOBJ, "--coff-resources", path], capture_output=True, text=True,
                       timeout=120, errors="replace")
    rows, keys = [], {}
    levels = {"Type": 0, "Name": 1, "Language": 2}
    for line in p.stdout.splitlines():
        m = READOBJ_KEY.match(line)
        if m:
            level = levels[m.group(1)]
            if m.group(2) is None:
                keys[level] = m.group(3)
            elif level == 2:
                keys[level] = f"{int(m.group(2)):04X}"
            else:
                keys[level] = key(None, int(m.group(2)), level)
            continue
        field = line.strip().split(": ", 1)
        if field[0] == "DataRVA":
            rows.append([keys[0], keys[1], keys[2], f"{int(field[1], 16):08X}"])
        elif field[0] == "DataSize":
            rows[-1].append(f"{int(field[1]):08X}")
        elif field[0] == "Codepage":
            rows[-1].append(field[1])
    return rows


def locale_problems(name, rows):
    """A language cell's locale name, where Python's table names the LANGID."""
    problems = []
    for row in rows:
        ident, _, shown = row[2].partition(" ")
        known = locale.windows_locale.get(int(ident, 16))
        if known and known.replace("_", "-") != shown and int(ident, 16) != 0x0004:
            problems.append(f"{name}: language {row[2]} against {known}")
    return problems


def version_rows(pe):
    """(block, key, value) of the first VERSION resource: the fixed fields pefile has by
    number, every StringTable entry, and the last Translation pair, which pefile keeps."""
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    rows = []
    if fixed:
        f = fixed[0]
        version = lambda hi, lo: f"{hi >> 16}.{hi & 0xFFFF}.{lo >> 16}.{lo & 0xFFFF}"
        rows += [("VS_FIXEDFILEINFO", "FileVersion", version(f.FileVersionMS, f.FileVersionLS)),
                 ("VS_FIXEDFILEINFO", "ProductVersion",
                  version(f.ProductVersionMS, f.ProductVersionLS)),
                 ("VS_FIXEDFILEINFO", "FileFlagsMask", f"{f.FileFlagsMask:08X}"),
                 ("VS_FIXEDFILEINFO", "FileFlags", f"{f.FileFlags:08X}"),
                 ("VS_FIXEDFILEINFO", "FileOS", f"{f.FileOS:08X}"),
                 ("VS_FIXEDFILEINFO", "FileType", f"{f.FileType:08X}"),
                 ("VS_FIXEDFILEINFO", "FileSubtype", f"{f.FileSubtype:08X}"),
                 ("VS_FIXEDFILEINFO", "FileDate", f"{f.FileDateMS:08X}{f.FileDateLS:08X}")]
    infos = getattr(pe, "FileInfo", None)
    translations = []
    for info in infos[0] if infos else []:
        for table in getattr(info, "StringTable", []):
            block = "StringFileInfo " + table.LangID.decode("utf-8", "replace")
            rows += [(block, k.decode("utf-8", "replace"), v.decode("utf-8", "replace"))
                     for k, v in table.entries.items()]
        for var in getattr(info, "Var", []):
            for k, v in var.entry.items():
                language, code_page = (int(x, 16) for x in v.split())
                translations.append(("VarFileInfo", k.decode(), f"{language:04X} {code_page:04X}"))
    # Last, as dumped_version_rows has them: Mono's compiler writes VarFileInfo first.
    return rows + translations[-1:]


def dumped_version_rows(doc):
    """The dump's rows of the first VERSION resource, as version_rows has them: the names
    of the fixed fields' values left out, and of the Translations the last."""
    rows = [r for r in doc if r[0] == doc[0][0]] if doc else []
    out = []
    for _, block, k, v in rows:
        if block == "VS_FIXEDFILEINFO" and k != "FileVersion" and k != "ProductVersion":
            v = v.split(" ", 1)[0]
        if block == "VarFileInfo":
            parts = v.split(" ")
            v = f"{parts[0]} {parts[-1]}"
        out.append((block, k, v))
    translations = [r for r in out if r[0] == "VarFileInfo"]
    return [r for r in out if r[0] != "VarFileInfo"] + translations[-1:]


# An attribute of the requestedExecutionLevel element, by its name.
EXECUTION_ATTRIBUTE = r"<requestedExecutionLevel\b[^>]*?\s%s\s*=\s*[\"']([^\"']*)[\"']"


def manifest_rows(pe, rows):
    """(key, value) of each manifest, read from the bytes at the data RVA of its row."""
    out = []
    for row in rows:
        if row[0] != "MANIFEST":
            continue
        data = pe.get_data(int(row[3], 16), int(row[5], 16))
        if data.startswith(b"\xff\xfe"):
            encoding, text = "UTF-16LE BOM", data[2:].decode("utf-16-le", "replace")
        elif data.startswith(b"\xfe\xff"):
            encoding, text = "UTF-16BE BOM", data[2:].decode("utf-16-be", "replace")
        elif data.startswith(b"\xef\xbb\xbf"):
            encoding, text = "UTF-8 BOM", data[3:].decode("utf-8", "replace")
        else:
            encoding, text = "UTF-8", data.decode("utf-8", "replace")
        out.append(("encoding", encoding))
        for key, attribute in (("requestedExecutionLevel", "level"), ("uiAccess", "uiAccess")):
            m = re.search(EXECUTION_ATTRIBUTE % attribute, text)
            out.append((key, m.group(1) if m else ""))
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        out += [(str(i + 1), line.removesuffix("\r")) for i, line in enumerate(lines)]
    return out


def string_rows(pe, rows):
    """(language, id, text) of every string, as pefile reads each STRING resource, and the
    (language, block) that it does not read whole."""
    out, unread = [], set()
    for row in rows:
        if row[0] != "STRING" or not row[1].isdigit():
            continue
        strings = {}
        data = pe.get_data(int(row[3], 16), int(row[5], 16))
        if not decodable(data):
            unread.add((row[2], int(row[1])))
            continue
        pefile.parse_strings(data, (int(row[1]) - 1) * 16, strings)
        out += [(row[2], str(i & 0xFFFF), text) for i, text in strings.items()]
    return out, unread


def decodable(data):
    """Whether pefile reads every string of a block: it leaves out one that is not valid
    UTF-16 (an unpaired surrogate) and gives up after three, as a packer's compressed
    bytes under a STRING entry give them."""
    at = 0
    while at + 2 <= len(data):
        length = int.from_bytes(data[at:at + 2], "little")
        at += 2
        try:
            data[at:at + 2 * length].decode("utf-16-le")
        except UnicodeDecodeError:
            return False
        at += 2 * length
    return True


def compare(name):
    path = os.path.join(FOLDER, name)
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        # FileInfo and VS_FIXEDFILEINFO come with the full parse of the resources.
        if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
            for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
                if entry.id == 16:
                    for n in entry.directory.entries:
                        for lang in n.directory.entries:
                            pe.parse_version_information(lang.data.struct)
                            break
                        break
    except pefile.PEFormatError:
        return [], (0, 0, 0, 0, 0)
    p = peers.dump(DUMP, "--json", "--resources", "--version-info", "--manifest",
                   "--string-table", path)
    if p.returncode != 0:
        return [f"{name}: status {p.returncode}: {p.stderr[:300]!r}"], (0, 0, 0, 0, 0)
    doc = json.loads(p.stdout)
    got = doc["resources"]
    problems = locale_problems(name, got)
    plain = [[r[0], r[1], language_id(r[2])] + r[3:] for r in got]
    want = pefile_rows(pe)
    if plain != want:
        problems.append(f"{name}: pefile differs {first_difference(plain, want)}")
    theirs = readobj_rows(path)
    ours = [r[:4] + r[5:7] for r in plain]
    if theirs is not None and ours != theirs:
        problems.append(f"{name}: llvm-readobj differs {first_difference(ours, theirs)}")
    versions, want_versions = dumped_version_rows(doc["version_info"]), version_rows(pe)
    if versions != want_versions:
        problems.append(f"{name}: version information differs "
                        f"{first_difference(versions, want_versions)}")
    manifests = [(k, v) for _, k, v in doc["manifest"]]
    want_manifests = manifest_rows(pe, plain)
    if manifests != want_manifests:
        problems.append(f"{name}: manifest differs {first_difference(manifests, want_manifests)}")
    want_strings, unread = string_rows(pe, plain)
    strings = [(language_id(lang), i, text) for lang, i, text in doc["string_table"]
               if (language_id(lang), int(i) // 16 + 1) not in unread]
    if strings != want_strings:
        problems.append(f"{name}: string table differs {first_difference(strings, want_strings)}")
    return problems, (len(want), len(want) * 8 + len(theirs or []) * 6 + len(want_versions) * 3
                      + len(want_manifests) * 2 + len(want_strings) * 3, len(want_versions),
                      len(want_manifests), len(want_strings))


def first_difference(got, want):
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return f"at {i}: {a!r} against {b!r}"
    return f"{len(got)} against {len(want)} rows"


def main():
    emulated = len(DUMP) > 1
    sample = peers.images(FOLDER, CHOSEN, SAMPLE, emulated, peers.HEAVY_STRIDE)
    problems, counts = peers.run(compare, sample, emulated)
    rows = sum(c[0] for c in counts)
    cells = sum(c[1] for c in counts)
    versions = sum(c[2] for c in counts)
    manifests = sum(c[3] for c in counts)
    strings = sum(c[4] for c in counts)
    print(f"{len(sample)} images, {rows} resources, {versions} version rows, {manifests} "
          f"manifest rows and {strings} strings, {cells} cells compared, "
          f"{len(problems)} problems")
    return 1 if problems or rows == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
