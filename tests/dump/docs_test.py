#!/usr/bin/python3
"""The documents against the program: docs/dump.md holds the option reference as the
exact text of --help, the packages' usage text carries the same text, the blocks that
the registry of tables makes (each table's JSON key and form, what each directory row
opens) are what it makes now, and every link of the README and of docs/ leads to a file
and a heading that exist."""
import os
import re
import subprocess
import sys
import unittest

# docs_test.py SOURCE_DIR USAGE_TEXT REFERENCE COMMAND...: USAGE_TEXT is the usage text
# that the build generated for its packages, or "-" in a build without packages;
# REFERENCE the program that writes the registry's blocks, or "-" where it is not run;
# COMMAND runs the program (with its emulator in front in a cross build).
SOURCE = sys.argv[1]
USAGE_TEXT = sys.argv[2]
REFERENCE = sys.argv[3]
DUMP = sys.argv[4:]
del sys.argv[1:]
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import generated_blocks  # noqa: E402

HELP_FENCE = "```text\nusage: orvaldin-dump"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def help_blocks(text):
    """The fenced blocks of `text` that begin with the usage line, without their fences."""
    blocks = []
    start = text.find(HELP_FENCE)
    while start != -1:
        body = start + len("```text\n")
        end = text.find("\n```", body)
        blocks.append(text[body:end + 1] if end != -1 else text[body:])
        start = text.find(HELP_FENCE, body)
    return blocks


def program_help():
    p = subprocess.run([*DUMP, "--help"], capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def anchor(heading):
    """The anchor that a Markdown renderer gives a heading: lower case, punctuation
    dropped, spaces as hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def documents():
    paths = [os.path.join(SOURCE, "README.md")]
    docs = os.path.join(SOURCE, "docs")
    paths += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return [os.path.normpath(path) for path in paths]


class OptionReference(unittest.TestCase):
    def test_the_reference_is_the_help_text(self):
        blocks = help_blocks(read(os.path.join(SOURCE, "docs", "dump.md")))
        self.assertEqual(len(blocks), 1, "docs/dump.md needs one block that begins with "
                         + repr(HELP_FENCE))
        status, out, err = program_help()
        self.assertEqual((status, err), (0, ""))
        # Any difference shows as a diff of the two texts.
        self.maxDiff = None
        self.assertMultiLineEqual(blocks[0], out)

    def test_the_packages_usage_text_carries_the_help_text(self):
        if USAGE_TEXT == "-":
            self.skipTest("this build makes no package")
        with open(USAGE_TEXT, "rb") as f:
            raw = f.read()
        self.assertTrue(raw.startswith(b"\xef\xbb\xbf"), "the usage text lost its BOM")
        # Windows line ends throughout, which Notepad shows as lines.
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""))
        text = raw.decode("utf-8-sig").replace("\r\n", "\n")
        self.assertIn("使用说明(简体中文)", text)
        _, out, _ = program_help()
        self.maxDiff = None
        self.assertMultiLineEqual(text[text.index("usage: orvaldin-dump"):], out)


class RegistryBlocks(unittest.TestCase):
    def test_each_block_is_what_the_registry_makes(self):
        if REFERENCE == "-":
            self.skipTest("the native build checks these blocks")
        self.maxDiff = None
        for document, name in generated_blocks.BLOCKS:
            with self.subTest(document=document, block=name):
                text = read(os.path.join(SOURCE, document))
                self.assertMultiLineEqual(generated_blocks.block(text, name),
                                          generated_blocks.make(REFERENCE, name))


class Links(unittest.TestCase):
    def test_every_link_leads_to_a_file_and_heading(self):
        link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
        texts, anchors = {}, {}
        for path in documents():
            # Code blocks hold no links and no headings.
            texts[path] = re.sub(r"^```.*?^```", "", read(path), flags=re.M | re.S)
            anchors[path] = {anchor(h) for h in re.findall(r"^#+ (.*)$", texts[path], re.M)}
        for path, text in texts.items():
            for target in link.findall(text):
                if re.match(r"[a-z]+:", target):
                    continue
                with self.subTest(document=os.path.relpath(path, SOURCE), link=target):
                    file, _, fragment = target.partition("#")
                    linked = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
                    self.assertTrue(os.path.exists(linked), "no such file")
                    if fragment:
                        self.assertIn(fragment, anchors.get(linked, set()), "no such heading")

if __name__ == "__main__":
    unittest.main(verbosity=2)
