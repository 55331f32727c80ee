"""The three real Bibles of the shared test data, read from their original USFM: every
verse the published verse tables list, with the same text, and nothing else."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from bibleconv import usfm  # noqa: E402
from bibleconv.writer import Bible  # noqa: E402

SHARED = os.environ.get("CANDLEWICK_SHARED_DATA") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "shared", "data")


def table(path):
    with open(path, encoding="utf-8") as fh:
        lines = fh.read().splitlines()[1:]
    return {(c[0], int(c[1]), int(c[2])): c[3] for c in (line.split("\t") for line in lines)}


@unittest.skipUnless(os.path.isdir(os.path.join(SHARED, "bibles")), "shared test data not found")
class RealUsfm(unittest.TestCase):
    # id, verses, chapters (the counts the data's README gives)
    CASES = [("mal1910", 31098, 1189), ("tamov1957", 31102, 1189), ("engweb", 31098, 1189)]

    def test_counts_and_texts_match_the_verse_tables(self):
        for name, count, chapters in self.CASES:
            with self.subTest(name):
                folder = os.path.join(SHARED, "bibles", name)
                b = Bible()
                usfm.read(b, os.path.join(folder, "source-usfm.tar.gz"))
                got = {k: e[2] for k, e in b._index.items()}
                self.assertEqual(len(got), count)
                self.assertEqual(len({(k[0], k[1]) for k in got}), chapters)
                want = table(os.path.join(folder, "verses.tsv"))
                differing = [k for k in want if got.get(k) != want[k]]
                self.assertEqual(differing[:5], [])
                self.assertEqual(len(b._verses), 66)


if __name__ == "__main__":
    unittest.main()
