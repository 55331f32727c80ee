// Type-ahead for lists and grids: typing the start of a label selects the first item whose
// label starts with what was typed in the last 700 ms.

const LAPSE_MS = 700;

function fold(text) {
  return String(text ?? '')
    .normalize('NFC')
    .toLocaleLowerCase();
}

export function createTypeAhead(getLabel) {
  let typed = '';
  let last = -Infinity;
  const now = () => performance.now();

  return {
    /** True while a word is being typed: a space then belongs to the word. */
    get active() {
      return typed !== '' && now() - last <= LAPSE_MS;
    },
    /**
     * Whether `char` goes to the type-ahead: a letter or digit starts a word, anything goes
     * on while one is being typed. Other keys ("?" and the like) are left to the page's
     * shortcuts.
     */
    accepts(char) {
      return this.active || /[\p{L}\p{N}]/u.test(char);
    },
    /** Adds `char` to the typed text; returns the index of the match, or -1. */
    press(char, items, selected) {
      const t = now();
      typed = t - last > LAPSE_MS ? char : typed + char;
      last = t;
      const n = items.length;
      if (n === 0) return -1;
      const needle = fold(typed);
      // A longer prefix may stay on the current item; the same single letter again moves on.
      const start = typed.length > 1 ? Math.max(0, selected) : Math.max(0, selected + 1);
      for (let i = 0; i < n; i += 1) {
        const index = (start + i) % n;
        if (fold(getLabel(items[index])).startsWith(needle)) return index;
      }
      return -1;
    },
  };
}
