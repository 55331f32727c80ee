import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { invoke, openFileDialog } from '../../../ui/js/core/api.js';
import { bridge } from '../fake-api.js';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';
import { createStore } from '../../../ui/js/core/store.js';
import { createBibleImportForm, readingText } from '../../../ui/js/bible/bible-import.js';
import { openBibleDownloads } from '../../../ui/js/bible/bible-library.js';
import { languageName } from '../../../ui/js/components/form.js';
import { watchLeaks } from '../leaks.js';

const { fire, listening } = bridge; // program events the test sends, and who hears them
const TAKEN = 'The abbreviation TBM is already used by an installed Bible; choose another one.';
const ABOUT = { name: 'Test Bible', abbr: 'TBM', lang: 'en' };

const box = (id) => document.getElementById(id);
const buttonNamed = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent === text && !b.hidden);

describe('the Bible import form', () => {
  let form;
  let onDone;
  let finish;
  beforeEach(() => {
    bridge.reset();
    invoke.mockReset();
    invoke.mockImplementation((cmd) => (cmd === 'import_bible' ? new Promise((resolve, reject) => (finish = { resolve, reject })) : Promise.reject(`unexpected ${cmd}`)));
    onDone = vi.fn();
  });
  afterEach(() => {
    form?.dispose();
    form = null;
    document.body.replaceChildren();
  });
  const open = (about) => {
    form = createBibleImportForm({ path: '/bibles/test.osis.xml', about, onDone, onCancel: () => {} });
    document.body.append(form.el);
  };

  it.each([
    ['everything the file says', ABOUT, ['Test Bible', 'TBM', 'en']],
    ['only a language seen in its script', { name: null, abbr: null, lang: 'ml' }, ['', '', 'ml']],
    ['a language outside the usual list', { name: 'Biblia', abbr: null, lang: 'es' }, ['Biblia', '', 'es']],
    ['nothing', {}, ['', '', '']],
  ])('is prefilled with %s', (_, about, expected) => {
    open(about);
    expect([box('bible-import-name').value, box('bible-import-abbr').value, box('bible-import-lang').dataset.value]).toEqual(expected);
  });

  it('imports with the typed values, shows each file read and hands over the new id', async () => {
    open(ABOUT);
    box('bible-import-name').value = '  My Bible ';
    buttonNamed('Import').click();
    expect(invoke).toHaveBeenCalledWith('import_bible', { path: '/bibles/test.osis.xml', name: 'My Bible', abbr: 'TBM', lang: 'en' });
    expect(buttonNamed('Import').disabled).toBe(true);
    fire('bible:import-progress', { index: 3, total: 66, name: 'GEN.usfm' });
    expect(box('bible-import-progress').textContent).toBe('Reading 3 of 66: GEN.usfm…');
    finish.resolve('tbm');
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledWith('tbm', 'My Bible'));
    expect(listening('bible:import-progress')).toBe(0);
  });

  it.each([
    ['a name', 'bible-import-name', { name: '' }, 'Give the Bible a name.'],
    ['an abbreviation', 'bible-import-abbr', { abbr: '   ' }, 'Give the Bible an abbreviation.'],
    ['a language', 'bible-import-lang', { lang: '' }, "Choose the Bible's language."],
  ])('asks for %s before importing', (_, id, about, message) => {
    open({ ...ABOUT, ...about });
    buttonNamed('Import').click();
    expect(invoke).not.toHaveBeenCalled();
    expect(box(id).getAttribute('aria-invalid')).toBe('true');
    expect(document.activeElement).toBe(box(id));
    expect(document.querySelector('[role="alert"]').textContent).toBe(message);
  });

  it.each([
    ['a taken abbreviation asks for another one', TAKEN, 'true'],
    ['any other failure is shown as it is', 'No verses of any Bible book were found in it.', null],
  ])('%s', async (_, error, abbrInvalid) => {
    open(ABOUT);
    buttonNamed('Import').click();
    finish.reject(error);
    await vi.waitFor(() => expect(document.querySelector('[role="alert"]').textContent).toBe(error));
    expect(box('bible-import-abbr').getAttribute('aria-invalid')).toBe(abbrInvalid);
    expect(buttonNamed('Import').disabled).toBe(false);
    expect(onDone).not.toHaveBeenCalled();
  });

  it('offers the languages in a drawn dropdown and imports with the one picked', () => {
    open({ ...ABOUT, lang: null });
    expect(form.el.querySelector('select')).toBeNull();
    const language = box('bible-import-lang');
    expect(language.textContent).toBe('Choose a language');
    language.click();
    const rows = [...document.querySelectorAll('.select-popup .row')];
    const ml = rows.find((r) => r.textContent === languageName('ml'));
    expect(ml).toBeDefined();
    ml.click();
    expect(language.textContent).toBe(languageName('ml'));
    buttonNamed('Import').click();
    expect(invoke).toHaveBeenCalledWith('import_bible', { path: '/bibles/test.osis.xml', name: 'Test Bible', abbr: 'TBM', lang: 'ml' });
  });

  it('leaves nothing behind when disposed', () => {
    const leaks = watchLeaks();
    open(ABOUT);
    form.dispose();
    form = null;
    leaks.assertNone();
  });

  it('reads one file without counting', () => {
    expect(readingText({ index: 1, total: 1, name: 'bible.xml' })).toBe('Reading bible.xml…');
  });
});

describe('"Import from a file…" in the Bibles dialog', () => {
  const WEB = { id: 'web', name: 'World English Bible', abbr: 'WEB', lang: 'en', removable: false, revision: 1 };
  const TBM = { id: 'tbm', name: 'Test Bible', abbr: 'TBM', lang: 'en', removable: true, revision: 1 };
  let close;
  let installed;
  beforeEach(() => {
    initShortcuts();
    bridge.reset();
    installed = [WEB];
    invoke.mockReset();
    openFileDialog.mockReset();
    invoke.mockImplementation(async (cmd, args) => {
      if (cmd === 'remote_bibles') return [];
      if (cmd === 'inspect_bible_file') return args.path === '/b/test.xml' ? ABOUT : Promise.reject('The file is not a Bible this program reads (USFM, OSIS or Zefania).');
      if (cmd === 'import_bible') {
        if (installed.some((v) => v.abbr.toLowerCase() === args.abbr.toLowerCase())) throw TAKEN.replace('TBM', args.abbr);
        installed = [...installed, { ...TBM, name: args.name, abbr: args.abbr, id: args.abbr.toLowerCase() }];
        return args.abbr.toLowerCase();
      }
      if (cmd === 'bible_versions') return installed;
      throw `unexpected ${cmd}`;
    });
  });
  afterEach(() => {
    close?.();
    close = null;
    document.body.replaceChildren();
  });
  const rows = () => [...document.querySelectorAll('.bible-downloads [role="option"]')].map((r) => r.textContent);

  it('chooses a file, fills the form from it, and lists the new version once imported', async () => {
    const store = createStore({ bibleVersions: [WEB] });
    close = openBibleDownloads(store);
    openFileDialog.mockResolvedValue(['/b/test.xml']);
    buttonNamed('Import from a file…').click();
    await vi.waitFor(() => expect(box('bible-import-name')?.value).toBe('Test Bible'));
    expect(buttonNamed('Import from a file…').disabled).toBe(true);
    buttonNamed('Import').click();
    await vi.waitFor(() => expect(box('bibles-status').textContent).toBe('Imported Test Bible.'));
    expect(box('bible-import-name')).toBeNull();
    expect(store.get().bibleVersions.map((v) => v.id)).toEqual(['web', 'tbm']);
    expect(rows()[1]).toContain('TBM');
    expect(document.querySelector('.bible-downloads [aria-selected="true"]').textContent).toContain('Test Bible');

    // The same file again: the abbreviation is taken, and another one goes through.
    buttonNamed('Import from a file…').click();
    await vi.waitFor(() => expect(box('bible-import-abbr')).not.toBeNull());
    buttonNamed('Import').click();
    await vi.waitFor(() => expect(box('bible-import-abbr').getAttribute('aria-invalid')).toBe('true'));
    box('bible-import-abbr').value = 'TB2';
    buttonNamed('Import').click();
    await vi.waitFor(() => expect(store.get().bibleVersions.map((v) => v.id)).toEqual(['web', 'tbm', 'tb2']));
  });

  it('says why a chosen file cannot be imported, and does nothing when none is chosen', async () => {
    close = openBibleDownloads(createStore({ bibleVersions: [WEB] }));
    openFileDialog.mockResolvedValue([]);
    buttonNamed('Import from a file…').click();
    await vi.waitFor(() => expect(openFileDialog).toHaveBeenCalledTimes(1));
    expect(invoke).not.toHaveBeenCalledWith('inspect_bible_file', expect.anything());
    await vi.waitFor(() => expect(buttonNamed('Import from a file…').disabled).toBe(false));

    openFileDialog.mockResolvedValue(['/b/notes.txt']);
    buttonNamed('Import from a file…').click();
    await vi.waitFor(() => expect(box('bibles-status').textContent).toBe('The file is not a Bible this program reads (USFM, OSIS or Zefania).'));
    expect(box('bible-import-name')).toBeNull();
  });

  it('builds no form when the dialog closes while the file is being read', async () => {
    let answer;
    invoke.mockImplementation(async (cmd) => (cmd === 'inspect_bible_file' ? new Promise((resolve) => (answer = resolve)) : []));
    const leaks = watchLeaks();
    close = openBibleDownloads(createStore({ bibleVersions: [WEB] }));
    openFileDialog.mockResolvedValue(['/b/test.xml']);
    buttonNamed('Import from a file…').click();
    await vi.waitFor(() => expect(answer).toBeDefined());
    expect(buttonNamed('Import from a file…').disabled).toBe(true);
    close();
    close = null;
    answer(ABOUT);
    // The dialog's code awaited this answer first, so it has run once this await returns.
    await invoke.mock.results.find((r, i) => invoke.mock.calls[i][0] === 'inspect_bible_file').value;
    leaks.assertNone();
  });

  it('takes an open form down with the dialog', async () => {
    close = openBibleDownloads(createStore({ bibleVersions: [WEB] }));
    openFileDialog.mockResolvedValue(['/b/test.xml']);
    buttonNamed('Import from a file…').click();
    await vi.waitFor(() => expect(box('bible-import-name')).not.toBeNull());
    close();
    close = null;
    expect(box('bible-import-name')).toBeNull();
  });
});
