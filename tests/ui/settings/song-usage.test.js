// Settings › Song usage against a stand-in for the bridge: the report of a period, its CSV,
// the CCLI numbers to paste, and deleting old uses after asking.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { bridge } from '../fake-api.js';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const api = await import('../../../ui/js/core/api.js');
const { createSongUsageSection, ccliNumbers, defaultPeriod, usageFileName } = await import('../../../ui/js/settings/song-usage.js');
const { openModal } = await import('../../../ui/js/components/modal.js');

const ROWS = [
  { song_id: 3, title: 'Holy, Holy, Holy', ccli: '1156', uses: 4, last_used: '2026-03-29 10:05:00' },
  { song_id: 8, title: 'യേശു എൻ രക്ഷകൻ', ccli: null, uses: 2, last_used: '2026-03-15 18:00:00' },
  { song_id: 9, title: 'Holy, Holy, Holy (short)', ccli: '1156', uses: 1, last_used: '2026-03-08 10:00:00' },
  { song_id: 4, title: 'Amazing Grace', ccli: ' 22025 ', uses: 1, last_used: '2026-03-01 10:00:00' },
];
const TODAY = new Date(2026, 2, 31, 12, 0, 0);

let section;
const settle = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};
async function open() {
  section = createSongUsageSection({ open: openModal, today: TODAY });
  document.body.append(section.el);
  await settle();
}
afterEach(() => {
  section?.dispose();
  document.body.replaceChildren();
  bridge.reset();
});

const cells = () => [...section.el.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent));
const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent === text);

describe('helpers', () => {
  it('the month so far, the numbers each once in report order, the file name', () => {
    expect(defaultPeriod(TODAY)).toEqual({ from: '2026-03-01', to: '2026-03-31' });
    expect(defaultPeriod(new Date(2026, 0, 5))).toEqual({ from: '2026-01-01', to: '2026-01-05' });
    expect(ccliNumbers(ROWS)).toEqual(['1156', '22025']);
    expect(usageFileName('2026-03-01', '2026-03-31')).toBe('Song usage 2026-03-01 to 2026-03-31.csv');
  });
});

describe('the song usage page', () => {
  it('reports the month so far: song, number, times, last used; the totals and the numbers to paste', async () => {
    bridge.handle('song_usage', ROWS);
    await open();
    expect(bridge.calls).toEqual([['song_usage', { from: '2026-03-01', to: '2026-03-31' }]]);
    expect(cells()).toEqual([
      ['Holy, Holy, Holy', '1156', '4', '2026-03-29 10:05'],
      ['യേശു എൻ രക്ഷകൻ', '', '2', '2026-03-15 18:00'],
      ['Holy, Holy, Holy (short)', '1156', '1', '2026-03-08 10:00'],
      ['Amazing Grace', ' 22025 ', '1', '2026-03-01 10:00'],
    ]);
    expect(section.el.querySelector('.usage-summary').textContent).toBe('4 songs, 8 uses.');
    expect(section.el.querySelector('.usage-numbers').value).toBe('1156\n22025');
  });

  it('a changed date asks again; an empty period and a refused date say so', async () => {
    bridge.handle('song_usage', ({ from }) => {
      if (from !== '2025-01-01') throw 'The first date must be written as YYYY-MM-DD.';
      return [];
    });
    await open();
    expect(section.el.querySelector('.usage-status').textContent).toBe('The first date must be written as YYYY-MM-DD.');
    const from = section.el.querySelector('input[aria-label="From"]');
    from.value = '2025-01-01';
    from.dispatchEvent(new Event('change'));
    await settle();
    expect(cells()).toEqual([['No songs were shown in this period.']]);
    expect(section.el.querySelector('.usage-status').textContent).toBe('');
  });

  it('Export CSV… saves the period where the operator chose, with .csv added', async () => {
    bridge.handle('song_usage', ROWS);
    api.saveFileDialog.mockResolvedValue('Reports/March');
    await open();
    button('Export CSV…').click();
    await settle();
    expect(api.saveFileDialog).toHaveBeenCalledWith(expect.objectContaining({ defaultName: 'Song usage 2026-03-01 to 2026-03-31.csv' }));
    expect(bridge.calls.at(-1)).toEqual(['export_song_usage', { from: '2026-03-01', to: '2026-03-31', path: 'Reports/March.csv' }]);
    expect(section.el.querySelector('.usage-status').textContent).toBe('Saved Reports/March.csv.');
  });

  it('Delete usage before… asks, deletes, says how many and shows the report again', async () => {
    bridge.handle({ song_usage: ROWS, delete_song_usage: 12 });
    await open();
    const before = section.el.querySelector('input[aria-label="Delete usage before"]');
    before.value = '2026-01-01';
    button('Delete usage before…').click();
    await settle();
    expect(document.querySelector('.modal').textContent).toContain('Every use recorded before 2026-01-01 is removed.');
    button('Delete').click();
    await vi.waitFor(() => expect(bridge.calls.filter(([c]) => c === 'song_usage')).toHaveLength(2));
    expect(bridge.calls.filter(([c]) => c === 'delete_song_usage')).toEqual([['delete_song_usage', { before: '2026-01-01' }]]);
    expect(section.el.textContent).toContain('Removed 12 uses.');
  });
});
