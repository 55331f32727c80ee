"""The three real Bibles of the shared test data, read from their original USFM: every
verse the published verse tables list, with the same text, and nothing else."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from bibleconv import usfm  # noqa: E402
from bibleconv.writer import Bible  # noqa: E402

# The shared test data folder: CANDLEWICK_SHARED_DATA, by default ../shared/data beside
# the source tree.
SOURCE_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
SHARED = os.path.abspath(os.path.join(SOURCE_TREE, os.environ.get("CANDLEWICK_SHARED_DATA") or
                                      os.path.join("..", "shared", "data")))


def table(path):
    with open(path, encoding="utf-8") as fh:
        lines = fh.read().splitlines()[1:]
    return {(c[0], int(c[1]), int(c[2])): c[3] for c in (line.split("\t") for line in lines)}


class RealUsfm(unittest.TestCase):
    # id, verses, chapters (the counts the data's README gives)
    CASES = [("mal1910", 31098, 1189), ("tamov1957", 31102, 1189), ("engweb", 31098, 1189)]

    @classmethod
    def setUpClass(cls):
        # Without the data a developer's run skips, saying where it looked; a CI run fails,
        # so a CI machine that lost the data cannot pass by testing nothing.
        missing = [os.path.join("bibles", name, f) for name, _, _ in cls.CASES
                   for f in ("source-usfm.tar.gz", "verses.tsv") if not os.path.isfile(os.path.join(SHARED, "bibles", name, f))]
        if missing:
            why = f"the shared test data folder {SHARED} is missing {missing[0]} (set CANDLEWICK_SHARED_DATA)"
            if os.environ.get("CI") == "true":
                raise AssertionError(why)
            raise unittest.SkipTest(why)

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
