// The Bible tab put together: its panes, the version picker, the browsing view, the word
// search behind the shared search box, the no-Bible notice and "Add to event". The console
// calls into it from its tab switch, shortcuts and store subscriber.
import { createDisposables, h, listen, timeout } from '../core/dom.js';
import { shortcutTip } from '../core/shortcuts.js';
import { invoke } from '../core/api.js';
import { createBibleView } from './bible-view.js';
import { createBibleSearch } from './bible-search.js';
import { createNoBibleNotice, createVersionSelect, installedVersions, refreshVersions } from './bible-library.js';
import { initialVersion } from './bible-live.js';

// The tab's panes: books (with the search slot and the version picker), chapters, verses
// with their cross references, and the slot the console puts the Live pane in. The ids are
// the ones the style sheet and the console's splitters know.
function buildFrame() {
  const body = (id, extra = {}) => h('div', { class: 'pane-body', id, ...extra });
  const f = {
    searchSlot: h('div', { class: 'search-slot', id: 'bible-search-slot' }),
    versionsSlot: h('div', { id: 'versions-select' }),
    booksBody: body('books-body'),
    chaptersBody: body('chapters-body'),
    title: h('h2', { class: 'pane-title', id: 'verses-title' }),
    addButton: h(
      'button',
      { type: 'button', class: 'btn small', id: 'btn-add-verse-event', title: shortcutTip('Add this verse or chapter to an event', 'event.add'), disabled: true },
      'Add to event',
    ),
    added: h('span', { class: 'added-note', id: 'verse-added', role: 'status' }),
    versesBody: body('verses-body'),
    xrefsToggle: h('button', {
      type: 'button',
      class: 'btn small xrefs-toggle',
      id: 'xrefs-toggle',
      'aria-controls': 'xrefs-body',
      'aria-expanded': 'false',
      hidden: true,
    }),
    xrefsBody: h('div', { class: 'pane-body xrefs-body', id: 'xrefs-body', hidden: true }),
    liveSlot: h('div', { class: 'live-slot', id: 'bible-live-slot' }),
  };
  f.booksPane = h(
    'div',
    { class: 'pane pane-books', id: 'pane-books' },
    h('div', { class: 'pane-head search-slot-bible' }, f.searchSlot, f.versionsSlot),
    f.booksBody,
  );
  f.panes = h(
    'div',
    { class: 'bible-panes', id: 'bible-panes' },
    f.booksPane,
    h('div', { class: 'pane pane-chapters' }, h('div', { class: 'pane-head' }, h('h2', { class: 'pane-title' }, 'Ch.')), f.chaptersBody),
    h('div', { class: 'splitter', id: 'split-b1', 'aria-label': 'Resize the book list' }),
    h(
      'div',
      { class: 'pane pane-verses' },
      h('div', { class: 'pane-head' }, f.title, f.addButton, f.added),
      f.versesBody,
      f.xrefsToggle,
      f.xrefsBody,
    ),
    h('div', { class: 'splitter', id: 'split-b2', 'aria-label': 'Resize the verse list' }),
    f.liveSlot,
  );
  return f;
}

/**
 * createBibleTab({ root, store, searchBox, setLive, chooseEvent }): builds the tab into `root`
 * (its section). The installed versions are the store's `bibleVersions`; `chooseEvent` is the
 * console's event chooser for "Add to event".
 */
export function createBibleTab({ root, store, searchBox, setLive, chooseEvent }) {
  const bag = createDisposables();
  const frame = buildFrame();
  root.append(frame.panes);
  const versions = () => installedVersions(store);
  const first = initialVersion(versions());
  const view = bag.add(createBibleView({ store, setLive, versions, initial: first, frame }));
  const picker = bag.add(createVersionSelect({ store, onChange: (ids) => view.setTranslations(ids) }));
  picker.setValue(first ? [first] : []);
  frame.versionsSlot.append(picker.el);

  const search = bag.add(
    createBibleSearch({
      input: searchBox,
      getTranslation: () => view.translations[0] ?? null,
      onPick: (hit) => view.openVerse(hit.book, hit.chapter, hit.verse),
    }),
  );

  // ---- no Bible installed ---------------------------------------------------------------
  let notice = null;
  function showNotice() {
    const none = versions().length === 0;
    frame.panes.classList.toggle('no-bible', none);
    if (none && !notice) {
      notice = createNoBibleNotice(store);
      root.append(notice);
    } else if (!none && notice) {
      notice.remove();
      notice = null;
    }
  }
  showNotice();

  // A version installed or removed: keep the chosen ones that are still there.
  function versionsChanged() {
    const have = new Set(versions().map((v) => v.id));
    let ids = picker.value.filter((id) => have.has(id));
    const fallback = initialVersion(versions());
    if (ids.length === 0) ids = fallback ? [fallback] : [];
    picker.setValue(ids);
    showNotice();
    view.setTranslations(ids);
    addButton.disabled = versions().length === 0;
  }

  // ---- the search box while this tab is shown --------------------------------------------
  async function enter() {
    const text = searchBox.value.trim();
    if (!text) return;
    const found = (await view.goTo(text)) || (await search.run(text));
    // Typing on while the search ran starts over: the mark belongs to the old text.
    if (found || searchBox.value.trim() !== text) return;
    searchBox.classList.add('invalid');
    searchBox.setAttribute('aria-invalid', 'true');
  }
  function onInput() {
    searchBox.classList.remove('invalid');
    searchBox.removeAttribute('aria-invalid');
  }
  /** Keys in the search box while this tab is shown; true when handled. */
  function onSearchKey(e) {
    if (e.key === 'Enter') {
      e.preventDefault();
      search.close();
      enter();
      return true;
    }
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      if (search.isOpen) search.focusResults();
      else view.focus();
      return true;
    }
    return false;
  }

  // ---- add to event ------------------------------------------------------------------------
  const { added, addButton } = frame;
  let hideNote = () => {};
  function addToEvent() {
    const at = view.current();
    if (!at.book) return false;
    let whole = at.verse == null;
    chooseEvent({
      title: 'Add Bible passage to event',
      extra: (body) => {
        const choice = (value, text, checked) =>
          h('label', { class: 'radio' }, h('input', { type: 'radio', name: 'passage', value, checked }), ` ${text}`);
        const fieldset = h(
          'fieldset',
          { class: 'passage-choice' },
          h('legend', null, 'Passage'),
          at.verse != null ? choice('verse', `${at.bookName} ${at.chapter}:${at.verse}`, true) : null,
          choice('chapter', `${at.bookName} ${at.chapter} (whole chapter)`, at.verse == null),
        );
        // The listener sits on the fieldset and goes with the dialog.
        fieldset.addEventListener('change', (e) => (whole = e.target.value === 'chapter'));
        body.append(fieldset);
      },
      onChoose: async (event) => {
        const verse = whole ? null : at.verse;
        await invoke('add_event_item', {
          eventId: event.id,
          item: { kind: 'bible', translations: at.translations, book: at.book, chapter: at.chapter, verse_start: verse, verse_end: verse },
        });
        hideNote();
        added.textContent = `Added to ${event.name}`;
        hideNote = bag.add(timeout(() => (added.textContent = ''), 4000));
      },
    });
    return true;
  }
  bag.add(listen(addButton, 'click', () => addToEvent()));
  bag.add(listen(searchBox, 'input', onInput));
  addButton.disabled = versions().length === 0;

  return {
    searchSlot: frame.searchSlot,
    // Short enough to show whole in the narrow books pane.
    searchLabels: { placeholder: 'John 3:16, or words to find', label: 'Go to Bible reference' },
    liveSlot: frame.liveSlot,
    redraw: () => view.redraw(),
    /** Opens the live verse's chapter at that verse (a verse's key is BOOK.chapter.verse). */
    async showLive(live) {
      const [book, chapter, verse] = String(live?.key ?? '').split('.');
      if (live?.kind !== 'verse' || !book || !Number(chapter)) return false;
      await view.openVerse(book, Number(chapter), Number(verse) || null);
      return true;
    },
    view,
    search,
    activate: () => view.activate(),
    /** Steps the live verse; false (key not used) until a chapter is open. */
    step(d) {
      if (!view.ready) return false;
      view.step(d);
      return true;
    },
    addToEvent,
    onSearchKey,
    /** Escape in this tab: clears the box first, then goes to the verses. */
    escape() {
      if (searchBox.value !== '') {
        searchBox.value = '';
        onInput();
        search.close();
        return true;
      }
      if (view.el.contains(document.activeElement)) return false;
      view.focus();
      return true;
    },
    refresh: () => refreshVersions(store),
    changed(state, keys) {
      // Showing a tab (by a shortcut, without a press outside the results) takes the search
      // results down: left open they would wait over another tab and take its next Escape.
      if (keys.includes('tab')) search.close();
      if (keys.includes('bibleVersions')) versionsChanged();
      if (keys.includes('live')) view.markLive();
    },
    dispose() {
      bag.dispose();
      frame.panes.remove();
      notice?.remove();
    },
  };
}
