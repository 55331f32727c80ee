#!/usr/bin/env python3
"""Writes a minimal seed song library (one song) for tests that run the program before
the real seed library has been built: make-seed.py PATH"""
import sqlite3
import sys

path = sys.argv[1]
db = sqlite3.connect(path)
db.executescript(
    """
    CREATE TABLE IF NOT EXISTS songs (
      id INTEGER PRIMARY KEY, title TEXT NOT NULL, lang TEXT NOT NULL, body TEXT NOT NULL,
      author TEXT, video_url TEXT, notes TEXT, key TEXT, updated_at TEXT);
    CREATE TABLE IF NOT EXISTS book_numbers (song_id INTEGER, book TEXT, number INTEGER);
    INSERT INTO songs (title, lang, body) VALUES ('Amazing Grace', 'en', 'Amazing grace, how sweet the sound');
    """
)
db.commit()
db.close()
