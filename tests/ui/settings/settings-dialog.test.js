import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { invoke } = await import('../../../ui/js/core/api.js');
const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');
const { createStore } = await import('../../../ui/js/core/store.js');
const { DEFAULT_DISPLAY } = await import('../../../ui/js/live/display-settings.js');
const { showSettings } = await import('../../../ui/js/settings/settings-dialog.js');
const { openBibleDownloads } = await import('../../../ui/js/bible/bible-library.js');
const { DEFAULT_FONT_LABEL } = await import('../../../ui/js/components/font-select.js');

const FONTS = [
  { name: 'Manjari', scripts: ['ml'] },
  { name: 'Latha', scripts: ['ta'] },
  { name: 'DejaVu Sans', scripts: ['latin'] },
];

let answers;
beforeAll(() => initShortcuts());
beforeEach(() => {
  localStorage.clear();
  answers = {
    get_app_version: '0.1.0',
    get_update_host: 'candlewick.app',
    song_languages: ['en', 'ml'],
    list_system_fonts: FONTS,
    read_log: 'one\ntwo\nthree\n',
  };
  invoke.mockReset();
  invoke.mockImplementation(async (cmd) => {
    const answer = answers[cmd];
    if (answer instanceof Error) throw answer.message;
    return answer ?? null;
  });
});
afterEach(() => {
  document.querySelector('.modal-backdrop') && document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  document.body.replaceChildren();
});

const store = (extra = {}) => createStore({ display: { ...DEFAULT_DISPLAY }, update: null, autoLive: true, ...extra });
const dialogs = () => document.querySelectorAll('[role="dialog"][aria-label="Settings"]');
const tab = (name) => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === name);
const page = (id) => document.querySelector(`[data-page="${id}"]`);
const settle = () => vi.waitFor(() => expect(document.querySelector('.settings-page')).not.toBeNull());

async function choose(label, optionText) {
  const button = document.querySelector(`.select-btn[aria-label="${label}"]`);
  expect(button, label).not.toBeNull();
  button.click();
  const row = [...document.querySelectorAll('.select-popup .row')].find((r) => r.textContent === optionText);
  expect(row, optionText).toBeDefined();
  row.click();
}

// The rows a dropdown offers: opens its popup, reads them and closes it again.
function fontChoices(label) {
  const button = document.querySelector(`.select-btn[aria-label="${label}"]`);
  button.click();
  const rows = [...document.querySelectorAll('.select-popup .row')].map((r) => r.textContent);
  button.click();
  return rows;
}

describe('the Settings dialog', () => {
  it('opens once however often it is asked, and again after closing', async () => {
    const s = store();
    const close = showSettings({ store: s });
    showSettings({ store: s });
    await settle();
    expect(dialogs()).toHaveLength(1);
    expect([...document.querySelectorAll('[role="tab"]')].map((t) => t.textContent)).toEqual([
      'General',
      'Output',
      'Fonts',
      'Bibles',
      'Song usage',
      'Backups',
      'Team devices',
      'Problems & reset',
    ]);
    close();
    expect(dialogs()).toHaveLength(0);
    showSettings({ store: s });
    expect(dialogs()).toHaveLength(1);
  });

  it('builds a page only when its tab is first shown', async () => {
    showSettings({ store: store() });
    await settle();
    expect(page('general')).not.toBeNull();
    expect(page('fonts')).toBeNull();
    expect(invoke.mock.calls.some(([cmd]) => cmd === 'list_system_fonts')).toBe(false);
    tab('Fonts').click();
    await vi.waitFor(() => expect(page('fonts').querySelectorAll('.settings-card').length).toBeGreaterThan(0));
    tab('General').click();
    expect(page('fonts').hidden).toBe(true);
  });

  it("keeps the church's CCLI licence number with the display settings, for the screens' copyright line", async () => {
    const s = store({ display: { ...DEFAULT_DISPLAY, ccliLicence: '1234' } });
    showSettings({ store: s });
    await settle();
    const box = page('general').querySelector('#settings-ccli-licence');
    expect(box.value).toBe('1234');
    box.value = ' 7654321 ';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    expect(s.get().display.ccliLicence).toBe('7654321');
    expect(JSON.parse(localStorage.getItem('display')).ccliLicence).toBe('7654321');
  });

  it('"Manage Bibles" opens the Bibles dialog over the installed versions', async () => {
    answers.bible_catalog = [{ id: 'tamov', name: 'Tamil', abbr: 'TAM', lang: 'ta' }];
    const s = store({ bibleVersions: [{ id: 'web', name: 'World English Bible', abbr: 'WEB', lang: 'en', removable: false }] });
    showSettings({ store: s, openBibleDownloads: () => openBibleDownloads(s) });
    await settle();
    tab('Bibles').click();
    const manage = [...page('bibles').querySelectorAll('button')].find((b) => b.textContent === 'Manage Bibles');
    expect(manage.disabled).toBe(false);
    manage.click();
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"][aria-label="Bibles"]')).not.toBeNull());
    expect(document.querySelector('[role="dialog"][aria-label="Bibles"]').textContent).toContain('WEB');
    // Escape closes the dialog on top first, leaving Settings open under it.
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"][aria-label="Bibles"]')).toBeNull());
    expect(dialogs().length).toBe(1);
  });

  it('shows a newer version found earlier before any check', async () => {
    const update = { current: '0.1.0', newer: true, version: '0.4.0', released: '2026-12-01', notes: 'Faster search', download: 'https://candlewick.app/d.dmg', page: null };
    showSettings({ store: store({ update }) });
    await settle();
    const box = document.querySelector('.settings-update');
    expect(box.textContent).toContain('Version 0.4.0 is available (2026-12-01)');
    expect(box.textContent).toContain('Faster search');
    [...box.querySelectorAll('button')].find((b) => b.textContent === 'Download').click();
    expect(invoke).toHaveBeenCalledWith('open_download', { url: 'https://candlewick.app/d.dmg' });
  });

  it.each([
    ['up to date', { current: '0.1.0', newer: false, version: '0.1.0' }, 'You are up to date (version 0.1.0).'],
    ['nothing published', null, 'No update has been published yet.'],
    ['offline', new Error('Could not reach candlewick.app.'), 'Could not reach candlewick.app. Check the internet connection and try again.'],
  ])('"Check for updates" reports %s', async (_, answer, text) => {
    answers.check_for_updates = answer;
    showSettings({ store: store() });
    await settle();
    // The offline message names the site, which arrives with the page.
    await vi.waitFor(() => expect(page('general').textContent).toContain('Reads one small file from candlewick.app,'));
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Check for updates');
    button.click();
    expect(button.disabled).toBe(true);
    await vi.waitFor(() => expect(page('general').querySelector('.settings-status').textContent).toBe(text));
    expect(button.disabled).toBe(false);
  });

  it('a failed check takes down the note of a newer version found earlier', async () => {
    const update = { current: '0.1.0', newer: true, version: '0.4.0', released: '2026-12-01', notes: 'Faster search', download: null, page: null };
    localStorage.setItem('updateInfo', JSON.stringify(update));
    answers.check_for_updates = new Error('Could not reach candlewick.app.');
    const s = store({ update });
    showSettings({ store: s });
    await settle();
    const box = document.querySelector('.settings-update');
    expect(box.textContent).toContain('Version 0.4.0 is available');
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Check for updates').click();
    await vi.waitFor(() => expect(page('general').querySelector('.settings-status').textContent).toMatch(/^Could not reach /));
    expect(box.textContent).toBe('');
    expect(s.get().update).toBeNull();
    expect(localStorage.getItem('updateInfo')).toBe('');
  });

  it('lists song, Bible, added and styled languages once each, in that order', async () => {
    localStorage.setItem('fontLangs', '["gu","ml"]');
    const s = store({ display: { ...DEFAULT_DISPLAY, langFonts: { kn: { scale: 120 } } }, bibleVersions: [{ id: 'tam', lang: 'ta-IN' }, { id: 'web', lang: 'en' }] });
    showSettings({ store: s });
    await settle();
    tab('Fonts').click();
    await vi.waitFor(() => expect(page('fonts').querySelectorAll('.settings-card').length).toBe(5));
    const cards = [...page('fonts').querySelectorAll('.settings-card')];
    expect(cards.map((c) => c.dataset.lang)).toEqual(['en', 'ml', 'ta', 'gu', 'kn']);
    expect(cards[1].querySelector('h4').textContent).toBe('Malayalam (ml)');
    expect(cards[1].querySelector('.settings-sample').textContent).toBe('ദൈവം സ്നേഹം ആകുന്നു');
    // Every select shows its choice; nothing is left blank.
    expect([...cards[1].querySelectorAll('.select-text')].map((t) => t.textContent)).toEqual([
      'Same as theme',
      'Same as theme',
      'Same as theme',
      '100% (normal)',
    ]);
    expect([...cards[4].querySelectorAll('.select-text')].map((t) => t.textContent).at(-1)).toBe('120%');
  });

  it('a Malayalam style change is stored, redraws the sample, and going back to the theme removes it', async () => {
    const s = store();
    showSettings({ store: s });
    await settle();
    tab('Fonts').click();
    await vi.waitFor(() => expect(page('fonts').querySelector('[data-lang="ml"]')).not.toBeNull());
    // Only fonts that can draw Malayalam are offered, once the installed list has arrived.
    await vi.waitFor(() => expect(fontChoices('Malayalam font')).toEqual(['Same as theme', DEFAULT_FONT_LABEL, 'Manjari']));
    await choose('Malayalam font', 'Manjari');
    await choose('Malayalam size', '135%');
    expect(s.get().display.langFonts).toEqual({ ml: { font: 'Manjari', scale: 135 } });
    expect(JSON.parse(localStorage.getItem('display')).langFonts.ml.scale).toBe(135);
    const sample = page('fonts').querySelector('[data-lang="ml"] .settings-sample .line');
    expect(sample.style.fontSize).toBe('1.35em');
    await choose('Malayalam size', '100% (normal)');
    await choose('Malayalam font', 'Same as theme');
    expect(s.get().display.langFonts).toEqual({});
  });

  it.each([
    ['a language with a known script offers the families that draw it', 'ta', 'Tamil font', ['Latha']],
    ['a language the font scan has no script for is not filtered', 'ja', 'Japanese font', FONTS.map((f) => f.name)],
  ])('%s', async (_, code, label, families) => {
    localStorage.setItem('fontLangs', JSON.stringify([code]));
    showSettings({ store: store() });
    await settle();
    tab('Fonts').click();
    await vi.waitFor(() => expect(fontChoices(label)).toEqual(['Same as theme', DEFAULT_FONT_LABEL, ...families]));
  });

  it('a reset asks first; Cancel changes nothing, Reset clears and says so', async () => {
    localStorage.setItem('theme', 'dark');
    localStorage.setItem('transpose', '{"3":2}');
    const s = store({ autoLive: false });
    showSettings({ store: s });
    await settle();
    tab('Problems & reset').click();
    const resetButton = () => [...page('problems').querySelectorAll('button')].find((b) => b.textContent === 'Reset settings');
    const answer = (label) => [...document.querySelectorAll('.modal-actions button')].find((b) => b.textContent === label).click();

    resetButton().click();
    const question = [...document.querySelectorAll('[role="dialog"]')].at(-1);
    expect(question.getAttribute('aria-label')).toBe('Reset settings');
    expect(question.textContent).toContain('Will be reset: The default background');
    expect(question.textContent).toContain('Not touched: Songs, the Bible');
    answer('Cancel');
    await Promise.resolve();
    expect(s.get().autoLive).toBe(false);
    expect(localStorage.getItem('theme')).toBe('dark');

    resetButton().click();
    answer('Reset');
    await vi.waitFor(() => expect(page('problems').querySelector('.settings-reset-status').textContent).toBe('Done.'));
    expect(s.get().autoLive).toBe(true);
    expect(localStorage.getItem('theme')).toBeNull();
    expect(localStorage.getItem('transpose')).toBe('{"3":2}');
  });

  it('a failed reset shows the error text', async () => {
    answers.reset_themes = new Error('database is locked');
    showSettings({ store: store() });
    await settle();
    tab('Problems & reset').click();
    [...page('problems').querySelectorAll('button')].find((b) => b.textContent === 'Reset themes').click();
    [...document.querySelectorAll('.modal-actions button')].find((b) => b.textContent === 'Reset').click();
    await vi.waitFor(() => expect(page('problems').querySelector('.settings-reset-status').textContent).toBe('database is locked'));
  });

  it('diagnostics shows the end of the log', async () => {
    answers.read_log = Array.from({ length: 60 }, (_, i) => `line ${i + 1}`).join('\n') + '\n';
    showSettings({ store: store() });
    await settle();
    tab('Problems & reset').click();
    await vi.waitFor(() => expect(page('problems').querySelector('.settings-log').textContent).toMatch(/line 60$/));
    const shown = page('problems').querySelector('.settings-log').textContent.split('\n');
    expect(shown[0]).toBe('line 21');
    expect(shown).toHaveLength(40);
  });
});
