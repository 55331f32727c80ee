"""What every user of a fresh build gets in data/: three Bibles (two English, the Malayalam
1910) and non-empty cross references, asked through the program's own commands the way
the console asks (candlewick --resource-dir data --data-dir <empty> call ...).

CANDLEWICK_EXE names the program and CANDLEWICK_RESOURCE the built data folder (CTest sets
both)."""
import json
import os
import shutil
import sqlite3
import subprocess
import tempfile
import unicodedata
import unittest

EXE = os.environ.get("CANDLEWICK_EXE", "")
RESOURCE = os.environ.get("CANDLEWICK_RESOURCE", "")
MALAYALAM = "mal1910"


def is_malayalam(text):
    letters = [c for c in text if unicodedata.category(c).startswith("L")]
    return bool(letters) and all("\u0d00" <= c <= "\u0d7f" for c in letters)


class ShippedData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (os.access(EXE, os.X_OK) and os.path.isdir(RESOURCE)):
            raise AssertionError(f"set CANDLEWICK_EXE ({EXE!r}) and CANDLEWICK_RESOURCE ({RESOURCE!r}) to a build")
        cls.data = tempfile.mkdtemp(prefix="cw-shipped-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.data, ignore_errors=True)

    def call(self, command, args):
        p = subprocess.run([EXE, "--resource-dir", RESOURCE, "--data-dir", self.data, "call", command,
                            json.dumps(args, ensure_ascii=False)], capture_output=True, text=True, timeout=600)
        self.assertEqual(p.returncode, 0, f"{command}: {p.stderr}")
        return json.loads(p.stdout)

    def test_three_bibles_ship_and_none_is_removable(self):
        got = {v["id"]: v for v in self.call("bible_versions", {})}
        self.assertEqual(sorted(got), ["kjv", MALAYALAM, "web"])
        self.assertEqual({i: v["lang"] for i, v in got.items()}, {"kjv": "en", MALAYALAM: "ml", "web": "en"})
        self.assertEqual([v["removable"] for v in got.values()], [False] * 3)
        self.assertIn("സത്യവേദപുസ്തകം", got[MALAYALAM]["name"])

    def test_malayalam_psalm_23_has_six_verses_with_its_own_labels(self):
        rows = self.call("bible_passage", {"translations": [MALAYALAM], "book": "PSA", "chapter": 23,
                                           "verseStart": None, "verseEnd": None})
        self.assertEqual([r["num"] for r in rows], [1, 2, 3, 4, 5, 6])
        self.assertEqual(rows[0]["texts"], ["യഹോവ എന്റെ ഇടയനാകുന്നു; എനിക്കു മുട്ടുണ്ടാകയില്ല."])
        for r in rows:
            with self.subTest(verse=r["num"]):
                self.assertTrue(is_malayalam(r["texts"][0]), r["texts"][0])
                self.assertTrue(r["refs"][0].endswith(f" 23:{r['num']}"), r["refs"][0])
                self.assertTrue(is_malayalam(r["refs"][0].split(" 23:")[0]), r["refs"][0])

    def test_malayalam_book_names(self):
        books = self.call("bible_books", {"translation": MALAYALAM})
        self.assertEqual(len(books), 66)
        for b in books:
            with self.subTest(book=b["usfm"]):
                self.assertTrue(is_malayalam(b["name"].replace(".", "")), b["name"])
        john = next(b for b in books if b["usfm"] == "JHN")
        self.assertEqual((john["name"], john["chapters"]), ("യോഹന്നാൻ", 21))

    def test_the_text_keeps_dot_reph_and_zwnj_as_they_stand(self):
        # The 1910 text's traditional spelling: 16,313 dot rephs (U+0D4E) and 648 zero-width
        # non-joiners (U+200C) in its verses, as its provenance note counts them. A
        # converter that "modernised" the script or dropped joiners would change a count.
        db = sqlite3.connect(f"file:{os.path.join(RESOURCE, MALAYALAM + '.sqlite')}?mode=ro", uri=True)
        text = "".join(t for (t,) in db.execute("SELECT versetexts FROM verses"))
        db.close()
        self.assertEqual((text.count("\u0d4e"), text.count("\u200c")), (16313, 648))
        self.assertEqual(unicodedata.normalize("NFC", text), text)

    def test_search_finds_a_malayalam_whole_word(self):
        hits = self.call("search_bible", {"translation": MALAYALAM, "query": "ഇടയനാകുന്നു"})
        labels = [h["label"] for h in hits]
        self.assertIn("സങ്കീർത്തനങ്ങൾ 23:1", labels)
        for h in hits:
            with self.subTest(label=h["label"]):
                # Found as a word (or the start of one), never inside a longer word.
                words = [w.strip(".,;:!?'\"()") for w in h["text"].split()]
                self.assertTrue(any(w.startswith("ഇടയനാകുന്നു") for w in words), h["text"])

    def test_john_3_16_has_related_verses_in_every_shipped_bible(self):
        for version in ("web", "kjv", MALAYALAM):
            with self.subTest(version=version):
                related = self.call("cross_refs", {"translation": version, "reference": "JHN.3.16"})
                self.assertGreaterEqual(len(related), 10)
                votes = [r["votes"] for r in related]
                self.assertEqual(votes, sorted(votes, reverse=True))
                self.assertTrue(all(r["text"] for r in related))
                self.assertIn("ROM.5.8", [r["reference"] for r in related])


if __name__ == "__main__":
    unittest.main()
