// The printable run sheet and the names the text export offers and writes to.
import { describe, expect, it, vi } from 'vitest';
import { buildPrintSheet, printFileName, suggestedFileName, withTxt } from '../../../ui/js/events/run-sheet-export.js';
import { timerSeconds } from '../../../ui/js/events/item-dialogs.js';

describe('file names', () => {
  it.each([
    ['A/B: C?', 'A-B- C-.txt'],
    ['Sunday \\ "10am" <main> | *', 'Sunday - -10am- -main- - -.txt'],
    ['   ', 'Run sheet.txt'],
    ['', 'Run sheet.txt'],
    ['ഞായർ ആരാധന', 'ഞായർ ആരാധന.txt'],
  ])('%j is offered as %j', (name, expected) => {
    expect(suggestedFileName(name)).toBe(expected);
  });

  it.each([
    [{ name: 'Sunday Worship', date: '2027-01-10' }, 'Sunday Worship 2027-01-10'],
    [{ name: 'A/B: C?', date: '2027-01-10' }, 'A-B- C- 2027-01-10'],
    [{ name: '', date: '2027-01-10' }, 'Run sheet 2027-01-10'],
    [{ name: 'Template', date: null }, 'Template'],
  ])('printing %j offers to save it as %j', (event, expected) => {
    expect(printFileName(event)).toBe(expected);
  });

  it.each([
    ['services/plan', 'services/plan.txt'],
    ['services/plan.txt', 'services/plan.txt'],
    ['services/PLAN.TXT', 'services/PLAN.TXT'],
    ['services/plan.md', 'services/plan.md.txt'],
  ])('the chosen path %j is written as %j', (path, expected) => {
    expect(withTxt(path)).toBe(expected);
  });
});

describe('timer dialog lengths', () => {
  it.each([
    ['5', '0', 300],
    ['', '45', 45],
    [' 90 ', '', 5400],
  ])('%j minutes and %j seconds are %i seconds', (m, s, expected) => {
    expect(timerSeconds(m, s)).toBe(expected);
  });

  it.each([['1.5', '0'], ['-1', '0'], ['5', 'x']])('%j minutes and %j seconds are refused', (m, s) => {
    expect(() => timerSeconds(m, s)).toThrow('Use whole numbers for minutes and seconds.');
  });
});

describe('buildPrintSheet', () => {
  const song = {
    id: 5,
    title: 'Amazing Grace',
    lang: 'en',
    key: 'A',
    author: 'John Newton',
    slides: [
      {
        label: 'Verse 1',
        lines: [
          { text: 'Amazing grace', segments: [{ chord: 'G', text: 'Amazing ' }, { chord: 'C', text: 'grace' }] },
          { text: '', segments: [] },
          { text: 'how sweet the sound', segments: [{ chord: null, text: 'how sweet the sound' }] },
        ],
      },
    ],
  };
  const items = [
    { id: 1, kind: 'song', title: 'Amazing Grace', subtitle: 'Song \u00b7 en', missing: false, song_id: 5, lang: 'en' },
    { id: 2, kind: 'bible', title: 'John 3:16\u201318', subtitle: 'Bible \u00b7 web + kjv', missing: false },
    { id: 3, kind: 'slide', title: 'Welcome', subtitle: 'Text slide', missing: false, body: 'Welcome\n\nTea after', lang: 'ml' },
    { id: 4, kind: 'timer', title: 'Countdown 5:00', subtitle: 'Timer \u00b7 Countdown 5:00', missing: false },
    { id: 5, kind: 'song', title: '(song was deleted)', subtitle: 'Song', missing: true, song_id: 99 },
  ];
  const event = { id: 1, name: 'Sunday service', date: '2026-12-20' };

  async function sheet(level) {
    const getSong = vi.fn(async (id) => (id === 5 ? song : null));
    const root = document.createElement('div');
    root.append(...(await buildPrintSheet({ event, items, level, getSong })).filter(Boolean));
    return { root, getSong };
  }

  it('the outline lists each item with its kind, title and details, and no lyrics', async () => {
    const { root, getSong } = await sheet('outline');
    expect(root.querySelector('.ps-name').textContent).toBe('Sunday service');
    expect(root.querySelector('.ps-date').textContent).toBe('2026-12-20');
    const heads = [...root.querySelectorAll('.ps-head')].map((head) => [...head.children].map((c) => c.textContent));
    expect(heads).toEqual([
      ['Song', 'Amazing Grace', 'key A, John Newton'],
      ['Bible', 'John 3:16\u201318', 'web + kjv'],
      ['Text', 'Welcome'],
      ['Timer', 'Countdown 5:00', 'Countdown 5:00'],
      ['Song', '(song was deleted)'],
    ]);
    expect(root.querySelectorAll('.ps-block')).toHaveLength(0);
    expect(getSong).toHaveBeenCalledTimes(1); // the deleted song is not asked for
  });

  it('with lyrics, a song shows its line texts without blank lines, and a text slide every line', async () => {
    const { root } = await sheet('lyrics');
    const blocks = root.querySelectorAll('.ps-block');
    expect(blocks).toHaveLength(2);
    expect([...blocks[0].querySelectorAll('.ps-line')].map((l) => l.textContent)).toEqual(['Amazing grace', 'how sweet the sound']);
    expect(blocks[0].querySelector('.ps-label').textContent).toBe('Verse 1');
    const slideLines = [...blocks[1].querySelectorAll('.ps-line')];
    expect(slideLines.map((l) => l.textContent)).toEqual(['Welcome', '\u00a0', 'Tea after']);
    expect(slideLines[0].getAttribute('lang')).toBe('ml');
    expect(root.querySelector('.ps-chord')).toBeNull();
  });

  it('with chords, each chord sits over the words it belongs to; a line without chords stays text', async () => {
    const { root } = await sheet('chords');
    const segs = [...root.querySelectorAll('.ps-chords .ps-seg')].map((s) => [s.querySelector('.ps-chord').textContent, s.querySelector('.ps-words').textContent]);
    expect(segs).toEqual([
      ['G', 'Amazing '],
      ['C', 'grace'],
    ]);
    expect([...root.querySelectorAll('.ps-block')[0].querySelectorAll('.ps-line')].map((l) => l.textContent)).toEqual(['how sweet the sound']);
  });
});
