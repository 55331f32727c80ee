// What the Bible tab puts live and where its steps land. Plain functions over plain data, so
// the rules at chapter and book ends can be checked without a page.

/** "{name} {chapter}:{verse}"; the USFM code stands in when the version has no name for it. */
export function verseRef(name, book, chapter, num) {
  return `${name || book} ${chapter}:${num}`;
}

/**
 * The columns of verse row `row` (from bible_chapter), one per chosen version in order, each
 * with that version's language and its own reference. Empty columns are dropped when at least
 * one version has the verse, so a version that lacks it leaves no blank gap on the screen.
 */
export function verseColumns(row, { translations, versions, names, book, chapter }) {
  const columns = translations.map((id, k) => {
    const version = versions.find((v) => v.id === id);
    return {
      text: row.texts?.[k] ?? '',
      lang: version?.lang ?? '',
      ref: verseRef(names?.[id]?.[book], book, chapter, row.num),
    };
  });
  return columns.some((c) => c.text !== '') ? columns.filter((c) => c.text !== '') : columns;
}

/** The live record of verse i of the open chapter (null when there is no such verse). */
export function verseLive(verses, i, where) {
  if (!Number.isInteger(i) || i < 0 || i >= verses.length) return null;
  const columns = verseColumns(verses[i], where);
  const following = verses[i + 1];
  const primary = where.versions.find((v) => v.id === where.translations[0]);
  return {
    kind: 'verse',
    key: verses[i].id,
    index: i,
    columns,
    title: columns[0]?.ref ?? '',
    eventName: '',
    next: following ? { lines: [{ text: following.texts?.[0] ?? '', lang: primary?.lang ?? '' }] } : null,
  };
}

/** Whether the live record is a verse of the open chapter (its key is one of the rows' ids). */
export function liveIndexIn(verses, live) {
  if (live?.kind !== 'verse' || !Number.isInteger(live.index)) return -1;
  return verses[live.index]?.id === live.key ? live.index : -1;
}

/**
 * Where a step of `delta` lands: { index } inside the open chapter, or { book, chapter, end }
 * for a neighbouring chapter (end 'first' going forward, 'last' going back), or null past the
 * first or last book. The first press with nothing of this chapter live shows the selection.
 */
export function stepPlan({ verses, live, selected, books, book, chapter }, delta) {
  const at = liveIndexIn(verses, live);
  const target = at >= 0 ? at + delta : Math.max(0, selected ?? 0);
  if (target >= 0 && target < verses.length) return { index: target };
  const b = books.findIndex((x) => x.usfm === book);
  if (b < 0) return null;
  const end = delta > 0 ? 'first' : 'last';
  const next = chapter + delta;
  if (next >= 1 && next <= Math.max(1, books[b].chapters)) return { book, chapter: next, end };
  const other = books[b + delta];
  if (!other) return null;
  return { book: other.usfm, chapter: delta > 0 ? 1 : Math.max(1, other.chapters), end };
}

/** The search popup's header for `n` hits of `query` (100 is the most the search answers). */
export function searchHeader(n, query) {
  if (n === 0) return `No verse has all of “${query}”.`;
  if (n === 100) return `First 100 verses with “${query}”`;
  return `${n} ${n === 1 ? 'verse' : 'verses'} with “${query}”`;
}

/** The state text of a running download: whole percent when the size is known, else megabytes. */
export function progressText(done, total) {
  if (total > 0) return `Downloading ${Math.min(100, Math.round((done / total) * 100))}%`;
  return `Downloading ${(done / 1048576).toFixed(1)} MB`;
}

/** The version the tab opens on: the first Malayalam one, else the first, else none. */
export function initialVersion(versions) {
  return (versions.find((v) => v.lang === 'ml') ?? versions[0])?.id ?? null;
}
