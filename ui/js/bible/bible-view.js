// The Bible tab's browsing view: books, chapters and verses of up to three versions side by
// side, related verses, going live and stepping across chapter and book ends. Every request
// carries a token, so an answer that arrives after a newer request is dropped and a fast
// series of clicks never leaves an older chapter on screen.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { buildColumn } from '../live/columns.js';
import { liveIndexIn, stepPlan, verseLive } from './bible-live.js';


function renderVerseRow(row, verse, where, mode) {
  row.classList.add('verse-row');
  const cols = where.translations.map((id, k) => {
    const lang = where.versions.find((v) => v.id === id)?.lang || null;
    const built = buildColumn({ text: verse.texts?.[k] ?? '', lang: lang ?? '', ref: '' }, mode);
    return h(
      'div',
      { class: 'verse-col', lang },
      built.lines.map((l) => h('div', { class: l.tl ? 'line tl' : 'line', lang: l.tl ? 'en' : lang }, l.text)),
    );
  });
  row.dataset.cols = String(where.translations.length);
  row.append(h('span', { class: 'verse-num' }, String(verse.num)), h('div', { class: 'verse-cols' }, cols));
}

/**
 * createBibleView({ store, setLive, versions, initial, frame }): `versions()` answers the
 * installed versions; `frame` holds the tab's panes the view fills.
 */
export function createBibleView({ store, setLive, versions, initial, frame }) {
  const bag = createDisposables();
  let translations = initial ? [initial] : [];
  const names = {}; // version id → (USFM code → display name)
  const bookLists = {}; // version id → bible_books answer
  let book = null;
  let chapter = 0;
  let verses = [];
  let ready = false;
  let activated = false;
  let chapterToken = 0;
  let xrefToken = 0;
  let liveMark = -1;
  let xrefsOpen = false;

  const primary = () => translations[0] ?? null;
  const primaryLang = () => versions().find((v) => v.id === primary())?.lang || null;
  const books = () => bookLists[primary()] ?? [];
  const where = () => ({ translations, versions: versions(), names, book, chapter });
  const mode = () => store.get().display?.translit ?? 'off';

  const bookList = createListbox({
    label: 'Books',
    rowHeight: 28,
    getLabel: (b) => b.name,
    renderRow: (row, b) => row.append(h('span', { lang: primaryLang() }, b.name)),
    onSelect: (b) => openChapter(b.usfm, 1),
    onActivate: () => chapterList.focus(),
  });
  const chapterList = createListbox({
    label: 'Chapters',
    rowHeight: 28,
    renderRow: (row, n) => row.append(String(n)),
    onSelect: (n) => openChapter(book, n),
    onActivate: () => verseList.focus(),
  });
  const verseList = createListbox({
    label: 'Verses',
    pageKeys: false,
    renderRow: (row, verse) => renderVerseRow(row, verse, where(), mode()),
    onSelect: (verse) => loadCrossRefs(verse),
    onPick: (_, i) => {
      if (store.get().autoLive) goLive(i);
    },
    onActivate: (_, i) => goLive(i),
  });
  const xrefList = createListbox({
    label: 'Cross references',
    renderRow: (row, x) => {
      row.classList.add('xref-row');
      row.append(
        h('div', { class: 'xref-label', lang: primaryLang() }, `${x.label}  ${x.votes}`),
        h('div', { class: 'xref-text dim', lang: primaryLang() }, x.text),
      );
    },
    onActivate: (x) => openVerse(x.book, x.chapter, x.verse),
  });
  for (const list of [bookList, chapterList, verseList, xrefList]) bag.add(() => list.dispose());
  bookList.el.classList.add('book-list');
  chapterList.el.classList.add('chapter-list');
  verseList.el.classList.add('verse-list');
  xrefList.el.classList.add('xref-list');

  const { title, xrefsToggle: toggle, xrefsBody } = frame;
  frame.booksBody.append(bookList.el);
  frame.chaptersBody.append(chapterList.el);
  frame.versesBody.append(verseList.el);
  xrefsBody.append(xrefList.el);
  xrefsBody.hidden = true;
  toggle.hidden = true;
  toggle.setAttribute('aria-expanded', 'false');
  bag.add(
    listen(toggle, 'click', () => {
      xrefsOpen = !xrefsOpen;
      toggle.setAttribute('aria-expanded', xrefsOpen ? 'true' : 'false');
      xrefsBody.hidden = !xrefsOpen;
    }),
  );

  async function loadBooks(ids) {
    await Promise.all(
      ids
        .filter((id) => !bookLists[id])
        .map(async (id) => {
          const list = await invoke('bible_books', { translation: id });
          bookLists[id] = Array.isArray(list) ? list : [];
          names[id] = Object.fromEntries(bookLists[id].map((b) => [b.usfm, b.name]));
        }),
    );
  }

  function showBooks() {
    bookList.setItems(books());
  }

  async function openChapter(usfm, ch, { verse = null, focus = false } = {}) {
    const token = ++chapterToken;
    const rows = await invoke('bible_chapter', { translations, book: usfm, chapter: ch });
    if (token !== chapterToken) return false;
    const list = books();
    const b = list.findIndex((x) => x.usfm === usfm);
    const count = Math.max(1, list[b]?.chapters ?? 1);
    if (usfm !== book || chapterList.length !== count) {
      chapterList.setItems(Array.from({ length: count }, (_, i) => i + 1));
    }
    book = usfm;
    chapter = ch;
    if (b >= 0) bookList.select(b, { notify: false });
    chapterList.select(ch - 1, { notify: false });
    title.textContent = `${names[primary()]?.[usfm] || usfm} ${ch}`;
    if (primaryLang()) title.setAttribute('lang', primaryLang());
    else title.removeAttribute('lang');
    verses = Array.isArray(rows) ? rows : [];
    liveMark = -1;
    verseList.setItems(verses);
    if (verses.length) {
      const at = verse == null ? 0 : verses.findIndex((v) => v.num === verse);
      verseList.select(Math.max(0, at), { notify: false });
      loadCrossRefs(verses[Math.max(0, at)]);
    } else {
      showCrossRefs([]);
    }
    markLive();
    if (focus) verseList.focus();
    return true;
  }

  function showCrossRefs(list) {
    xrefList.setItems(list);
    toggle.hidden = list.length === 0;
    toggle.textContent = `Related verses (${list.length})`;
  }

  async function loadCrossRefs(verse) {
    const token = ++xrefToken;
    if (!verse || !primary()) return showCrossRefs([]);
    const list = await invoke('cross_refs', { translation: primary(), reference: verse.id });
    if (token === xrefToken) showCrossRefs(Array.isArray(list) ? list : []);
  }

  function markLive() {
    const at = liveIndexIn(verses, store.get().live);
    if (at === liveMark) return;
    if (liveMark >= 0) verseList.markRow(liveMark, 'is-live', false);
    if (at >= 0) verseList.markRow(at, 'is-live', true);
    liveMark = at;
  }

  function goLive(i) {
    const live = verseLive(verses, i, where());
    if (!live) return false;
    if (verseList.selectedIndex !== i) {
      verseList.select(i, { notify: false });
      loadCrossRefs(verses[i]);
    }
    setLive(live);
    return true;
  }

  async function openFirstBook() {
    await loadBooks(translations);
    showBooks();
    const first = books()[0];
    if (!first) return;
    ready = true;
    await openChapter(first.usfm, 1);
  }

  function clearAll() {
    for (const list of [bookList, chapterList, verseList]) list.setItems([]);
    showCrossRefs([]);
    verses = [];
    book = null;
    chapter = 0;
    ready = false;
    title.textContent = '';
  }

  async function activate() {
    // Shown once is enough: a first Bible installed later while the tab is open (from the
    // no-Bible notice) opens its first book through setTranslations.
    if (!activated) {
      activated = true;
      if (primary()) await openFirstBook();
    }
    verseList.focus();
  }

  async function openVerse(usfm, ch, num) {
    if (!ready) await openFirstBook();
    return openChapter(usfm, ch, { verse: num, focus: true });
  }

  async function goTo(text) {
    // The primary's names first, then the other chosen versions', then any installed one's, so
    // "John 3:16" still works while only a Malayalam version is chosen (book codes are shared).
    let ref = null;
    const readers = [...new Set([...translations, ...versions().map((v) => v.id)])];
    for (const translation of readers) {
      ref = await invoke('parse_reference', { translation, input: text });
      if (ref) break;
    }
    if (!ref) return false;
    await openVerse(ref.book, ref.chapter, ref.verse ?? null);
    return true;
  }

  async function step(delta) {
    if (!ready || !book) return false;
    const plan = stepPlan({ verses, live: store.get().live, selected: verseList.selectedIndex, books: books(), book, chapter }, delta);
    if (!plan) return false;
    if (plan.index != null) return goLive(plan.index);
    if (!(await openChapter(plan.book, plan.chapter))) return false;
    return goLive(plan.end === 'first' ? 0 : verses.length - 1);
  }

  async function setTranslations(list) {
    const next = Array.from(list ?? []);
    if (next.length === translations.length && next.every((id, i) => id === translations[i])) return;
    translations = next;
    if (next.length === 0) return clearAll();
    if (!ready) {
      if (activated) await openFirstBook();
      return;
    }
    await loadBooks(next);
    showBooks();
    const keep = verseList.selectedItem?.num ?? null;
    const stillThere = books().some((b) => b.usfm === book);
    book = stillThere ? book : null;
    chapterList.setItems([]);
    if (stillThere) await openChapter(book, chapter, { verse: keep });
    else if (books()[0]) await openChapter(books()[0].usfm, 1);
  }

  function redraw() {
    const at = verseList.selectedIndex;
    verseList.setItems(verses);
    if (at >= 0) verseList.select(at, { notify: false });
    liveMark = -1;
    markLive();
  }
  bag.add(listen(window, 'language-fonts', redraw));

  return {
    el: verseList.el,
    activate,
    setTranslations,
    openVerse,
    goTo,
    step,
    markLive,
    redraw,
    focus: () => verseList.focus(),
    current: () => ({
      translations: [...translations],
      book,
      chapter,
      verse: verseList.selectedItem?.num ?? null,
      bookName: book ? names[primary()]?.[book] || book : '',
    }),
    get ready() {
      return ready && book !== null;
    },
    get translations() {
      return [...translations];
    },
    dispose: () => bag.dispose(),
  };
}
