"""The blocks of the documents that the registry of tables makes, each between two
markers:
  <!-- generated: NAME -->
  ...
  <!-- end of generated: NAME -->
scripts/refresh-usage-doc.py writes them, tests/dump/docs_test.py compares them."""
import subprocess

# The document and the name of each block; the name is the reference program's argument.
BLOCKS = [("docs/dump.md", "json-keys"), ("docs/windows.md", "directory-rows")]


def markers(name):
    return f"<!-- generated: {name} -->\n", f"<!-- end of generated: {name} -->"


def span(text, name):
    """Where the block's body lies in `text`, between its markers."""
    begin, end = markers(name)
    start = text.index(begin) + len(begin)
    return start, text.index(end, start)


def block(text, name):
    start, end = span(text, name)
    return text[start:end]


def make(reference, name):
    """The block as the reference program writes it, with a blank line after it, so that
    a table ends before the closing marker."""
    return subprocess.run([reference, name], capture_output=True, check=True,
                          timeout=60).stdout.decode("utf-8") + "\n"


def replace(text, name, body):
    start, end = span(text, name)
    return text[:start] + body + text[end:]
