import { describe, it, expect, beforeAll, afterEach } from 'vitest';
import { initShortcuts } from '../../../ui/js/core/shortcuts.js';
import {
  createLanguageSelect,
  openLanguagePicker,
  saveLanguage,
  filterLanguages,
  languageCatalogue,
  MORE_LANGS,
} from '../../../ui/js/components/language-select.js';

beforeAll(() => initShortcuts());
afterEach(() => {
  document.body.replaceChildren();
  localStorage.clear();
});

const catalogue = languageCatalogue();
const codes = (rows) => rows.map((r) => r.code);

describe('the language catalogue and its filter', () => {
  it('holds the 47 codes sorted by English name', () => {
    expect(MORE_LANGS).toHaveLength(40);
    expect(catalogue).toHaveLength(47);
    const names = catalogue.map((e) => e.name);
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b, 'en')));
  });

  it('GU lists Gujarati and every name containing gu, without a code row', () => {
    const rows = filterLanguages(catalogue, '  GU ');
    expect(codes(rows)).toEqual(expect.arrayContaining(['gu', 'pt', 'te']));
    expect(rows.every((r) => r.name.toLowerCase().includes('gu') || r.code.startsWith('gu'))).toBe(true);
    expect(rows.some((r) => r.name.startsWith('Use code'))).toBe(false);
  });

  it.each([
    ['xyz', 'Use code "xyz"'],
    ['qq', 'Use code "qq"'],
  ])('%s adds a last row "%s"', (q, name) => {
    const rows = filterLanguages(catalogue, q);
    expect(rows[rows.length - 1]).toEqual({ code: q, name });
  });

  it.each(['gujr', 'x', 'ab1'])('%s adds no code row', (q) => {
    expect(filterLanguages(catalogue, q).some((r) => r.name.startsWith('Use code'))).toBe(false);
  });

  it('an empty search shows the whole catalogue', () => {
    expect(filterLanguages(catalogue, '   ')).toHaveLength(47);
  });
});

describe('createLanguageSelect', () => {
  const optionLabels = (sel) => {
    sel.el.click();
    const labels = [...document.querySelectorAll('.select-popup .row .grow')].map((n) => n.textContent);
    sel.el.click();
    return labels;
  };

  it('offers the common languages, those in use, the saved ones and the value, then "Other language"', () => {
    saveLanguage('fr');
    const sel = createLanguageSelect({ label: 'Language', value: 'de', existing: ['gu', 'ml', ''] });
    document.body.append(sel.el);
    expect(optionLabels(sel)).toEqual([
      'Malayalam',
      'Tamil',
      'Telugu',
      'Kannada',
      'Hindi',
      'Bangla',
      'English',
      'Gujarati',
      'French',
      'German',
      'Other language',
    ]);
    expect(sel.value).toBe('de');
  });

  it('a code picked through "Other language" is saved, chosen and offered by later dropdowns', () => {
    const changes = [];
    const sel = createLanguageSelect({ label: 'Language', value: 'ml', onChange: (c) => changes.push(c) });
    document.body.append(sel.el);
    sel.el.click();
    const rows = [...document.querySelectorAll('.select-popup .row')];
    rows[rows.length - 1].click();
    // The dropdown stays on the current code while the picker is open.
    expect(sel.value).toBe('ml');
    const search = document.getElementById('lang-search');
    expect(search.placeholder).toBe('Type a language name or code, e.g. Gujarati or gu');
    search.value = 'swa';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(document.querySelector('.modal-backdrop')).toBeNull();
    expect(sel.value).toBe('sw');
    expect(changes).toEqual(['sw']);
    expect(JSON.parse(localStorage.getItem('customLangs'))).toEqual(['sw']);
    const later = createLanguageSelect({ label: 'Language', value: 'en' });
    document.body.append(later.el);
    expect(optionLabels(later)).toContain('Swahili');
  });

  it('an unreadable customLangs value counts as empty', () => {
    localStorage.setItem('customLangs', '{"not":"a list"}');
    const sel = createLanguageSelect({ label: 'Language', value: 'en' });
    document.body.append(sel.el);
    expect(optionLabels(sel)).toHaveLength(8);
  });
});

describe('openLanguagePicker', () => {
  it('cancelling calls onCancel and not onPick', () => {
    const got = [];
    openLanguagePicker({ onPick: (c) => got.push(`pick ${c}`), onCancel: () => got.push('cancel') });
    const dialog = document.querySelector('.modal');
    expect(dialog.getAttribute('aria-label')).toBe('Other language');
    expect(document.activeElement.id).toBe('lang-search');
    const buttons = [...dialog.querySelectorAll('.modal-actions .btn')].map((b) => b.textContent);
    expect(buttons).toEqual(['Cancel', 'Use language']);
    dialog.querySelector('.modal-actions .btn').click();
    expect(got).toEqual(['cancel']);
  });

  it('"Use language" takes the selected row; the first row is selected after every search', () => {
    const got = [];
    openLanguagePicker({ onPick: (c) => got.push(c), onCancel: () => got.push('cancel') });
    const search = document.getElementById('lang-search');
    search.value = 'xyz';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    expect(document.querySelector('.lang-list .row .grow').textContent).toBe('Use code "xyz"');
    document.querySelectorAll('.modal-actions .btn')[1].click();
    expect(got).toEqual(['xyz']);
  });
});
