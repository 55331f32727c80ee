"""The readers: what counts as verse text in USFM, OSIS and TSV sources."""
import hashlib
import lzma
import os
import sqlite3
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from bibleconv import crossrefs, osis, tsv, usfm  # noqa: E402
from bibleconv.writer import Bible, BuildError  # noqa: E402
import make_bible  # noqa: E402


def verses(bible):
    return {f"{c}.{ch}.{v}": e[2] for (c, ch, v), e in bible._index.items()}


def from_usfm(text, canon="protestant"):
    b = Bible(canon)
    usfm.read_text(b, text, "test.usfm")
    return b


def from_osis(text):
    b = Bible()
    osis.read_text(b, text, "test.xml")
    return b


class UsfmText(unittest.TestCase):
    CASES = [
        ("footnote between two words stands for a space",
         "\\id GEN\n\\c 1\n\\p\n\\v 1 God\\f + \\fr 1:1 \\ft a note\\f*created it.",
         {"GEN.1.1": "God created it."}),
        ("footnote before punctuation leaves no space",
         "\\id GEN\n\\c 1\n\\v 1 the earth\\f + \\ft note\\f*.", {"GEN.1.1": "the earth."}),
        ("cross reference dropped",
         "\\id 1PE\n\\c 1\n\\v 24 withers\\x - \\xo 1.24 \\xt Isa 40:6\\x*;", {"1PE.1.24": "withers;"}),
        ("character markup kept without markers, nested markup too",
         "\\id JHN\n\\c 3\n\\v 16 \\wj “For God \\+add so\\+add* loved”\\wj* \\qs Selah\\qs*",
         {"JHN.3.16": "“For God so loved” Selah"}),
        ("USFM 3 word attributes dropped",
         "\\id GEN\n\\c 1\n\\v 1 \\w In|strong=\"H7225\"\\w* the \\w beginning|lemma=\"x\" strong=\"H1\"\\w*",
         {"GEN.1.1": "In the beginning"}),
        ("headings, Psalm titles, speakers and chapter labels dropped",
         "\\id PSA\n\\c 3\n\\cl Psalm 3\n\\d A Psalm by David.\n\\q1\n\\v 1 Yahweh,\n\\q2 how many!\n"
         "\\s1 A heading\n\\sp Beloved\n\\p\n\\v 2 Many say.",
         {"PSA.3.1": "Yahweh, how many!", "PSA.3.2": "Many say."}),
        ("introduction and book titles are not verses",
         "\\id MRK\n\\h Mark\n\\mt1 Mark\n\\is Introduction\n\\ip Mark wrote this.\n\\c 1\n\\p\n\\v 1 The beginning.",
         {"MRK.1.1": "The beginning."}),
        ("published verse marks and alternate numbers dropped",
         "\\id ACT\n\\c 2\n\\v 1 \\vp 1a\\vp* Pentecost \\va 2\\va* came.", {"ACT.2.1": "Pentecost came."}),
        ("an empty verse (only a footnote) is left out",
         "\\id LUK\n\\c 17\n\\v 35 One taken.\n\\v 36 \\f + \\ft Some manuscripts add …\\f*\n\\v 37 Where?",
         {"LUK.17.35": "One taken.", "LUK.17.37": "Where?"}),
        ("a verse range is stored under its first verse",
         "\\id SIR\n\\c 1\n\\v 15-16 Both verses.", {}),
        ("line breaks and runs of spaces become one space",
         "\\id GEN\n\\c 1\n\\v 1 In   the\nbeginning\t God.  ", {"GEN.1.1": "In the beginning God."}),
        ("Malayalam with dot reph and ZWNJ is kept as it is",
         "\\id JHN\n\\c 1\n\\v 1 ആദിയിൽ വചനം ഉണ്ടായിരുന്നു; സങ്കീൎത്തനം ക്‌ഷ",
         {"JHN.1.1": "ആദിയിൽ വചനം ഉണ്ടായിരുന്നു; സങ്കീൎത്തനം ക്‌ഷ"}),
        ("front matter has no Bible verses",
         "\\id FRT\n\\p\n\\v 1 not a verse", {}),
    ]

    def test_cases(self):
        for name, text, want in self.CASES:
            with self.subTest(name):
                self.assertEqual(verses(from_usfm(text)), want)

    def test_verse_range_and_deuterocanon_on_request(self):
        b = from_usfm("\\id SIR\n\\c 1\n\\v 15-16 Both verses.", canon="all")
        self.assertEqual(verses(b), {"SIR.1.15": "Both verses."})

    def test_book_names_from_header(self):
        cases = [
            ("toc2 and toc1", "\\id JHN\n\\h Jn\n\\toc1 The Gospel of John\n\\toc2 John\n\\c 1\n\\v 1 x",
             ("John", "The Gospel of John")),
            ("h when there is no toc", "\\id JHN\n\\h യോഹന്നാൻ\n\\c 1\n\\v 1 x", ("യോഹന്നാൻ", None)),
            ("main titles joined as the long name", "\\id JHN\n\\mt3 The Gospel\n\\mt1 யோவான்\n\\mt2 எழுதின\n\\c 1\n\\v 1 x",
             ("யோவான்", "யோவான் எழுதின The Gospel")),
        ]
        for name, text, want in cases:
            with self.subTest(name):
                b = from_usfm(text)
                self.assertEqual(b._names["JHN"], want)

    def test_same_book_in_two_files_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            for f in ("a.usfm", "b.usfm"):
                with open(os.path.join(d, f), "w", encoding="utf-8") as fh:
                    fh.write("\\id GEN\n\\c 1\n\\v 1 x")
            with self.assertRaisesRegex(BuildError, "GEN appears in both"):
                usfm.read(Bible(), d)

    def test_folder_without_usfm_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaisesRegex(BuildError, "no USFM files"):
                usfm.read(Bible(), d)


class OsisText(unittest.TestCase):
    HEAD = '<?xml version="1.0"?><osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"><osisText>'
    CASES = [
        ("container verses; notes, Strong's numbers and titles stripped",
         '<div type="book" osisID="Gen"><chapter osisID="Gen.1"><title>Creation</title>'
         '<verse osisID="Gen.1.1"><w lemma="strong:H7225">In</w> the beginning, '
         '<w lemma="strong:H0430">God</w><note placement="foot"><reference>1:1 </reference>Elohim</note>'
         '<w>created</w>.</verse></chapter></div>',
         {"GEN.1.1": "In the beginning, God created."}),
        ("milestone verses",
         '<chapter sID="John.3" osisID="John.3"/><verse sID="v1" osisID="John.3.16"/>For God '
         '<q who="Jesus" sID="q1"/>so loved<verse eID="v1"/><title>Heading</title>'
         '<verse sID="v2" osisID="John.3.17"/>For God sent<verse eID="v2"/><chapter eID="John.3"/>',
         {"JHN.3.16": "For God so loved", "JHN.3.17": "For God sent"}),
        ("Psalm title before the verse text and poetry lines",
         '<verse osisID="Ps.3.1"><div type="x-milestone" subType="x-preverse" sID="p1"/>'
         '<title canonical="true" type="psalm">A Psalm by David.</title><lg sID="g"/><l sID="l1"/>'
         '<div type="x-milestone" subType="x-preverse" eID="p1"/>Yahweh,<l eID="l1"/><l sID="l2"/>'
         'how many!<l eID="l2"/></verse>',
         {"PSA.3.1": "Yahweh, how many!"}),
        ("a heading region left open by the previous verse does not swallow the next",
         '<verse osisID="Job.5.27">Hear it.<div type="x-milestone" subType="x-preverse" sID="p9"/></verse>'
         '<verse osisID="Job.6.1">Then Job answered,</verse>',
         {"JOB.5.27": "Hear it.", "JOB.6.1": "Then Job answered,"}),
        ("a glossary after the last verse is not part of it",
         '<verse osisID="Rev.22.21">Amen. <chapter eID="Rev.22"/><div sID="g" type="glossary"/>'
         'Abba is a word.</verse>',
         {"REV.22.21": "Amen."}),
        ("entities and a stray end tag",
         '<verse osisID="Mark.1.1">Tom &amp; Jerry &#8220;x&#x201D;</item> fine</verse>',
         {"MRK.1.1": "Tom & Jerry “x” fine"}),
        ("KJV added words and the divine name kept",
         '<verse osisID="Ps.23.1">The <divineName>LORD</divineName> <transChange type="added">is</transChange> '
         'my shepherd</verse>',
         {"PSA.23.1": "The LORD is my shepherd"}),
        ("unknown books and verses outside any verse element are dropped",
         '<p>Preface text.</p><verse osisID="Foo.1.1">x</verse>', {}),
    ]

    def test_cases(self):
        for name, body, want in self.CASES:
            with self.subTest(name):
                self.assertEqual(verses(from_osis(self.HEAD + body + "</osisText></osis>")), want)


class TsvText(unittest.TestCase):
    def test_rows_headers_and_bad_lines(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "v.tsv")
            with open(path, "w", encoding="utf-8") as fh:
                fh.write("usfm_book\tchapter\tverse\ttext\n"
                         "JHN\t3\t16\tFor God\tso loved\n"     # a tab inside the text stays text
                         "John\t3\t17\tSent.\n"                # OSIS name
                         "XYZ\t1\t1\tunknown book\n"
                         "JHN\tthree\t1\tnot a number\n"
                         "\n")
            b = Bible()
            tsv.read(b, path)
            self.assertEqual(verses(b), {"JHN.3.16": "For God so loved", "JHN.3.17": "Sent."})


class Writer(unittest.TestCase):
    def test_file_layout(self):
        b = from_usfm("\\id JHN\n\\toc2 John\n\\c 1\n\\v 1 In the beginning\n\\c 3\n\\v 16 For God\n\\v 17 For God sent")
        usfm.read_text(b, "\\id GEN\n\\c 1\n\\v 1 First\n\\v 2 Second")
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "x.sqlite")
            b.write(out, "Test Bible", "English", revision=3)
            db = sqlite3.connect(out)
            self.assertEqual(db.execute("SELECT title, abbreviation, language, revision FROM meta").fetchall(),
                             [("Test Bible", None, "English", 3)])
            self.assertEqual(db.execute("SELECT book_id, usfm, short_name, long_name, chapters FROM books "
                                        "ORDER BY book_id").fetchall(),
                             [(1, "GEN", "Genesis", "Genesis", 1), (2, "JHN", "John", "John", 3)])
            self.assertEqual([r[0] for r in db.execute("SELECT verseid FROM verses ORDER BY canon_order")],
                             ["GEN.1.1", "GEN.1.2", "JHN.1.1", "JHN.3.16", "JHN.3.17"])
            self.assertEqual(os.listdir(d), ["x.sqlite"])  # no temporary file left behind

    def test_no_verses_is_an_error_and_writes_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaisesRegex(BuildError, "no verses"):
                Bible().write(os.path.join(d, "x.sqlite"), "T", "English")
            self.assertEqual(os.listdir(d), [])

    def test_repeated_verse_is_joined(self):
        b = from_usfm("\\id GEN\n\\c 1\n\\v 1 First part.\n\\v 1 Second part.")
        self.assertEqual(verses(b), {"GEN.1.1": "First part. Second part."})


class CrossReferences(unittest.TestCase):
    def test_rows(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "cr.txt")
            with open(src, "w", encoding="utf-8") as fh:
                fh.write("From Verse\tTo Verse\tVotes\t#www.openbible.info CC-BY 2026-02-23\n"
                         "John.3.16\tRom.5.8\t950\n"
                         "John.3.16\t1John.4.9-1John.4.10\t675\n"   # a range: its first verse
                         "John.3.16\t1John.4.9\t12\n"               # the same verse again: higher vote kept
                         "John.3.16\tPs.104.24-Ps.104.25\t-3\n"     # voted down: left out
                         "Gen.1.1\tJohn.1.1-John.2.11\t300\n"       # crosses a chapter
                         "Foo.1.1\tGen.1.1\t5\n"                    # unknown book
                         "Gen.1.1\tHeb.11.3\tmany\n")               # bad votes
            out = os.path.join(d, "crossrefs.sqlite")
            crossrefs.write(out, src)
            db = sqlite3.connect(out)
            rows = db.execute("SELECT from_reference, to_reference, votes FROM cross_references "
                              "ORDER BY from_reference, votes DESC").fetchall()
            self.assertEqual(rows, [("GEN.1.1", "JHN.1.1", 300), ("JHN.3.16", "ROM.5.8", 950),
                                    ("JHN.3.16", "1JN.4.9", 675)])
            self.assertIn("OpenBible.info", db.execute("SELECT attribution FROM meta").fetchone()[0])

    SAMPLE = ("From Verse\tTo Verse\tVotes\t#www.openbible.info CC-BY 2026-02-23\n"
              "John.3.16\tRom.5.8\t950\n"
              "Gen.1.1\tJohn.1.1\t300\n").encode()

    def test_an_xz_source_reads_as_the_plain_one_and_its_checksum_is_checked(self):
        with tempfile.TemporaryDirectory() as d:
            plain, packed = os.path.join(d, "cr.txt"), os.path.join(d, "cr.txt.xz")
            with open(plain, "wb") as fh:
                fh.write(self.SAMPLE)
            with lzma.open(packed, "wb") as fh:
                fh.write(self.SAMPLE)
            digest = hashlib.sha256(self.SAMPLE).hexdigest()
            got = []
            for src in (plain, packed):
                out = os.path.join(d, os.path.basename(src) + ".sqlite")
                self.assertEqual(crossrefs.write(out, src, sha256=digest.upper()), 2)
                got.append(sqlite3.connect(out).execute(
                    "SELECT from_reference, to_reference, votes FROM cross_references ORDER BY 1").fetchall())
            self.assertEqual(got[0], [("GEN.1.1", "JHN.1.1", 300), ("JHN.3.16", "ROM.5.8", 950)])
            self.assertEqual(got[1], got[0])

    def test_no_usable_source_fails_and_writes_nothing(self):
        # A build must never ship an empty table in place of the cross references.
        with tempfile.TemporaryDirectory() as d:
            def file(name, data):
                path = os.path.join(d, name)
                with open(path, "wb") as fh:
                    fh.write(data)
                return path
            header_only = file("header.txt", self.SAMPLE.split(b"\n")[0] + b"\n")
            all_bad = file("bad.txt", b"Foo.1.1\tGen.1.1\t5\nGen.1.1\tHeb.11.3\tmany\n")
            not_xz = file("broken.txt.xz", b"this is not xz")
            good = file("good.txt", self.SAMPLE)
            cases = [
                ("no source", None, None, "no cross-reference source"),
                ("missing file", os.path.join(d, "absent.txt"), None, "cannot read"),
                ("only the header", header_only, None, "no usable cross references"),
                ("no readable row", all_bad, None, "no usable cross references"),
                ("broken xz", not_xz, None, "not a readable xz file"),
                ("another file than expected", good, "0" * 64, "not the expected cross-reference file"),
            ]
            for name, src, digest, message in cases:
                with self.subTest(name):
                    out = os.path.join(d, "crossrefs.sqlite")
                    with self.assertRaises(BuildError) as caught:
                        crossrefs.write(out, src, sha256=digest)
                    self.assertIn(message, str(caught.exception))
                    self.assertFalse(os.path.exists(out))
                    self.assertEqual([f for f in os.listdir(d) if f.endswith(".tmp")], [])

    def test_the_command_line_fails_without_a_usable_source(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "crossrefs.sqlite")
            self.assertEqual(make_bible.main(["crossrefs", os.path.join(d, "absent.txt"), "--out", out]), 1)
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
