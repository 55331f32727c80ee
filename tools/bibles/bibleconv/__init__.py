"""Converters that turn Bibles from the formats churches have (SWORD modules, OSIS XML,
USFM, a plain TSV) into the program's Bible file format, plus the cross-reference
database. Standard library only: this runs at build time on any machine with Python 3."""
