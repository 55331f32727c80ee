// The song editor: a dialog that writes a new song or changes one, as cards (one per slide)
// or as the whole song text. Nothing is stored until Save succeeds; a failed save keeps the
// dialog open with the program's message, so nothing typed is lost.
//
//   openSongEditor({ song = null, defaultLang = '', onSaved, onDelete = null })
//     → Promise of the dialog's close function
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { openModal } from '../components/modal.js';
import { createTabs } from '../components/tabs.js';
import { createSelect } from '../components/select.js';
import { createLanguageSelect } from '../components/language-select.js';
import { errorLine, field, input } from '../components/form.js';
import { createCardView } from './song-card-view.js';
import {
  STANZA_KINDS,
  cardFromSlide,
  cardsFromSlides,
  emptyCard,
  hasLyrics,
  insertSplit,
  splitNote,
  stanzasFromCards,
  verseNumbers,
  createUnsavedGuard,
} from './song-cards.js';

const TEXT_HINT =
  'Start a slide with #Verse 1, #Chorus or #Bridge @b to label it (@x sets the hotkey). Chords go inline like [C]word. Lines starting with ~ are a transliteration. Separate slides with a blank line.';
const ASK_TEXT = 'Unsaved changes. Press Escape again to discard them.';

let editorCount = 0; // ids of the fields of each editor opened in this page

export async function openSongEditor({ song = null, defaultLang = '', onSaved = null, onDelete = null } = {}) {
  let languages = [];
  try {
    const list = await invoke('song_languages');
    languages = Array.isArray(list) ? list : [];
  } catch {
    // Without the list the dropdown still offers the usual languages.
  }
  const n = ++editorCount;
  const bag = createDisposables();
  const guard = createUnsavedGuard();
  let lang = song?.lang || defaultLang || languages[0] || 'ml';
  let cards = song ? cardsFromSlides(song.slides) : [emptyCard()];
  let mode = 'cards';
  let views = [];
  let closeDialog = () => {};
  let deleted = false;
  let saving = false;

  const title = input(`song-title-${n}`, song?.title ?? '', 'Song title');
  const author = input(`song-author-${n}`, song?.author ?? '');
  const key = input(`song-key-${n}`, song?.original_key ?? song?.key ?? '', 'e.g. G');
  // Shown on the screens as the song's copyright line (a theme's Copyright layer).
  const ccli = input(`song-ccli-${n}`, song?.ccli ?? '', 'e.g. 22025');
  ccli.inputMode = 'numeric';
  ccli.maxLength = 32;
  const copyright = input(`song-copyright-${n}`, song?.copyright ?? '', 'e.g. © 1990 Music Publishing');
  copyright.maxLength = 1000;
  const language = createLanguageSelect({
    label: 'Language',
    value: lang,
    existing: languages,
    onChange(code) {
      lang = code;
      title.setAttribute('lang', code);
      textBox.setAttribute('lang', code);
      for (const v of views) v.setLang(code);
      edited();
    },
  });
  language.el.id = `song-lang-${n}`;
  title.setAttribute('lang', lang);

  const error = errorLine();
  const note = h('div', { class: 'editor-note', role: 'status' });
  const cardList = h('div', { class: 'song-cards' });
  const textBox = h('textarea', {
    class: 'textarea song-text',
    'aria-label': 'Song text',
    spellcheck: 'false',
    lang,
    hidden: true,
  });
  const textHint = h('p', { class: 'song-text-hint', hidden: true }, TEXT_HINT);

  function edited() {
    guard.edit();
    if (error.textContent === ASK_TEXT) error.textContent = '';
  }

  // ---- cards -------------------------------------------------------------------------

  function renderCards(focus = null) {
    for (const v of views) v.dispose();
    const numbers = verseNumbers(cards);
    views = cards.map((card, i) =>
      createCardView({
        card,
        index: i,
        count: cards.length,
        verseNumber: numbers[i],
        lang: () => lang,
        onEdit: edited,
        onKind(kind) {
          cards[i] = { ...card, kind };
          edited();
          renderCards({ index: i, name: kind === 'custom' });
        },
        onMove(d) {
          const j = i + d;
          if (j < 0 || j >= cards.length) return;
          [cards[i], cards[j]] = [cards[j], cards[i]];
          edited();
          renderCards({ index: j });
        },
        onDuplicate() {
          cards.splice(i + 1, 0, { ...card, key: '' });
          edited();
          renderCards({ index: i + 1 });
        },
        onRemove() {
          cards.splice(i, 1);
          if (cards.length === 0) cards.push(emptyCard());
          edited();
          renderCards({ index: Math.min(i, cards.length - 1) });
        },
        onSplitPaste: (text) => splitPaste(i, text),
      }),
    );
    cardList.replaceChildren(...views.map((v) => v.el), addBar);
    if (focus) {
      const v = views[focus.index];
      if (focus.name) v?.focusName();
      else v?.focusLyrics();
    }
  }

  async function splitPaste(index, text) {
    let slides;
    try {
      slides = await invoke('preview_slides', { body: text });
    } catch (e) {
      error.textContent = String(e);
      return;
    }
    if (!Array.isArray(slides) || slides.length === 0) return;
    cards = insertSplit(cards, index, slides.map((s) => cardFromSlide(s, { missingLabel: 'verse' })));
    edited();
    renderCards({ index });
    note.textContent = splitNote(slides.length);
  }

  function addCard(kind) {
    cards.push(emptyCard(kind));
    edited();
    renderCards({ index: cards.length - 1, name: kind === 'custom' });
  }

  const more = createSelect({
    label: 'Add another kind of slide',
    placeholder: 'More',
    onChange(v) {
      more.setValue('');
      addCard(v);
    },
  });
  more.setOptions(
    STANZA_KINDS.filter((k) => !['verse', 'chorus', 'bridge'].includes(k.value)).map((k) => ({
      value: k.value,
      label: k.value === 'none' ? 'Unlabelled slide' : k.label,
    })),
  );
  const addButton = (label, kind) => {
    const b = h('button', { type: 'button', class: 'btn small' }, label);
    bag.add(listen(b, 'click', () => addCard(kind)));
    return b;
  };
  const addBar = h(
    'div',
    { class: 'add-bar' },
    h('span', {}, 'Add slide:'),
    addButton('Verse', 'verse'),
    addButton('Chorus', 'chorus'),
    addButton('Bridge', 'bridge'),
    more.el,
  );

  // ---- slides ⇄ text -----------------------------------------------------------------

  async function switchMode(next) {
    if (next === mode) return;
    error.textContent = '';
    try {
      if (next === 'text') {
        textBox.value = await invoke('compose_body', { stanzas: stanzasFromCards(cards) });
      } else {
        const slides = await invoke('preview_slides', { body: textBox.value });
        cards = cardsFromSlides(slides);
      }
    } catch (e) {
      error.textContent = String(e);
      tabs.select(mode, { notify: false });
      return;
    }
    mode = next;
    const text = mode === 'text';
    textBox.hidden = !text;
    textHint.hidden = !text;
    cardList.hidden = text;
    if (text) {
      for (const v of views) v.dispose();
      views = [];
      textBox.focus();
    } else {
      renderCards({ index: 0 });
    }
  }

  const tabs = createTabs({
    label: 'Lyrics',
    tabs: [
      { id: 'cards', label: 'Slides' },
      { id: 'text', label: 'Text' },
    ],
    onChange: (id) => switchMode(id),
  });
  tabs.el.querySelector('[data-id="text"]')?.setAttribute('title', 'Edit the whole song as plain text');
  bag.add(listen(textBox, 'input', edited));
  for (const box of [title, author, key, ccli, copyright]) bag.add(listen(box, 'input', edited));

  // ---- save, close, delete ------------------------------------------------------------

  async function save() {
    if (saving) return;
    error.textContent = '';
    if (!title.value.trim()) {
      error.textContent = 'Give the song a title.';
      title.focus();
      return;
    }
    const lyricsGiven = mode === 'text' ? textBox.value.trim() !== '' : hasLyrics(cards);
    if (!lyricsGiven) {
      error.textContent = 'Add some lyrics.';
      if (mode === 'text') textBox.focus();
      else views[0]?.focusLyrics();
      return;
    }
    const payload = { title: title.value, lang, author: author.value, key: key.value, ccli: ccli.value, copyright: copyright.value };
    if (mode === 'text') payload.body = textBox.value;
    else payload.stanzas = stanzasFromCards(cards);
    saving = true;
    try {
      const id = song ? (await invoke('update_song', { id: song.id, song: payload }), song.id) : await invoke('create_song', { song: payload });
      closeDialog();
      onSaved?.(id);
    } catch (e) {
      error.textContent = String(e);
    } finally {
      saving = false;
    }
  }

  function canClose() {
    if (deleted || guard.attempt() === 'close') return true;
    error.textContent = ASK_TEXT;
    return false;
  }

  const actions = [];
  if (song && onDelete) {
    actions.push({
      label: 'Delete',
      danger: true,
      left: true,
      onClick: () =>
        onDelete(song, () => {
          deleted = true;
          closeDialog();
        }),
    });
  }
  actions.push({ label: 'Cancel', onClick: (close) => close() }, { label: 'Save', primary: true, onClick: () => save() });

  closeDialog = openModal({
    title: song ? 'Edit song' : 'New song',
    wide: true,
    canClose,
    actions,
    // The error line stays in view however far the cards are scrolled: a volunteer who
    // presses Escape on a long song must see that a second Escape discards the edit.
    status: error,
    onClose: () => {
      for (const v of views) v.dispose();
      bag.dispose();
    },
    build(body) {
      body.classList.add('song-editor');
      body.append(
        h(
          'div',
          { class: 'song-fields' },
          field('Title', title.id, title),
          field('Language', language.el.id, language.el),
          field('Author', author.id, author),
          field('Musical key', key.id, key),
          field('CCLI number', ccli.id, ccli),
          field('Copyright', copyright.id, copyright),
        ),
        h('div', { class: 'lyrics-head' }, h('span', { class: 'lyrics-title' }, 'Lyrics'), tabs.el),
        note,
        cardList,
        textHint,
        textBox,
      );
      renderCards();
      // Cmd/Ctrl+Enter saves from anywhere in the dialog.
      bag.add(
        listen(body.closest('.modal') ?? body, 'keydown', (e) => {
          if (e.key === 'Enter' && (e.metaKey || e.ctrlKey) && !e.isComposing) {
            e.preventDefault();
            save();
          }
        }),
      );
      title.focus();
    },
  });
  return closeDialog;
}
