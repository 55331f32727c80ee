// Settings › Song usage: which songs were shown on the screens in a period, for the licence
// holder's report. The program counts a song once per event and day when it first goes live
// with a screen open; this page reads those counts, saves them as CSV, lists the period's
// CCLI numbers ready to paste, and removes old uses.
//
//   createSongUsageSection({ open, today }) → { el, refresh(), dispose() }
//     open: the modal opener (openModal); today: the date the period defaults to (tests)
//   defaultPeriod(today)       → { from, to }: the month so far
//   ccliNumbers(rows)          → the period's CCLI numbers, each once, in report order
//   usageFileName(from, to)    → "Song usage 2026-03-01 to 2026-03-31.csv"
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke, saveFileDialog } from '../core/api.js';
import { confirmDialog } from '../components/form.js';

const two = (n) => String(n).padStart(2, '0');
const isoDay = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/** The period a report starts with: from the first of this month to today. */
export function defaultPeriod(today = new Date()) {
  return { from: `${today.getFullYear()}-${two(today.getMonth() + 1)}-01`, to: isoDay(today) };
}

/** The CCLI numbers of a report, each once, in the report's order (the most used first). */
export function ccliNumbers(rows) {
  const out = [];
  for (const row of rows ?? []) {
    const n = String(row.ccli ?? '').trim();
    if (n && !out.includes(n)) out.push(n);
  }
  return out;
}

export function usageFileName(from, to) {
  return `Song usage ${from} to ${to}.csv`;
}

/** "2026-03-08 10:05:00" as the operator reads it: "2026-03-08 10:05". */
const shortTime = (t) => String(t ?? '').slice(0, 16);

export function createSongUsageSection({ open, today = new Date() }) {
  const bag = createDisposables();
  const period = defaultPeriod(today);
  const dateBox = (label, value) => h('input', { type: 'date', class: 'input usage-date', 'aria-label': label, value });
  const from = dateBox('From', period.from);
  const to = dateBox('To', period.to);
  const show = h('button', { type: 'button', class: 'btn' }, 'Show');
  const exportBtn = h('button', { type: 'button', class: 'btn' }, 'Export CSV…');
  const status = h('p', { class: 'settings-status usage-status', role: 'status' });
  const summary = h('p', { class: 'settings-hint usage-summary' });
  const body = h('tbody');
  const table = h(
    'table',
    { class: 'usage-table', 'aria-label': 'Songs used' },
    h('thead', {}, h('tr', {}, h('th', {}, 'Song'), h('th', {}, 'CCLI number'), h('th', { class: 'num' }, 'Times used'), h('th', {}, 'Last used'))),
    body,
  );
  const numbers = h('textarea', { class: 'input usage-numbers', readonly: true, rows: 4, 'aria-label': 'CCLI numbers of the period' });
  const copy = h('button', { type: 'button', class: 'btn' }, 'Copy numbers');
  const before = dateBox('Delete usage before', period.from);
  const remove = h('button', { type: 'button', class: 'btn danger' }, 'Delete usage before…');
  const removeStatus = h('p', { class: 'settings-status', role: 'status' });

  const section = (title, ...children) => h('section', { class: 'settings-section' }, h('h3', {}, title), ...children);
  const el = h(
    'div',
    { class: 'song-usage' },
    section(
      'Song usage',
      h('p', { class: 'settings-hint' }, 'A song counts once per event and day, when it first goes live with a screen open. Previews in the console do not count.'),
      h('div', { class: 'usage-period' }, h('label', {}, 'From ', from), h('label', {}, 'To ', to), show, exportBtn),
      status,
      summary,
      table,
    ),
    section(
      'CCLI numbers',
      h('p', { class: 'settings-hint' }, 'The numbers of the songs used in the period, one per line, to paste into the licence report.'),
      numbers,
      h('div', { class: 'settings-buttons' }, copy),
    ),
    section(
      'Delete old usage',
      h('p', { class: 'settings-hint' }, 'Removes every use recorded before the date. The day itself is kept.'),
      h('div', { class: 'usage-period' }, h('label', {}, 'Before ', before), remove),
      removeStatus,
    ),
  );

  let token = 0;
  async function refresh() {
    const mine = ++token;
    status.textContent = '';
    let rows;
    try {
      rows = await invoke('song_usage', { from: from.value, to: to.value });
    } catch (error) {
      if (mine !== token) return;
      status.textContent = String(error?.message ?? error);
      body.replaceChildren();
      summary.textContent = '';
      numbers.value = '';
      return;
    }
    if (mine !== token) return;
    rows = Array.isArray(rows) ? rows : [];
    body.replaceChildren(
      ...rows.map((r) =>
        h(
          'tr',
          {},
          h('td', {}, r.title ?? ''),
          h('td', {}, r.ccli ?? ''),
          h('td', { class: 'num' }, String(r.uses ?? 0)),
          h('td', {}, shortTime(r.last_used)),
        ),
      ),
    );
    if (rows.length === 0) body.append(h('tr', {}, h('td', { colspan: 4, class: 'usage-empty' }, 'No songs were shown in this period.')));
    const uses = rows.reduce((n, r) => n + (r.uses ?? 0), 0);
    summary.textContent = rows.length ? `${rows.length} ${rows.length === 1 ? 'song' : 'songs'}, ${uses} ${uses === 1 ? 'use' : 'uses'}.` : '';
    numbers.value = ccliNumbers(rows).join('\n');
  }

  bag.add(listen(show, 'click', () => refresh()));
  bag.add(listen(from, 'change', () => refresh()));
  bag.add(listen(to, 'change', () => refresh()));
  bag.add(
    listen(exportBtn, 'click', async () => {
      status.textContent = '';
      const path = await saveFileDialog({
        title: 'Save the song usage as CSV',
        defaultName: usageFileName(from.value, to.value),
        filters: [{ name: 'CSV', extensions: ['csv'] }],
      });
      if (!path) return;
      const file = /\.csv$/i.test(path) ? path : `${path}.csv`;
      try {
        await invoke('export_song_usage', { from: from.value, to: to.value, path: file });
        status.textContent = `Saved ${file}.`;
      } catch (error) {
        status.textContent = String(error?.message ?? error);
      }
    }),
  );
  bag.add(
    listen(copy, 'click', async () => {
      numbers.select();
      try {
        await navigator.clipboard.writeText(numbers.value);
        status.textContent = 'The CCLI numbers are copied.';
      } catch {
        status.textContent = 'Select the numbers and copy them.';
      }
    }),
  );
  bag.add(
    listen(remove, 'click', async () => {
      removeStatus.textContent = '';
      const day = before.value;
      const yes = await confirmDialog({
        openModal: open,
        title: 'Delete song usage',
        confirmLabel: 'Delete',
        build: (b) => b.append(h('p', {}, `Every use recorded before ${day || 'the date'} is removed. This cannot be undone.`)),
      });
      if (!yes) return;
      try {
        const n = await invoke('delete_song_usage', { before: day });
        removeStatus.textContent = `Removed ${n} ${n === 1 ? 'use' : 'uses'}.`;
        await refresh();
      } catch (error) {
        removeStatus.textContent = String(error?.message ?? error);
      }
    }),
  );

  refresh();
  return { el, refresh, dispose: () => bag.dispose() };
}
