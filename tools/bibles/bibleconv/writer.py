"""Collects verses from any reader and writes one Bible file.

The file holds exactly what the program reads (meta, books, verses), written to a
temporary name and renamed into place so a failed build never leaves half a Bible."""
import os
import sqlite3
import sys
import tempfile
import unicodedata

from . import books as B

SCHEMA = """
CREATE TABLE meta (title TEXT NOT NULL, abbreviation TEXT, language TEXT NOT NULL,
                   revision INTEGER, source TEXT, license TEXT);
CREATE TABLE books (book_id INTEGER PRIMARY KEY, usfm TEXT NOT NULL UNIQUE,
                    short_name TEXT NOT NULL, long_name TEXT NOT NULL, chapters INTEGER NOT NULL);
CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT NOT NULL, chapter INTEGER NOT NULL,
                     verseid TEXT NOT NULL UNIQUE, versetexts TEXT);
-- A chapter is read by book and chapter in canon_order; the rowid rides along in the index.
CREATE INDEX verses_by_chapter ON verses (book, chapter);
"""


class BuildError(Exception):
    """A source that cannot become a Bible; the message tells the user why."""


def clean(text):
    """Verse text as stored: NFC, runs of white space made one space, trimmed."""
    return " ".join(unicodedata.normalize("NFC", text).split())


def warn(message):
    print("warning: " + message, file=sys.stderr)


class Bible:
    """Verses in reading order, grouped by book, with the names each book should get."""

    def __init__(self, canon="protestant"):
        self.canon = canon
        self._verses = {}       # code -> list of [chapter, verse, text]
        self._index = {}        # (code, chapter, verse) -> the list entry, to merge repeats
        self._names = {}        # code -> (short, long) from the source
        self.skipped_books = set()

    def wants(self, code):
        return B.wanted(code, self.canon)

    def set_names(self, code, short=None, long=None):
        old_short, old_long = self._names.get(code, (None, None))
        self._names[code] = (clean(short or "") or old_short, clean(long or "") or old_long)

    def add(self, code, chapter, verse, text):
        """Adds one verse. Empty verses are dropped (a translation that omits a verse
        keeps only its number and a footnote); a verse given twice is joined into one."""
        if not self.wants(code):
            self.skipped_books.add(code)
            return
        if chapter < 1 or verse < 1:
            return
        text = clean(text)
        if not text:
            return
        key = (code, chapter, verse)
        entry = self._index.get(key)
        if entry is not None:
            warn(f"{code} {chapter}:{verse} appears twice; the texts were joined")
            entry[2] = entry[2] + " " + text
            return
        entry = [chapter, verse, text]
        self._index[key] = entry
        self._verses.setdefault(code, []).append(entry)

    def verse_count(self):
        return len(self._index)

    def write(self, out_path, title, language, abbreviation=None, revision=None,
              source=None, license=None, names=None):
        """Writes the Bible file. names (code -> (short, long)) overrides the source's."""
        if not self._index:
            raise BuildError("the source holds no verses of any Bible book")
        if not title or not language:
            raise BuildError("a Bible needs a title and a language")
        out_path = os.path.abspath(out_path)
        folder = os.path.dirname(out_path)
        os.makedirs(folder, exist_ok=True)
        fd, tmp = tempfile.mkstemp(prefix=".bible-", suffix=".tmp", dir=folder)
        os.close(fd)
        try:
            db = sqlite3.connect(tmp)
            try:
                db.executescript(SCHEMA)
                db.execute("INSERT INTO meta VALUES (?, ?, ?, ?, ?, ?)",
                           (title, abbreviation, language, revision, source, license))
                codes = sorted(self._verses, key=lambda c: B.ORDER[c])
                order = 0
                for book_id, code in enumerate(codes, start=1):
                    short, long = self._book_names(code, names)
                    rows = self._verses[code]
                    chapters = max(r[0] for r in rows)
                    db.execute("INSERT INTO books VALUES (?, ?, ?, ?, ?)",
                               (book_id, code, short, long, chapters))
                    for chapter, verse, text in rows:
                        order += 1
                        db.execute("INSERT INTO verses VALUES (?, ?, ?, ?, ?)",
                                   (order, code, chapter, f"{code}.{chapter}.{verse}", text))
                db.commit()
                db.execute("VACUUM")
            finally:
                db.close()
            os.chmod(tmp, 0o644)  # a shipped resource: readable by everyone, like any installed file
            os.replace(tmp, out_path)
        except BaseException:
            try:
                os.unlink(tmp)
            except OSError:
                pass
            raise

    def _book_names(self, code, names):
        english_short, english_long = B.ENGLISH[code]
        given_short, given_long = (names or {}).get(code, (None, None))
        own_short, own_long = self._names.get(code, (None, None))
        short = given_short or own_short
        if not short:
            return english_short, given_long or own_long or english_long
        return short, given_long or own_long or short
