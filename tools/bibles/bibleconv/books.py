"""The book table: USFM code, OSIS name and English names, in canonical order.

The USFM code is the book's identity everywhere in the program. The OSIS names are the
ones used by OSIS files, SWORD exports and the OpenBible.info cross references. English
names are used when a source carries no names of its own (SWORD modules, OSIS files, a
TSV without a books file)."""

# (usfm, osis, short English name, long English name). The long names are the ones people
# also say aloud ("First Samuel", "Song of Songs"), so typed references find them.
PROTESTANT = [
    ("GEN", "Gen", "Genesis", "Genesis"),
    ("EXO", "Exod", "Exodus", "Exodus"),
    ("LEV", "Lev", "Leviticus", "Leviticus"),
    ("NUM", "Num", "Numbers", "Numbers"),
    ("DEU", "Deut", "Deuteronomy", "Deuteronomy"),
    ("JOS", "Josh", "Joshua", "Joshua"),
    ("JDG", "Judg", "Judges", "Judges"),
    ("RUT", "Ruth", "Ruth", "Ruth"),
    ("1SA", "1Sam", "1 Samuel", "First Samuel"),
    ("2SA", "2Sam", "2 Samuel", "Second Samuel"),
    ("1KI", "1Kgs", "1 Kings", "First Kings"),
    ("2KI", "2Kgs", "2 Kings", "Second Kings"),
    ("1CH", "1Chr", "1 Chronicles", "First Chronicles"),
    ("2CH", "2Chr", "2 Chronicles", "Second Chronicles"),
    ("EZR", "Ezra", "Ezra", "Ezra"),
    ("NEH", "Neh", "Nehemiah", "Nehemiah"),
    ("EST", "Esth", "Esther", "Esther"),
    ("JOB", "Job", "Job", "Job"),
    ("PSA", "Ps", "Psalms", "Psalms"),
    ("PRO", "Prov", "Proverbs", "Proverbs"),
    ("ECC", "Eccl", "Ecclesiastes", "Ecclesiastes"),
    ("SNG", "Song", "Song of Solomon", "Song of Songs"),
    ("ISA", "Isa", "Isaiah", "Isaiah"),
    ("JER", "Jer", "Jeremiah", "Jeremiah"),
    ("LAM", "Lam", "Lamentations", "Lamentations"),
    ("EZK", "Ezek", "Ezekiel", "Ezekiel"),
    ("DAN", "Dan", "Daniel", "Daniel"),
    ("HOS", "Hos", "Hosea", "Hosea"),
    ("JOL", "Joel", "Joel", "Joel"),
    ("AMO", "Amos", "Amos", "Amos"),
    ("OBA", "Obad", "Obadiah", "Obadiah"),
    ("JON", "Jonah", "Jonah", "Jonah"),
    ("MIC", "Mic", "Micah", "Micah"),
    ("NAM", "Nah", "Nahum", "Nahum"),
    ("HAB", "Hab", "Habakkuk", "Habakkuk"),
    ("ZEP", "Zeph", "Zephaniah", "Zephaniah"),
    ("HAG", "Hag", "Haggai", "Haggai"),
    ("ZEC", "Zech", "Zechariah", "Zechariah"),
    ("MAL", "Mal", "Malachi", "Malachi"),
    ("MAT", "Matt", "Matthew", "Matthew"),
    ("MRK", "Mark", "Mark", "Mark"),
    ("LUK", "Luke", "Luke", "Luke"),
    ("JHN", "John", "John", "John"),
    ("ACT", "Acts", "Acts", "Acts of the Apostles"),
    ("ROM", "Rom", "Romans", "Romans"),
    ("1CO", "1Cor", "1 Corinthians", "First Corinthians"),
    ("2CO", "2Cor", "2 Corinthians", "Second Corinthians"),
    ("GAL", "Gal", "Galatians", "Galatians"),
    ("EPH", "Eph", "Ephesians", "Ephesians"),
    ("PHP", "Phil", "Philippians", "Philippians"),
    ("COL", "Col", "Colossians", "Colossians"),
    ("1TH", "1Thess", "1 Thessalonians", "First Thessalonians"),
    ("2TH", "2Thess", "2 Thessalonians", "Second Thessalonians"),
    ("1TI", "1Tim", "1 Timothy", "First Timothy"),
    ("2TI", "2Tim", "2 Timothy", "Second Timothy"),
    ("TIT", "Titus", "Titus", "Titus"),
    ("PHM", "Phlm", "Philemon", "Philemon"),
    ("HEB", "Heb", "Hebrews", "Hebrews"),
    ("JAS", "Jas", "James", "James"),
    ("1PE", "1Pet", "1 Peter", "First Peter"),
    ("2PE", "2Pet", "2 Peter", "Second Peter"),
    ("1JN", "1John", "1 John", "First John"),
    ("2JN", "2John", "2 John", "Second John"),
    ("3JN", "3John", "3 John", "Third John"),
    ("JUD", "Jude", "Jude", "Jude"),
    ("REV", "Rev", "Revelation", "Revelation to John"),
]

# Deuterocanonical books, kept only on request (--canon all). They sit between the Old
# and the New Testament, where Bibles that carry them print them.
DEUTEROCANON = [
    ("TOB", "Tob", "Tobit", "Tobit"),
    ("JDT", "Jdt", "Judith", "Judith"),
    ("ESG", "EsthGr", "Esther (Greek)", "Esther (Greek)"),
    ("WIS", "Wis", "Wisdom", "Wisdom of Solomon"),
    ("SIR", "Sir", "Sirach", "Sirach"),
    ("BAR", "Bar", "Baruch", "Baruch"),
    ("LJE", "EpJer", "Letter of Jeremiah", "Letter of Jeremiah"),
    ("S3Y", "PrAzar", "Song of the Three", "Song of the Three Young Men"),
    ("SUS", "Sus", "Susanna", "Susanna"),
    ("BEL", "Bel", "Bel and the Dragon", "Bel and the Dragon"),
    ("DAG", "DanGr", "Daniel (Greek)", "Daniel (Greek)"),
    ("1MA", "1Macc", "1 Maccabees", "First Maccabees"),
    ("2MA", "2Macc", "2 Maccabees", "Second Maccabees"),
    ("3MA", "3Macc", "3 Maccabees", "Third Maccabees"),
    ("4MA", "4Macc", "4 Maccabees", "Fourth Maccabees"),
    ("1ES", "1Esd", "1 Esdras", "First Esdras"),
    ("2ES", "2Esd", "2 Esdras", "Second Esdras"),
    ("MAN", "PrMan", "Prayer of Manasseh", "Prayer of Manasseh"),
    ("PS2", "AddPs", "Psalm 151", "Psalm 151"),
]

CANONICAL = PROTESTANT[:39] + DEUTEROCANON + PROTESTANT[39:]

# Position of every known book in reading order.
ORDER = {row[0]: i for i, row in enumerate(CANONICAL)}
PROTESTANT_CODES = frozenset(row[0] for row in PROTESTANT)
ENGLISH = {row[0]: (row[2], row[3]) for row in CANONICAL}
OSIS_TO_USFM = {row[1]: row[0] for row in CANONICAL}
OSIS_TO_USFM.update({"AddEsth": "ESG", "AddDan": "DAG"})
_LOWER_OSIS = {k.lower(): v for k, v in OSIS_TO_USFM.items()}


def usfm_of(name):
    """USFM code of a book written as a USFM code or an OSIS name (any letter case), or None."""
    upper = name.strip().upper()
    if upper in ORDER:
        return upper
    return _LOWER_OSIS.get(name.strip().lower())


def wanted(code, canon):
    """Whether a book belongs in a Bible built with the given canon ('protestant' or 'all')."""
    if code not in ORDER:
        return False
    return canon == "all" or code in PROTESTANT_CODES


# The English names the program maps to language codes; a SWORD module names its
# language by code instead.
LANGUAGE_NAMES = {
    "en": "English", "ml": "Malayalam", "ta": "Tamil", "te": "Telugu",
    "kn": "Kannada", "hi": "Hindi", "bn": "Bengali",
}
