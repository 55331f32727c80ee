"""Plain TSV reader: one verse a line, columns book, chapter, verse, text.

The book is a USFM code (JHN) or an OSIS name (John). A header line is allowed. No
quoting: a text is everything after the third tab. A books file (columns usfm_book,
short_name, long_name, in any order, named by its header) gives the names."""
from . import books as B
from .writer import BuildError, warn


def _lines(path):
    try:
        with open(path, encoding="utf-8-sig", newline="") as fh:
            for number, line in enumerate(fh, start=1):
                yield number, line.rstrip("\r\n")
    except UnicodeDecodeError as e:
        raise BuildError(f"{path} is not UTF-8 text ({e})") from None
    except OSError as e:
        raise BuildError(f"cannot read {path}: {e.strerror}") from None


def read(bible, path):
    bad = 0
    for number, line in _lines(path):
        if not line.strip():
            continue
        cols = line.split("\t", 3)
        if len(cols) < 4 or not cols[1].strip().isdigit() or not cols[2].strip().isdigit():
            if number == 1:
                continue  # the header
            bad += 1
            if bad <= 5:
                warn(f"{path}:{number}: not 'book<TAB>chapter<TAB>verse<TAB>text'; skipped")
            continue
        code = B.usfm_of(cols[0])
        if code is None:
            bad += 1
            if bad <= 5:
                warn(f"{path}:{number}: unknown book {cols[0]!r}; skipped")
            continue
        bible.add(code, int(cols[1]), int(cols[2]), cols[3])
    if bad > 5:
        warn(f"{path}: {bad} lines skipped in all")


def read_names(path):
    """code -> (short, long) from a books TSV with a header naming its columns."""
    names = {}
    header = None
    for number, line in _lines(path):
        cols = line.split("\t")
        if header is None:
            header = [c.strip().lower() for c in cols]
            try:
                i_code = header.index("usfm_book")
                i_short = header.index("short_name")
            except ValueError:
                raise BuildError(f"{path}: the header must name usfm_book and short_name columns") from None
            i_long = header.index("long_name") if "long_name" in header else None
            continue
        if not line.strip():
            continue
        if len(cols) <= max(i_code, i_short, i_long or 0):
            raise BuildError(f"{path}:{number}: too few columns")
        code = B.usfm_of(cols[i_code])
        if code is None:
            raise BuildError(f"{path}:{number}: unknown book {cols[i_code]!r}")
        names[code] = (cols[i_short].strip(), cols[i_long].strip() if i_long is not None else None)
    return names
