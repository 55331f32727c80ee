// Language choosers: a dropdown of the usual languages (plus those already in use and those
// picked before), and the "Other language" picker for any other code.
import { h, listen } from '../core/dom.js';
import { createSelect } from './select.js';
import { createListbox } from './listbox.js';
import { openModal } from './modal.js';
import { COMMON_LANGS, languageName } from './form.js';
import { getJson, setJson } from '../core/prefs.js';

export const MORE_LANGS = [
  'gu', 'pa', 'mr', 'ur', 'or', 'as', 'ne', 'si', 'sa', 'ar', 'he', 'fa', 'es', 'fr', 'de', 'it',
  'pt', 'ru', 'uk', 'pl', 'nl', 'sv', 'da', 'fi', 'el', 'tr', 'zh', 'ja', 'ko', 'th', 'vi', 'id',
  'ms', 'tl', 'sw', 'am', 'af', 'zu', 'yo', 'ha',
];

const OTHER = '__other';

function savedLanguages() {
  const list = getJson('customLangs', []);
  return Array.isArray(list) ? list.filter((c) => typeof c === 'string' && c !== '') : [];
}

/** Remembers a code picked through the picker, so later dropdowns offer it too. */
export function saveLanguage(code) {
  if (!code) return;
  const list = savedLanguages();
  if (!list.includes(code)) list.push(code);
  setJson('customLangs', list);
}

function unique(codes) {
  const seen = new Set();
  return codes.filter((c) => {
    if (!c || seen.has(c)) return false;
    seen.add(c);
    return true;
  });
}

export function createLanguageSelect({ label, value, existing = [], onChange = null }) {
  let codes = unique([...COMMON_LANGS, ...existing, ...savedLanguages(), value]);
  let current = value ?? '';
  const select = createSelect({
    label,
    onChange: (v) => {
      if (v !== OTHER) {
        current = v;
        onChange?.(v);
        return;
      }
      // The dropdown goes straight back to the current code; the picker decides.
      select.setValue(current);
      openLanguagePicker({
        onPick: (code) => {
          saveLanguage(code);
          if (!codes.includes(code)) {
            codes = [...codes, code];
            select.setOptions(options());
          }
          current = code;
          select.setValue(code);
          onChange?.(code);
        },
        onCancel: () => {},
      });
    },
  });
  const options = () => [
    ...codes.map((code) => ({ value: code, label: languageName(code) })),
    { value: OTHER, label: 'Other language' },
  ];
  select.setOptions(options());
  select.setValue(current);
  return {
    el: select.el,
    setValue(code) {
      current = code ?? '';
      if (current && !codes.includes(current)) {
        codes = [...codes, current];
        select.setOptions(options());
      }
      select.setValue(current);
    },
    get value() {
      return current;
    },
    dispose: () => select.dispose(),
  };
}

/** The rows the picker shows for a search text (exported for tests). */
export function filterLanguages(catalogue, text) {
  const q = String(text ?? '').trim().toLowerCase();
  if (!q) return catalogue;
  const rows = catalogue.filter((e) => e.name.toLowerCase().includes(q) || e.code.startsWith(q));
  if (/^[a-z]{2,3}$/.test(q) && !rows.some((e) => e.code === q)) rows.push({ code: q, name: `Use code "${q}"` });
  return rows;
}

export function languageCatalogue() {
  return unique([...MORE_LANGS, ...COMMON_LANGS])
    .map((code) => ({ code, name: languageName(code) }))
    .sort((a, b) => a.name.localeCompare(b.name, 'en'));
}

/** Opens the picker; returns the function that closes it (as Cancel would). */
export function openLanguagePicker({ onPick = null, onCancel = null } = {}) {
  const catalogue = languageCatalogue();
  let picked = false;
  let close = () => {};
  let list = null;
  let search = null;

  function take() {
    const entry = list?.selectedItem;
    if (!entry) return;
    picked = true;
    close();
    onPick?.(entry.code);
  }

  function refresh() {
    const rows = filterLanguages(catalogue, search.value);
    list.setItems(rows);
    if (rows.length) list.select(0, { notify: false });
  }

  close = openModal({
    title: 'Other language',
    onEnter: take,
    onClose: () => {
      if (!picked) onCancel?.();
    },
    build(body, disposables) {
      search = h('input', {
        type: 'text',
        class: 'input lang-search',
        id: 'lang-search',
        autocomplete: 'off',
        spellcheck: 'false',
        placeholder: 'Type a language name or code, e.g. Gujarati or gu',
        'aria-label': 'Language name or code',
      });
      list = disposables.add(
        createListbox({
          label: 'Languages',
          getLabel: (e) => e.name,
          onActivate: take,
          renderRow(row, e) {
            row.append(h('span', { class: 'grow' }, e.name), h('span', { class: 'dim' }, e.code));
          },
        }),
      );
      list.el.classList.add('lang-list');
      disposables.add(listen(search, 'input', refresh));
      disposables.add(
        listen(search, 'keydown', (e) => {
          if (e.key === 'ArrowDown') {
            e.preventDefault();
            list.focus();
          }
        }),
      );
      body.append(search, list.el);
      refresh();
    },
    actions: [
      { label: 'Cancel', onClick: (c) => c() },
      { label: 'Use language', primary: true, onClick: () => take() },
    ],
  });
  return close;
}
