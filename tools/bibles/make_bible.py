#!/usr/bin/env python3
"""Builds the program's Bible files and its cross-reference database.

  make_bible.py sword MODULE   --out web.sqlite  [--title … --abbr … --language …]
  make_bible.py osis  FILE.xml --out x.sqlite --title … --language English
  make_bible.py usfm  FOLDER|ARCHIVE.tar.gz|FILE.usfm --out x.sqlite --title … --language Malayalam
  make_bible.py tsv   verses.tsv --out x.sqlite --title … --language Tamil [--book-names books.tsv]
  make_bible.py crossrefs cross_references.txt[.xz] --out crossrefs.sqlite [--sha256 HEX]

Every Bible gets the tables meta, books and verses: verse ids like JHN.3.16, books in
canonical order with their chapter counts, verses numbered in reading order. Notes,
headings, titles and Strong's numbers are stripped; only verse text is kept. A
cross-reference source without a single usable link is an error, never an empty table."""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when the build runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bibleconv import crossrefs, osis, sword, tsv, usfm  # noqa: E402
from bibleconv.writer import Bible, BuildError  # noqa: E402


def bible_options(p, need_meta=True):
    p.add_argument("--out", required=True, help="the Bible file to write (its name without .sqlite is the version id)")
    p.add_argument("--title", required=need_meta, help="full name of the version, shown to the user")
    p.add_argument("--abbr", help="short label (default: the version id in upper case)")
    p.add_argument("--language", required=need_meta, help="English name of the language: English, Malayalam, Tamil …")
    p.add_argument("--revision", type=int, help="edition counter of the file")
    p.add_argument("--license", help="licence note stored with the text")
    p.add_argument("--canon", choices=("protestant", "all"), default="protestant",
                   help="'all' keeps deuterocanonical books too (default: the 66 books)")
    p.add_argument("--book-names", metavar="BOOKS_TSV",
                   help="TSV with the columns usfm_book, short_name and long_name, overriding the source's names")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="kind", required=True)
    p = sub.add_parser("sword", help="a SWORD module installed on this machine")
    p.add_argument("source", metavar="MODULE")
    bible_options(p, need_meta=False)
    for kind, what in (("osis", "an OSIS XML file"), ("usfm", "USFM files: a folder, a tar archive or one file"),
                       ("tsv", "a TSV of book, chapter, verse, text")):
        p = sub.add_parser(kind, help=what)
        p.add_argument("source")
        bible_options(p)
    p = sub.add_parser("crossrefs", help="the cross-reference database")
    p.add_argument("source", help="the OpenBible.info cross_references.txt, or that file xz-compressed (.xz)")
    p.add_argument("--out", required=True)
    p.add_argument("--sha256", help="the SHA-256 the (uncompressed) source must have")
    p.add_argument("--min-votes", type=int, default=0, help="leave out links voted below this (default 0)")
    args = parser.parse_args(argv)

    try:
        if args.kind == "crossrefs":
            count = crossrefs.write(args.out, args.source, args.min_votes, args.sha256)
            print(f"{args.out}: {count} cross references")
            return 0
        bible = Bible(args.canon)
        meta = {}
        if args.kind == "sword":
            meta = sword.read(bible, args.source)
        elif args.kind == "osis":
            osis.read(bible, args.source)
        elif args.kind == "usfm":
            usfm.read(bible, args.source)
        else:
            tsv.read(bible, args.source)
        title = args.title or meta.get("title")
        language = args.language or meta.get("language")
        if not title:
            raise BuildError("give the version's name with --title")
        if not language:
            raise BuildError("give the version's language with --language (an English name such as English)")
        names = tsv.read_names(args.book_names) if args.book_names else None
        bible.write(args.out, title, language, args.abbr or meta.get("abbreviation"), args.revision,
                    source=f"{args.kind}: {os.path.basename(args.source)}",
                    license=args.license or meta.get("license"), names=names)
        skipped = sorted(bible.skipped_books)
        note = f" (left out: {' '.join(skipped)})" if skipped else ""
        print(f"{args.out}: {bible.verse_count()} verses{note}")
        return 0
    except BuildError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
