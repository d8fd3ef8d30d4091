"""What the comparisons with peer readers share: which images of a folder they read, and
the run over them, side by side natively and one at a time under an emulator."""
import concurrent.futures
import os
import subprocess

# Set by a build that checks memory rather than cells (the sanitizers): its sweep reads
# every image already, so the comparisons with peers read their sample there too.
SAMPLED = bool(os.environ.get("ORVALDIN_PEERS_SAMPLE"))


# Wine's images that the comparisons read wherever they read a sample, each test the first
# few: the big ones, then a spread of sizes and kinds.
SAMPLE = [
    "shell32.dll", "user32.dll", "kernel32.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll",
    "comctl32.dll", "ole32.dll", "mshtml.dll", "wined3d.dll", "msxml3.dll", "oleaut32.dll",
    "gdi32.dll", "advapi32.dll", "kernelbase.dll", "ws2_32.dll", "crypt32.dll",
    "setupapi.dll", "version.dll", "notepad.exe", "winmm.dll", "comdlg32.dll",
]


def folder_and_choice(argument):
    """FOLDER, or FOLDER:FILE,FILE...: the folder and the files chosen in it (or None)."""
    if ":" not in argument:
        return argument, None
    folder, names = argument.split(":", 1)
    return folder, names.split(",")


# The comparisons whose peer works in Python over millions of cells (relocations, pefile's
# checksum and resource walk) take every fourth file of a folder natively, besides their
# sample, so that they stay within minutes on a machine of two processors.
HEAVY_STRIDE = 4


def images(folder, chosen, sample, emulated, stride=1):
    """The chosen files; else every file of a folder without the sample's; else natively
    every `stride`-th file of the folder with the sample's, and under an emulator, where
    every start is slow and its server shared, or in a sanitizer's build, the sample."""
    if chosen:
        return chosen
    every = sorted(name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))
    present = [name for name in sample if name in every]
    if not present:
        return every  # a folder of a few images that the tests build
    if emulated or SAMPLED:
        return present
    return sorted(set(every[::stride]) | set(present))


def run(compare, names, emulated):
    """compare(name) gives (problems, what it counted) for one image; prints every problem
    and returns them all with the counts, in the order of `names`."""
    workers = 1 if emulated else os.cpu_count() or 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(compare, names))
    problems = [p for found, _ in results for p in found]
    for problem in problems:
        print(problem)
    return problems, [count for _, count in results]


# The windows and the dump show a name's first 255 characters (their cells' buffers), where
# the peers read on: the mangled names of Rust's DLLs run past 255.
NAME_LENGTH = 255


def shown(name):
    return name[:NAME_LENGTH]


def latin1(raw):
    """Names are widened byte by byte, as the windows show them."""
    return raw.split(b"\0", 1)[0].decode("latin-1")


def file_offset(pe, rva):
    """The offset of an RVA; 0 where its section has no raw data for it (uninitialised
    data), which both the windows and the dump bound by SizeOfRawData."""
    section = pe.get_section_by_rva(rva)
    if section is not None and rva - section.VirtualAddress >= section.SizeOfRawData:
        return 0
    return pe.get_offset_from_rva(rva)


def location(pe, rva):
    """Where an RVA lies, named as the address calculator names it: a header region below
    the section table, which follows the optional header, else the first section whose
    VirtualSize holds it."""
    lfanew = pe.DOS_HEADER.e_lfanew
    table = lfanew + 24 + pe.FILE_HEADER.SizeOfOptionalHeader
    if rva < 64:
        return "IMAGE_DOS_HEADER"
    if rva < lfanew:
        return "Dos Stub"
    if rva < table:
        return "IMAGE_NT_HEADERS"
    for s in pe.sections:
        if s.VirtualAddress <= rva < s.VirtualAddress + s.Misc_VirtualSize:
            return latin1(s.Name)
    return "无法定位地址"


def dump(command, *args, timeout=120):
    """The dump's run, as subprocess.run gives it. Under an emulator a start now and then
    fails before the program runs: a status with nothing on either stream, which the
    program itself never gives (it always says why). Such a run is made once more, and
    said so."""
    p = subprocess.run([*command, *args], capture_output=True, timeout=timeout)
    if len(command) > 1 and p.returncode != 0 and not p.stdout and not p.stderr:
        print(f"the emulator's start gave status {p.returncode} and no output: once more")
        p = subprocess.run([*command, *args], capture_output=True, timeout=timeout)
    return p
