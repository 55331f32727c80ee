"""Cross-reference database from the OpenBible.info file (From Verse, To Verse, Votes;
OSIS references like Gen.1.1, targets also ranges like Ps.104.24-Ps.104.25).

References become verse ids of the Bible files (GEN.1.1). A range is stored as its first
verse: the program shows related verses one verse each, and a range id would match no
verse at all. Two rows that end up the same (a verse and a range starting there) keep the
higher vote. Links voted below min_votes (by default: voted down) are left out.

The source may be xz-compressed (name ending in .xz), as the copy that ships in the source
tree is; a checksum given is that of the uncompressed file."""
import hashlib
import lzma
import os
import sqlite3
import tempfile

from . import books as B
from .osis import parse_osis_ref
from .writer import BuildError, warn

SCHEMA = """
CREATE TABLE cross_references (from_reference TEXT NOT NULL, to_reference TEXT NOT NULL,
                               votes INTEGER NOT NULL);
CREATE TABLE meta (source TEXT, license TEXT, attribution TEXT);
"""
# Built after the rows are in: one sorted pass instead of a B-tree grown row by row.
INDEX = "CREATE INDEX cross_references_by_verse ON cross_references (from_reference, votes DESC);"

ATTRIBUTION = "Cross-reference data from OpenBible.info (www.openbible.info), licensed CC BY 4.0."


def verse_id(ref):
    """'Gen.1.1' -> ('GEN.1.1', sort key); a range gives its first verse; None when unreadable."""
    first = ref.strip().split("-", 1)[0]
    parsed = parse_osis_ref(first)
    if parsed is None:
        return None
    code, chapter, verse = parsed
    return f"{code}.{chapter}.{verse}", (B.ORDER[code], chapter, verse)


def load(path, sha256=None):
    """The file's text, decompressed when its name ends in .xz, checked against sha256."""
    try:
        if path.endswith(".xz"):
            with lzma.open(path) as fh:
                data = fh.read()
        else:
            with open(path, "rb") as fh:
                data = fh.read()
    except OSError as e:
        raise BuildError(f"cannot read {path}: {e.strerror or e}") from None
    except lzma.LZMAError as e:
        raise BuildError(f"{path} is not a readable xz file ({e})") from None
    if sha256 is not None:
        got = hashlib.sha256(data).hexdigest()
        if got != sha256.lower():
            raise BuildError(f"{path} is not the expected cross-reference file "
                             f"(SHA-256 {got}, expected {sha256.lower()})")
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        raise BuildError(f"{path} is not UTF-8 text ({e})") from None


def read(path, min_votes=0, sha256=None):
    """{(from, to): votes} and the sort keys of the from verses."""
    links = {}
    keys = {}
    bad = 0
    text = load(path, sha256)
    for number, line in enumerate(text.split("\n"), start=1):
        cols = line.rstrip("\r\n").split("\t")
        if number == 1 and cols[0].strip().lower() == "from verse":
            continue
        if not line.strip():
            continue
        try:
            votes = int(cols[2])
        except (IndexError, ValueError):
            votes = None
        src = verse_id(cols[0]) if cols else None
        dst = verse_id(cols[1]) if len(cols) > 1 else None
        if votes is None or src is None or dst is None:
            bad += 1
            if bad <= 5:
                warn(f"{path}:{number}: not a cross reference; skipped")
            continue
        if votes < min_votes:
            continue
        key = (src[0], dst[0])
        if key not in links or links[key] < votes:
            links[key] = votes
        keys[src[0]] = src[1]
    if bad > 5:
        warn(f"{path}: {bad} lines skipped in all")
    return links, keys


def write(out_path, source, min_votes=0, sha256=None):
    """Writes crossrefs.sqlite. A source without a single usable link is an error: an
    empty table would ship a program whose related verses are silently always empty."""
    if not source:
        raise BuildError("no cross-reference source given")
    links, keys = read(source, min_votes, sha256)
    if not links:
        raise BuildError(f"{source} holds no usable cross references")
    out_path = os.path.abspath(out_path)
    folder = os.path.dirname(out_path)
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".crossrefs-", suffix=".tmp", dir=folder)
    os.close(fd)
    try:
        db = sqlite3.connect(tmp)
        try:
            db.executescript(SCHEMA)
            rows = sorted(links.items(), key=lambda kv: (keys[kv[0][0]], -kv[1], kv[0][1]))
            db.executemany("INSERT INTO cross_references VALUES (?, ?, ?)",
                           ((f, t, v) for (f, t), v in rows))
            db.execute(INDEX)
            db.execute("INSERT INTO meta VALUES (?, ?, ?)",
                       ("OpenBible.info cross references", "CC BY 4.0", ATTRIBUTION))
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
    return len(links)
