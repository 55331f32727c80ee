"""OSIS reader: the text of every verse, without notes, titles, headings or Strong's numbers.

Verses may be containers (<verse osisID="John.3.16">…</verse>) or milestones
(<verse sID="…" osisID="…"/> … <verse eID="…"/>). The reader walks the tags itself instead of
using an XML parser, because OSIS exported from SWORD modules is not always well formed
(an </item> without its <item>, for example) and one stray tag must not lose a Bible."""
import re

from . import books as B
from .writer import BuildError, warn

# Elements whose content is not verse text.
_SKIP = frozenset({"note", "title", "speaker", "catchWord", "rdg", "figure", "index", "milestone",
                   "header", "work"})
# Elements that separate words (lines, paragraphs, list items …).
_BREAK = frozenset({"l", "lg", "lb", "p", "div", "item", "list", "chapter", "verse", "head",
                    "row", "cell", "table"})

# Divisions that never belong to a verse: their start or end closes the open verse.
_BOUNDARY_DIVS = frozenset({"book", "bookGroup", "glossary", "introduction", "front", "back",
                            "colophon", "preface", "appendix", "index", "titlePage", "x-testament"})

_TOKEN = re.compile(r"<!--.*?-->|<!\[CDATA\[.*?\]\]>|<![^>]*>|<\?.*?\?>|<[^>]*>|[^<]+", re.S)
_TAG = re.compile(r"<\s*(/?)\s*([A-Za-z_][\w.:-]*)(.*?)(/?)\s*>\Z", re.S)
_ATTR = re.compile(r"([A-Za-z_][\w.:-]*)\s*=\s*(?:\"([^\"]*)\"|'([^']*)')")
_ENTITY = re.compile(r"&(#\d+|#x[0-9A-Fa-f]+|amp|lt|gt|quot|apos);")
_NAMED = {"amp": "&", "lt": "<", "gt": ">", "quot": '"', "apos": "'"}


def _unescape(text):
    def one(m):
        e = m.group(1)
        try:
            if e.startswith("#x"):
                return chr(int(e[2:], 16))
            if e.startswith("#"):
                return chr(int(e[1:]))
        except (ValueError, OverflowError):
            return m.group(0)
        return _NAMED[e]
    return _ENTITY.sub(one, text) if "&" in text else text


def _local(name):
    return name.rsplit(":", 1)[-1]


def parse_osis_ref(ref):
    """'John.3.16' -> ('JHN', 3, 16), or None. A work prefix ('Bible.KJV:John.3.16') is
    allowed; a sub-identifier ('John.3.16!a') is ignored."""
    ref = ref.split(":", 1)[-1].split("!", 1)[0]
    parts = ref.split(".")
    if len(parts) != 3:
        return None
    code = B.usfm_of(parts[0])
    if code is None or not parts[1].isdigit() or not parts[2].isdigit():
        return None
    return code, int(parts[1]), int(parts[2])


class _Reader:
    def __init__(self, bible, source_name):
        self.bible = bible
        self.source = source_name
        self.current = None      # (code, chapter, verse) of the open verse
        self.milestone = None    # sID of the open milestone verse
        self.text = []
        self.skip = []           # stack of open skipped element names
        self.preverse = set()    # open x-preverse regions (headings before a verse)
        self.gap = False
        self.unknown = set()

    def open_verse(self, attrs):
        self.close_verse()
        ids = attrs.get("osisID", "").split()
        if not ids:
            return
        parsed = parse_osis_ref(ids[0])
        if parsed is None:
            self.unknown.add(ids[0].split(".")[0])
            return
        self.current = parsed
        self.text = []
        self.skip = []
        # SWORD exports sometimes open a heading region at the end of the previous verse
        # and never close it there; headings never run into a verse's own text.
        self.preverse = set()
        self.gap = False

    def close_verse(self):
        if self.current is not None:
            code, chapter, verse = self.current
            self.bible.add(code, chapter, verse, "".join(self.text))
        self.current = None
        self.milestone = None
        self.text = []

    def add_text(self, piece):
        if self.current is None or self.skip or self.preverse:
            if piece.strip():
                self.gap = True
            return
        if self.gap:
            last = self.text[-1][-1:] if self.text and self.text[-1] else ""
            if last.isalnum() and piece[:1].isalnum():
                self.text.append(" ")
            self.gap = False
        self.text.append(piece)

    def tag(self, closing, name, attrs, empty):
        if name == "verse":
            if closing:
                if self.milestone is None:
                    self.close_verse()
            elif "eID" in attrs:
                self.close_verse()
            elif "osisID" in attrs:
                self.open_verse(attrs)
                if empty:
                    self.milestone = attrs.get("sID", "")
            return
        if name == "div" and attrs.get("subType") == "x-preverse":
            if "sID" in attrs:
                self.preverse.add(attrs["sID"])
            elif "eID" in attrs:
                self.preverse.discard(attrs["eID"])
            return
        if (name == "chapter" and (closing or "eID" in attrs)) or (
                name == "div" and attrs.get("type") in _BOUNDARY_DIVS):
            # The chapter or book ends, or a glossary begins: nothing here belongs to the
            # last verse, even when the export left it inside that verse's element.
            self.close_verse()
            return
        if name in _SKIP:
            if empty:
                return
            if closing:
                if name in self.skip:
                    while self.skip and self.skip.pop() != name:
                        pass
                    self.gap = True
            else:
                self.skip.append(name)
            return
        if name in _BREAK and self.current is not None and not self.skip:
            self.text.append(" ")

    def read(self, content):
        for m in _TOKEN.finditer(content):
            token = m.group(0)
            if token[0] != "<":
                self.add_text(_unescape(token))
                continue
            if token.startswith(("<!", "<?")):
                continue
            t = _TAG.match(token)
            if not t:
                continue
            attrs = {_local(a.group(1)): _unescape(a.group(2) if a.group(2) is not None else a.group(3))
                     for a in _ATTR.finditer(t.group(3))}
            self.tag(bool(t.group(1)), _local(t.group(2)), attrs, bool(t.group(4)))
        self.close_verse()
        for name in sorted(self.unknown):
            warn(f"{self.source}: verses of unknown book {name!r} were skipped")


def read_text(bible, content, source_name="<osis>"):
    _Reader(bible, source_name).read(content)


def read(bible, path):
    try:
        with open(path, "rb") as fh:
            data = fh.read()
    except OSError as e:
        raise BuildError(f"cannot read {path}: {e.strerror}") from None
    try:
        content = data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        raise BuildError(f"{path} is not UTF-8 text ({e})") from None
    read_text(bible, content, path)
