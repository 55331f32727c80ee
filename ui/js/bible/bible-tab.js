// The Bible tab put together: the shared version list and its picker, the browsing view, the
// word search behind the shared search box, the no-Bible notice and "Add to event". The
// console calls into it from its tab switch, shortcuts and store subscriber.
import { createDisposables, h, listen, timeout } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createBibleView } from './bible-view.js';
import { createBibleSearch } from './bible-search.js';
import { createNoBibleNotice, createVersionSelect, refreshVersions } from './bible-library.js';
import { initialVersion } from './bible-live.js';
import { openEventChooser } from '../events/event-dialogs.js';

const byId = (id) => document.getElementById(id);

/** createBibleTab({ store, searchBox, setLive, versions }): `versions` is the shared version list. */
export function createBibleTab({ store, searchBox, setLive, versions }) {
  const bag = createDisposables();
  const first = initialVersion(versions);
  const view = bag.add(createBibleView({ store, setLive, versions, initial: first }));
  const picker = bag.add(createVersionSelect({ versions, live: true, onChange: (ids) => view.setTranslations(ids) }));
  picker.setValue(first ? [first] : []);
  byId('versions-select').append(picker.el);

  const search = bag.add(
    createBibleSearch({
      input: searchBox,
      getTranslation: () => view.translations[0] ?? null,
      onPick: (hit) => view.openVerse(hit.book, hit.chapter, hit.verse),
    }),
  );

  // ---- no Bible installed ---------------------------------------------------------------
  const panes = byId('bible-panes');
  let notice = null;
  function showNotice() {
    const none = versions.length === 0;
    panes.classList.toggle('no-bible', none);
    if (none && !notice) {
      notice = createNoBibleNotice(versions);
      byId('view-bible').append(notice);
    } else if (!none && notice) {
      notice.remove();
      notice = null;
    }
  }
  showNotice();

  bag.add(
    listen(window, 'bible-versions', () => {
      const have = new Set(versions.map((v) => v.id));
      let ids = picker.value.filter((id) => have.has(id));
      if (ids.length === 0) ids = initialVersion(versions) ? [initialVersion(versions)] : [];
      picker.setValue(ids);
      showNotice();
      view.setTranslations(ids);
    }),
  );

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
  const added = byId('verse-added');
  const addButton = byId('btn-add-verse-event');
  let hideNote = () => {};
  function addToEvent() {
    const at = view.current();
    if (!at.book) return false;
    let whole = at.verse == null;
    openEventChooser({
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
  addButton.disabled = versions.length === 0;
  bag.add(listen(window, 'bible-versions', () => (addButton.disabled = versions.length === 0)));

  return {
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
    refresh: () => refreshVersions(versions),
    changed(state, keys) {
      if (keys.includes('live')) view.markLive();
    },
    dispose: () => bag.dispose(),
  };
}
