// The key control of a song: "−", a label that tells the key in force, "+". Changes are
// kept per song (module transpose) and the caller reloads the song to show them.
import { h, createDisposables, listen } from '../core/dom.js';
import { getTranspose, setTranspose } from './transpose.js';

const MINUS = '\u2212';

function shiftText(n) {
  return n > 0 ? `+${n}` : `${MINUS}${Math.abs(n)}`;
}

/** Label text and tooltip of the middle button for a stored change n and a song from get_song. */
export function keyLabel(n, song) {
  const original = song?.original_key || null;
  const key = song?.key || null;
  if (!n) {
    return { text: original ? `Key ${original}` : 'Original key', title: 'The original key' };
  }
  const title = `${shiftText(n)} from the original. Click to go back.`;
  if (original && key) return { text: `${original} \u2192 ${key}`, title };
  return { text: `${shiftText(n)} semitones`, title };
}

export function createTransposeControl({ onChange }) {
  const bag = createDisposables();
  const down = h('button', { type: 'button', class: 'btn small', title: 'Down one semitone', 'aria-label': 'Down one semitone' }, MINUS);
  const label = h('button', { type: 'button', class: 'btn small key-label' });
  const up = h('button', { type: 'button', class: 'btn small', title: 'Up one semitone', 'aria-label': 'Up one semitone' }, '+');
  const el = h('div', { class: 'transpose-control', role: 'group', 'aria-label': 'Key', hidden: true }, down, label, up);
  let song = null;

  function paint() {
    if (!song) return;
    const { text, title } = keyLabel(getTranspose(song.id), song);
    label.textContent = text;
    label.title = title;
  }

  function change(next) {
    if (!song) return;
    const before = getTranspose(song.id);
    const after = setTranspose(song.id, next(before));
    paint();
    if (after !== before) onChange?.(song.id);
  }

  bag.add(listen(down, 'click', () => change((n) => n - 1)));
  bag.add(listen(up, 'click', () => change((n) => n + 1)));
  bag.add(listen(label, 'click', () => change(() => 0)));

  return {
    el,
    show(next, hasChords = true) {
      song = next ?? null;
      el.hidden = !song || !hasChords;
      paint();
    },
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
