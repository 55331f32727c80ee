// One card of the song editor: slide type, hotkey, lyrics, chord button and the
// transliteration panel. The card object is the editor's; this view edits it in place and
// tells the editor what happened.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createSelect } from '../components/select.js';
import { autoTransliterate, canTransliterate } from '../live/columns.js';
import { openChordPicker } from './chord-picker.js';
import { STANZA_KINDS, defaultHotkey, isSongPaste, normaliseNewlines, tagOfKind } from './song-cards.js';

const MIN_ROWS = 3;
const MAX_ROWS = 14;

export function lyricRows(text) {
  const lines = String(text ?? '').split('\n').length;
  return Math.min(MAX_ROWS, Math.max(MIN_ROWS, lines + 1));
}

/** The automatic transliteration of a card's lyrics, as the preview shows it. */
export async function previewTransliteration(lyrics, lang) {
  if (!canTransliterate(lang)) return null;
  const body = normaliseNewlines(lyrics)
    .split('\n')
    .filter((l) => l.trim() !== '')
    .join('\n');
  if (!body) return '';
  const slides = await invoke('preview_slides', { body });
  return slides
    .map((s) => s.text)
    .join('\n')
    .split('\n')
    .filter((l) => l.trim() !== '')
    .map((l) => autoTransliterate(l, lang))
    .join('\n');
}

/**
 * createCardView({ card, index, count, verseNumber, lang, onEdit, onKind, onMove,
 *                  onDuplicate, onRemove, onSplitPaste })
 *   → { el, focusLyrics(), focusName(), refreshTranslit(), dispose() }
 */
export function createCardView(o) {
  const { card, index, count, verseNumber } = o;
  const bag = createDisposables();

  const kind = createSelect({ label: 'Slide type', onChange: (v) => o.onKind(v) });
  kind.setOptions(STANZA_KINDS.map((k) => ({ value: k.value, label: k.label })));
  kind.setValue(card.kind);

  const name =
    card.kind === 'custom'
      ? h('input', { class: 'input card-name', type: 'text', placeholder: 'Name, e.g. Interlude', 'aria-label': 'Slide name', value: card.name, spellcheck: 'false', autocomplete: 'off' })
      : null;
  const hotkey = h('input', {
    class: 'input card-key',
    type: 'text',
    maxlength: 1,
    'aria-label': 'Key',
    title: 'Hotkey: press this key to show this slide',
    placeholder: defaultHotkey(card, verseNumber),
    value: card.key,
    spellcheck: 'false',
    autocomplete: 'off',
  });

  const button = (label, title, fn, disabled = false) => {
    const b = h('button', { type: 'button', class: 'btn small', title, disabled }, label);
    bag.add(listen(b, 'click', fn));
    return b;
  };
  const lyrics = h('textarea', {
    class: 'textarea card-lyrics',
    'aria-label': `Lyrics of slide ${index + 1}`,
    placeholder: 'Type or paste the lyrics. Pasting a whole song splits it into slides.',
    spellcheck: 'false',
    rows: lyricRows(card.lyrics),
    value: card.lyrics,
  });
  lyrics.setAttribute('lang', o.lang());

  // Transliteration panel
  const preview = h('div', { class: 'tl-preview' });
  const own = h('textarea', {
    class: 'textarea tl-own',
    'aria-label': 'Own transliteration',
    placeholder: 'Leave empty to use the automatic transliteration, or type your own.',
    spellcheck: 'false',
    rows: 3,
    value: card.translit,
  });
  const copy = button('Edit this', 'Copy the automatic transliteration into the box so you can correct it', () => {
    own.value = preview.dataset.text ?? '';
    card.translit = own.value;
    own.rows = lyricRows(own.value);
    o.onEdit();
    own.focus();
  });
  const panel = h(
    'div',
    { class: 'tl-panel', hidden: !card.translit },
    h('div', { class: 'tl-head' }, h('span', {}, 'Automatic (used when the box below is empty)'), copy),
    preview,
    own,
  );
  let previewRound = 0;
  async function refreshTranslit() {
    if (panel.hidden) return;
    const round = ++previewRound;
    const lang = o.lang();
    let text;
    try {
      text = await previewTransliteration(card.lyrics, lang);
    } catch (error) {
      text = undefined;
      preview.textContent = String(error);
    }
    if (round !== previewRound || text === undefined) return;
    copy.disabled = text === null;
    preview.dataset.text = text ?? '';
    if (text === null) preview.textContent = "Automatic transliteration isn't available for this language. Type the Latin spelling below.";
    else preview.textContent = text || 'Type the lyrics above to see the automatic transliteration.';
    preview.classList.toggle('dim', !text);
  }
  const tlToggle = button('Transliteration', 'Show or hide the Latin spelling of this slide', () => {
    panel.hidden = !panel.hidden;
    tlToggle.setAttribute('aria-expanded', String(!panel.hidden));
    refreshTranslit();
  });
  tlToggle.setAttribute('aria-expanded', String(!panel.hidden));

  const chord = button('Add chord', 'Insert a chord at the cursor', () =>
    openChordPicker({
      anchor: chord,
      box: lyrics,
      onInsert: () => {
        card.lyrics = lyrics.value;
        lyrics.rows = lyricRows(card.lyrics);
        o.onEdit();
      },
    }),
  );

  const el = h(
    'div',
    { class: 'song-card', style: { '--card-tag': `var(--tag-${tagOfKind(card.kind)})` }, dataset: { index } },
    h(
      'div',
      { class: 'card-head' },
      kind.el,
      verseNumber != null ? h('span', { class: 'card-number', 'aria-label': `Verse ${verseNumber}` }, String(verseNumber)) : null,
      name,
      h('label', { class: 'card-key-label' }, 'Key', hotkey),
      h(
        'div',
        { class: 'card-tools' },
        button('Up', 'Move this slide up', () => o.onMove(-1), index === 0),
        button('Down', 'Move this slide down', () => o.onMove(1), index === count - 1),
        button('Duplicate', 'Add a copy of this slide after it', () => o.onDuplicate()),
        button('Remove', 'Remove this slide', () => o.onRemove()),
      ),
    ),
    lyrics,
    h('div', { class: 'card-foot' }, chord, tlToggle),
    panel,
  );

  let lyricsChanged = false;
  bag.add(
    listen(lyrics, 'input', () => {
      card.lyrics = lyrics.value;
      lyrics.rows = lyricRows(card.lyrics);
      lyricsChanged = true;
      o.onEdit();
    }),
  );
  bag.add(
    listen(lyrics, 'blur', () => {
      if (!lyricsChanged) return;
      lyricsChanged = false;
      refreshTranslit();
    }),
  );
  bag.add(
    listen(lyrics, 'paste', (e) => {
      const text = e.clipboardData?.getData('text/plain') ?? '';
      if (!isSongPaste(text)) return;
      e.preventDefault();
      o.onSplitPaste(normaliseNewlines(text));
    }),
  );
  bag.add(
    listen(own, 'input', () => {
      card.translit = own.value;
      own.rows = lyricRows(own.value);
      o.onEdit();
    }),
  );
  bag.add(
    listen(hotkey, 'input', () => {
      card.key = hotkey.value;
      o.onEdit();
    }),
  );
  if (name) {
    bag.add(
      listen(name, 'input', () => {
        card.name = name.value;
        o.onEdit();
      }),
    );
  }
  refreshTranslit();

  return {
    el,
    focusLyrics() {
      lyrics.focus();
      lyrics.scrollIntoView?.({ block: 'nearest' });
    },
    focusName() {
      (name ?? lyrics).focus();
      (name ?? lyrics).scrollIntoView?.({ block: 'nearest' });
    },
    setLang(lang) {
      lyrics.setAttribute('lang', lang);
      refreshTranslit();
    },
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
