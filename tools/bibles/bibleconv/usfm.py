"""USFM reader: the verse text of every \\v, nothing else.

Dropped: footnotes and cross references (\\f \\fe \\x … with their closing markers),
headings, titles, Psalm titles (\\d), speaker lines, chapter labels, introductions and
comments; published verse and chapter marks. Kept: the text inside character markup
(words of Jesus, translator additions, Selah …) without the markers, and without the
attributes of USFM 3 (\\w word|strong="H1234"\\w*). Paragraph and poetry markers become
spaces."""
import io
import os
import re
import tarfile

from . import books as B
from .writer import BuildError, warn

# Paragraph markers whose text is not verse text: it runs until the next paragraph
# marker (or verse or chapter) and is dropped.
_SKIP_PARAGRAPH = re.compile(
    r"^(id|ide|h\d?|toc\d|toca\d|mt\d?|mte\d?|ms\d?|mr|s\d?|sr|r|sp|d|sd\d?|cl|cd|qa|rem|sts|"
    r"restore|usfm|lit|cp|periph|i(?!t$)[a-z]*\d?|iex|ie|esb|esbe|pb)$")
# Paragraph markers that carry verse text on (prose, poetry, lists, tables).
_PARAGRAPH = re.compile(
    r"^(p|m|po|pr|cls|pmo|pm|pmc|pmr|pi\d?|mi|nb|pc|ph\d?|b|q\d?|qr|qc|qm\d?|qd|lh|li\d?|lf|lim\d?|"
    r"tr|th\d?|thr\d?|tc\d?|tcr\d?|tcc\d?)$")
# Notes: everything up to the matching closing marker goes.
_NOTE = frozenset({"f", "fe", "ef", "x", "ex"})
# Character spans whose content is not verse text.
_SKIP_CHAR = frozenset({"fig", "vp", "va", "ca", "rq", "cat"})

_MARKER = re.compile(r"\\(\+?)([A-Za-z][A-Za-z0-9]*)(\*?)")
_NUMBER = re.compile(r"\s*(\S+)[ \t\r\n]?")


def _leading_int(token):
    m = re.match(r"\d+", token)
    return int(m.group(0)) if m else None


class _Book:
    """Reads one USFM file into the Bible."""

    def __init__(self, bible, source_name):
        self.bible = bible
        self.source = source_name
        self.code = None
        self.keep = False
        self.chapter = 0
        self.verse = None
        self.text = []
        self.skip_paragraph = False
        self.note_depth = 0
        self.skip_char = []         # stack of open skipped character markers
        self.char_depth = 0         # open character markers whose text we keep
        self.in_attributes = False  # after "|" inside character markup
        self.gap = False            # something was dropped here: the words on each side may need a space
        self.header = {}            # toc1/toc2/h/mt lines, for book names
        self.header_marker = None

    def flush(self):
        if self.keep and self.verse is not None:
            self.bible.add(self.code, self.chapter, self.verse, "".join(self.text))
        self.verse = None
        self.text = []

    def emit(self, piece):
        if self.header_marker is not None:
            self.header.setdefault(self.header_marker, []).append(piece)
            return
        if self.skip_paragraph or self.note_depth or self.skip_char or self.verse is None:
            if piece.strip():
                self.gap = True
            return
        if self.in_attributes:
            return
        if self.char_depth and "|" in piece:
            piece, _ = piece.split("|", 1)
            self.in_attributes = True
        if not piece:
            return
        if self.gap:
            # A note between two letters ("God\f…\f*created") stood for a space.
            last = self.text[-1][-1:] if self.text and self.text[-1] else ""
            if last.isalnum() and piece[:1].isalnum():
                self.text.append(" ")
            self.gap = False
        self.text.append(piece)

    def read(self, content):
        pos = 0
        for m in _MARKER.finditer(content):
            if m.start() < pos:
                continue
            self.emit(content[pos:m.start()])
            pos = self.marker(m, content)
        self.emit(content[pos:])
        self.flush()
        return self

    def marker(self, m, content):
        plus, name, closing = m.group(1), m.group(2), m.group(3)
        end = m.end()
        self.in_attributes = False
        if closing:
            if name in _NOTE:
                self.note_depth = max(0, self.note_depth - 1)
                self.gap = True
            elif self.skip_char and self.skip_char[-1] == name:
                self.skip_char.pop()
                self.gap = True
            elif self.char_depth:
                self.char_depth -= 1
            return end
        # An opening marker is followed by one white-space character that belongs to it.
        if end < len(content) and content[end] in " \t\r\n":
            end += 1
        if name in ("c", "v", "id"):
            num = _NUMBER.match(content, end)
            token = num.group(1) if num else ""
            end = num.end() if num else end
            if name == "id":
                self.start_book(token)
            elif name == "c":
                self.flush()
                self.end_paragraph()
                n = _leading_int(token)
                if n is None:
                    warn(f"{self.source}: chapter marker without a number: {token!r}")
                else:
                    self.chapter = n
            else:
                self.flush()
                self.end_paragraph(keep_header=False)
                n = _leading_int(token)
                if n is None:
                    warn(f"{self.source}: verse marker without a number: {token!r}")
                else:
                    self.verse = n
            return end
        if name in _NOTE:
            self.note_depth += 1
            return end
        if name in _SKIP_CHAR:
            self.skip_char.append(name)
            return end
        if _SKIP_PARAGRAPH.match(name) and not plus:
            self.end_paragraph()
            self.skip_paragraph = True
            if name in ("toc1", "toc2", "h", "mt", "mt1", "mt2", "mt3", "mt4") and self.chapter == 0:
                self.header_marker = name
            return end
        if _PARAGRAPH.match(name) and not plus:
            self.end_paragraph()
            if self.verse is not None:
                self.text.append(" ")
            return end
        # Character markup (\wj \add \nd \qs \w …) and anything unknown: drop the marker,
        # keep its text.
        self.char_depth += 1
        return end

    def end_paragraph(self, keep_header=False):
        self.skip_paragraph = False
        self.note_depth = 0
        self.skip_char = []
        self.char_depth = 0
        if not keep_header:
            self.header_marker = None

    def start_book(self, token):
        self.flush()
        code = B.usfm_of(token)
        self.code = code
        self.keep = code is not None and self.bible.wants(code)
        self.skip_paragraph = True  # the rest of the \id line is a description
        if code is None and token.upper() not in ("FRT", "BAK", "OTH", "GLO", "TDX", "NDX", "INT", "CNC",
                                                   "XXA", "XXB", "XXC", "XXD", "XXE", "XXF", "XXG"):
            warn(f"{self.source}: unknown book code {token!r}; skipped")
        elif code is not None and not self.keep:
            self.bible.skipped_books.add(code)

    def names(self):
        def line(*markers):
            for mk in markers:
                parts = self.header.get(mk)
                if parts:
                    return " ".join("".join(parts).split())
            return None
        short = line("toc2", "h", "mt1", "mt")
        long = line("toc1")
        if not long:
            titles = [" ".join("".join(self.header[mk]).split())
                      for mk in ("mt1", "mt", "mt2", "mt3", "mt4") if mk in self.header]
            long = " ".join(t for t in titles if t) or None
        return short, long


def read_text(bible, content, source_name="<usfm>"):
    """Reads one book's USFM text into bible."""
    book = _Book(bible, source_name).read(content)
    if book.keep:
        short, long = book.names()
        bible.set_names(book.code, short, long)
    return book.code


_EXTENSIONS = (".usfm", ".sfm", ".usfx", ".ptx")


def _is_usfm(name):
    return name.lower().endswith((".usfm", ".sfm", ".ptx"))


def _decode(data, name):
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        raise BuildError(f"{name} is not UTF-8 text ({e})") from None


def read(bible, source):
    """Reads every USFM file of a folder (searched recursively), a .tar/.tar.gz archive,
    or a single file."""
    found = 0
    seen = {}
    def one(name, data):
        nonlocal found
        code = read_text(bible, _decode(data, name), name)
        if code is not None and bible.wants(code):
            if code in seen:
                raise BuildError(f"{code} appears in both {seen[code]} and {name}")
            seen[code] = name
        found += 1
    if os.path.isdir(source):
        for root, dirs, files in os.walk(source):
            dirs.sort()
            for f in sorted(files):
                if _is_usfm(f):
                    with open(os.path.join(root, f), "rb") as fh:
                        one(os.path.join(root, f), fh.read())
    elif tarfile.is_tarfile(source):
        # Members are read in memory, never extracted, so names like ../x are harmless.
        with tarfile.open(source) as tar:
            for member in sorted(tar.getmembers(), key=lambda m: m.name):
                if member.isfile() and _is_usfm(member.name):
                    one(member.name, tar.extractfile(member).read())
    elif os.path.isfile(source):
        with open(source, "rb") as fh:
            one(source, fh.read())
    else:
        raise BuildError(f"{source} is neither a folder, a tar archive nor a file")
    if not found:
        raise BuildError(f"no USFM files (*.usfm, *.sfm) in {source}")
