// Importing a Bible from a file the church already has: the file dialog, the form that asks
// for its name, abbreviation and language (prefilled with what the file says), and the call
// that reads and installs it in the program, off this page's thread, with progress events.
import { h, listen, createDisposables } from '../core/dom.js';
import { invoke, listen as listenEvent, openFileDialog } from '../core/api.js';
import { COMMON_LANGS, errorLine, field, input, languageName } from '../components/form.js';
import { createSelect } from '../components/select.js';

// No filter by extension: a USFM Bible comes as .zip, .tar.gz, .usfm or .sfm and an XML
// Bible under many names; the program tells the kind from the file itself.
export async function pickBibleFile() {
  const paths = await openFileDialog({ title: 'Choose a Bible file (USFM archive or file, OSIS or Zefania XML)' });
  return paths[0] ?? null;
}

export function readingText({ index, total, name }) {
  return total > 1 ? `Reading ${index} of ${total}: ${name}…` : `Reading ${name}…`;
}

// The program's answer when the abbreviation names a version that is already installed.
export const isAbbreviationTaken = (error) => /already used by an installed Bible/.test(String(error));

/**
 * Imports the Bible at `path`; `onProgress({ index, total, name })` hears each file as the
 * program reads it. Resolves to the new version's id.
 */
export async function importBibleFile({ path, name, abbr, lang }, { onProgress = () => {} } = {}) {
  const stop = listenEvent('bible:import-progress', (p) => {
    if (p && Number.isInteger(p.index) && Number.isInteger(p.total)) onProgress(p);
  });
  try {
    return await invoke('import_bible', { path, name, abbr, lang });
  } finally {
    stop();
  }
}

/**
 * The import form for one chosen file. `about` is what the file says ({ name, abbr, lang },
 * each possibly null). Import runs the import and calls `onDone(id, name)`; a taken
 * abbreviation marks that field and asks for another one. `onCancel()` when given up.
 */
export function createBibleImportForm({ path, about = {}, onDone, onCancel }) {
  const bag = createDisposables();
  const nameBox = input('bible-import-name', about?.name ?? '');
  const abbrBox = input('bible-import-abbr', about?.abbr ?? '');
  const langs = [...COMMON_LANGS];
  if (about?.lang && !langs.includes(about.lang)) langs.push(about.lang);
  const language = createSelect({ label: 'Language', placeholder: 'Choose a language' });
  language.setOptions(langs.map((code) => ({ value: code, label: languageName(code) })));
  language.setValue(about?.lang ?? '');
  bag.add(language);
  const langBox = language.el;
  langBox.id = 'bible-import-lang';
  const progress = h('p', { class: 'dialog-note', role: 'status', id: 'bible-import-progress' });
  const error = errorLine();
  const importButton = h('button', { type: 'button', class: 'btn primary' }, 'Import');
  const cancelButton = h('button', { type: 'button', class: 'btn' }, 'Cancel');
  const file = String(path).split(/[\\/]/).filter(Boolean).pop() ?? String(path);
  const el = h(
    'section',
    { class: 'bible-import', 'aria-label': 'Import a Bible' },
    h('p', null, `Importing ${file}`),
    field('Name', 'bible-import-name', nameBox),
    field('Abbreviation', 'bible-import-abbr', abbrBox),
    field('Language', 'bible-import-lang', langBox),
    h('div', { class: 'dialog-row' }, importButton, cancelButton),
    progress,
    error,
  );
  let busy = false;

  function invalid(box, message) {
    for (const b of [nameBox, abbrBox, langBox]) b.removeAttribute('aria-invalid');
    error.textContent = message;
    if (box) {
      box.setAttribute('aria-invalid', 'true');
      box.focus();
    }
  }

  function setBusy(on) {
    busy = on;
    for (const b of [nameBox, abbrBox, langBox, importButton, cancelButton]) b.disabled = on;
  }

  async function submit() {
    if (busy) return;
    const args = { path, name: nameBox.value.trim(), abbr: abbrBox.value.trim(), lang: language.value };
    if (!args.name) return invalid(nameBox, 'Give the Bible a name.');
    if (!args.abbr) return invalid(abbrBox, 'Give the Bible an abbreviation.');
    if (!args.lang) return invalid(langBox, "Choose the Bible's language.");
    invalid(null, '');
    setBusy(true);
    progress.textContent = 'Starting';
    try {
      const id = await importBibleFile(args, { onProgress: (p) => (progress.textContent = readingText(p)) });
      progress.textContent = '';
      onDone?.(id, args.name);
    } catch (e) {
      progress.textContent = '';
      setBusy(false);
      if (isAbbreviationTaken(e)) invalid(abbrBox, String(e));
      else invalid(null, String(e));
    }
  }

  bag.add(listen(importButton, 'click', submit));
  bag.add(listen(cancelButton, 'click', () => onCancel?.()));
  bag.add(
    listen(el, 'keydown', (e) => {
      if (e.key === 'Enter' && e.target instanceof HTMLInputElement && !e.isComposing) {
        e.preventDefault();
        e.stopPropagation(); // the dialog around the form must not take Enter as its own
        submit();
      }
    }),
  );

  return {
    el,
    focus: () => (about?.name ? abbrBox : nameBox).focus(),
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
