// The UI gallery: every control of the toolkit and the stage drawing a set of sample states.
// Not linked from the console; open /dev/gallery.html in either shell.
import { initShortcuts } from '../js/core/shortcuts.js';
import { initDesktopFeel } from '../js/core/desktop.js';
import { createStage } from '../js/stage/index.js';
import { icon, ICON_NAMES } from '../js/core/icons.js';
import { createListbox } from '../js/components/listbox.js';
import { createGrid } from '../js/components/grid.js';
import { createSelect } from '../js/components/select.js';
import { openModal } from '../js/components/modal.js';
import { initSplitter } from '../js/components/splitter.js';
import { createTabs } from '../js/components/tabs.js';
import { el, button, field, input, textarea, errorLine, confirmDialog, languageName, COMMON_LANGS } from '../js/components/form.js';
import { colorControl, FG_PRESETS, BG_PRESETS } from '../js/components/color-control.js';
import { createLanguageSelect, openLanguagePicker } from '../js/components/language-select.js';
import { sampleStates } from './samples.js';

initDesktopFeel();
initShortcuts();

const root = document.getElementById('gallery');

function section(title, id) {
  const box = el('section', 'g-section');
  box.id = id;
  box.append(el('h2', null, title));
  root.append(box);
  return box;
}

function row(...children) {
  const r = el('div', 'g-row');
  r.append(...children);
  return r;
}

function col(...children) {
  const c = el('div', 'g-col');
  c.append(...children);
  return c;
}

// ---- header ------------------------------------------------------------------------------

const head = el('header', 'g-head');
const dark = button('Dark', 'btn small', () => {
  const on = document.documentElement.dataset.theme !== 'dark';
  document.documentElement.dataset.theme = on ? 'dark' : 'light';
  dark.setAttribute('aria-pressed', String(on));
});
dark.setAttribute('aria-pressed', 'false');
head.append(el('h1', null, 'Candlewick UI gallery'), dark);
root.append(head);

// ---- tokens and icons --------------------------------------------------------------------

const tokens = section('Design tokens', 'tokens');
const tokenGrid = el('div', 'g-tokens');
for (const name of ['bg', 'panel', 'panel-alt', 'border', 'text', 'text-dim', 'accent', 'sel-muted', 'sel-strong', 'focus-ring', 'live', 'input-bg', 'tag-verse', 'tag-chorus', 'tag-prechorus', 'tag-bridge', 'tag-tag', 'tag-ends', 'tag-custom']) {
  const chip = el('span', 'g-chip');
  chip.style.background = `var(--${name})`;
  tokenGrid.append(row(chip, el('span', null, `--${name}`)));
  tokenGrid.lastChild.className = 'g-token';
}
tokens.append(tokenGrid);

const icons = section('Icons', 'icons');
const iconGrid = el('div', 'g-icons');
for (const name of ICON_NAMES) {
  const cell = el('div', 'g-icon');
  cell.append(icon(name, 20), el('span', null, name));
  iconGrid.append(cell);
}
icons.append(iconGrid);

// ---- buttons and form helpers -----------------------------------------------------------

const forms = section('Buttons and fields', 'forms');
const disabled = button('Disabled', 'btn');
disabled.disabled = true;
const pressed = button('Auto-live', 'btn');
pressed.setAttribute('aria-pressed', 'true');
const black = button('Black', 'btn live');
black.setAttribute('aria-pressed', 'true');
const playButton = button('', 'btn small', null, 'Play');
playButton.append(icon('play', 14), document.createTextNode('Play'));
forms.append(
  row(button('Cancel', 'btn'), button('Save', 'btn primary'), button('Delete', 'btn danger'), button('Small', 'btn small'), disabled, pressed, black, playButton),
);
const err = errorLine();
err.textContent = 'Title is required';
const invalid = input('g-invalid', 'not valid', '');
invalid.classList.add('invalid');
forms.append(
  row(
    col(field('Title', 'g-title', input('g-title', '', 'Song title')), field('Invalid field', 'g-invalid', invalid), err),
    col(field('Lyrics', 'g-lyrics', Object.assign(textarea('g-text', 'Amazing grace! How sweet the sound'), { id: 'g-lyrics', rows: 4 }))),
    col(el('span', 'g-note', 'Language names'), el('span', null, COMMON_LANGS.map(languageName).join(', '))),
  ),
);

// ---- list and grid ----------------------------------------------------------------------

const lists = section('Lists and grid', 'lists');
const songs = ['Amazing Grace', 'Be Thou My Vision', 'Blessed Assurance', 'Come Thou Fount', 'Great Is Thy Faithfulness', 'How Great Thou Art', 'It Is Well', 'Holy, Holy, Holy', 'Rock of Ages', 'ദൈവമേ നിൻ കൃപ', 'நன்றி சொல்வேன்', 'What a Friend We Have in Jesus'];
const langs = ['en', 'en', 'en', 'en', 'en', 'en', 'en', 'en', 'en', 'ml', 'ta', 'en'];
const status = el('div', 'g-note', 'Select, pick or activate a row.');
const flow = createListbox({
  label: 'Songs',
  getLabel: (s) => s.title,
  renderRow(r, s) {
    const t = el('span', 'grow', s.title);
    t.lang = s.lang;
    r.append(t, el('span', 'dim', languageName(s.lang)));
  },
  onSelect: (s) => (status.textContent = `Selected ${s.title}`),
  onPick: (s) => (status.textContent = `Picked ${s.title}`),
  onActivate: (s) => (status.textContent = `Activated ${s.title}`),
});
flow.el.classList.add('g-list');
flow.setItems(songs.map((title, i) => ({ title, lang: langs[i] })));
flow.markRow(2, 'is-live', true);

const windowed = createListbox({
  label: 'Long list',
  rowHeight: 30,
  getLabel: (n) => `Item ${n}`,
  renderRow(r, n) {
    r.append(el('span', 'grow', `Item ${n}`), el('span', 'dim', `#${n}`));
  },
});
windowed.el.classList.add('g-list');
windowed.setItems(Array.from({ length: 5000 }, (_, i) => i + 1));

const empty = createListbox({ label: 'Empty list', renderRow() {} });
empty.el.classList.add('g-list');
empty.setItems([]);

const hues = ['#2f6fdc', '#d9822b', '#1f9d6b', '#8b5cf6', '#d6457a', '#0e8f9d'];
const grid = createGrid({
  label: 'Media',
  getLabel: (m) => m.name,
  renderCell(cell, m) {
    const thumb = el('div', 'g-card-thumb');
    thumb.style.background = m.color;
    cell.append(thumb, el('div', 'g-card-name', m.name));
  },
  onActivate: (m) => (status.textContent = `Opened ${m.name}`),
});
grid.el.classList.add('g-grid');
grid.setItems(Array.from({ length: 40 }, (_, i) => ({ name: `Background ${i + 1}`, color: hues[i % hues.length] })));
lists.append(
  row(
    col(el('span', 'g-note', 'Flow list with type-ahead'), flow.el),
    col(el('span', 'g-note', 'Windowed list, 5000 rows'), windowed.el),
    col(el('span', 'g-note', 'Empty list'), empty.el),
    col(el('span', 'g-note', 'Grid'), grid.el),
  ),
  status,
);

// ---- select, tabs, splitter, colours, languages, dialogs ------------------------------------

const controls = section('Selects, tabs, splitter, colours, languages, dialogs', 'controls');
const choice = el('div', 'g-note', '');
const single = createSelect({ label: 'Transition', placeholder: 'Choose…', onChange: (v) => (choice.textContent = `Transition: ${v}`) });
single.setOptions([
  { value: 'none', label: 'None' },
  { value: 'fade', label: 'Fade' },
  { value: 'slide', label: 'Slide up' },
  { value: 'slideleft', label: 'Slide left' },
  { value: 'slideright', label: 'Slide right' },
  { value: 'zoom', label: 'Zoom' },
]);
single.setValue('fade');
const multi = createSelect({ label: 'Versions', multi: true, max: 3, onChange: (v) => (choice.textContent = `Versions: ${v.join(', ')}`) });
multi.setOptions([
  { value: 'mal1910', label: 'Malayalam 1910', short: 'ML', sub: 'Sathyavedapusthakam', lang: 'ml' },
  { value: 'tamov1957', label: 'Tamil 1957', short: 'TA', sub: 'Old Version', lang: 'ta' },
  { value: 'engweb', label: 'World English Bible', short: 'WEB', sub: 'English' },
  { value: 'kjv', label: 'King James Version', short: 'KJV', sub: 'English' },
]);
multi.setValue(['mal1910', 'engweb']);

const tabs = createTabs({
  label: 'Media kinds',
  tabs: [
    { id: 'all', label: 'All' },
    { id: 'images', label: 'Images' },
    { id: 'videos', label: 'Videos' },
    { id: 'audio', label: 'Audio' },
  ],
  onChange: (id) => (choice.textContent = `Tab: ${id}`),
});
tabs.setCount('images', 12);
tabs.setCount('videos', 3);

const split = el('div', 'g-split');
const handle = el('div', 'splitter');
handle.setAttribute('aria-label', 'Resize panes');
split.append(el('div', 'left', 'Left pane'), handle, el('div', 'right', 'Right pane (drag the bar or use the arrow keys)'));
initSplitter(handle, { container: split, variable: '--w-left', min: 120, max: () => 420, storageKey: 'gallery-split' });

let fg = '#ffe066';
let bg = '#0b1d3a';
const fgControl = colorControl(FG_PRESETS, 'Text colour', () => fg, (hex) => (fg = hex));
const bgControl = colorControl(BG_PRESETS, 'Background colour', () => bg, (hex) => (bg = hex));

const langSelect = createLanguageSelect({ label: 'Language', value: 'ml', existing: ['gu'], onChange: (c) => (choice.textContent = `Language: ${c}`) });

const dialogButton = button('Open dialog', 'btn', () =>
  openModal({
    title: 'Edit clock',
    build(body) {
      body.append(field('Title (optional)', 'g-clock-title', input('g-clock-title', '', 'Optional, shown above the time')));
      const sel = createSelect({ label: 'Format' });
      sel.setOptions([
        { value: '24h', label: '24-hour (13:30)' },
        { value: '12h', label: '12-hour (1:30 PM)' },
      ]);
      sel.setValue('24h');
      body.append(field('Format', null, sel.el));
    },
    actions: [
      { label: 'Delete', danger: true, left: true, onClick: (close) => close() },
      { label: 'Cancel', onClick: (close) => close() },
      { label: 'Save', primary: true, onClick: (close) => close() },
    ],
  }),
);
const confirmButton = button('Confirm…', 'btn', async () => {
  const yes = await confirmDialog({
    openModal,
    title: 'Delete song',
    build: (body) => body.append(el('p', null, 'Delete Amazing Grace? This cannot be undone.')),
    confirmLabel: 'Delete',
  });
  choice.textContent = `Confirmed: ${yes}`;
});
const pickerButton = button('Other language…', 'btn', () =>
  openLanguagePicker({ onPick: (c) => (choice.textContent = `Picked ${c}`), onCancel: () => (choice.textContent = 'Picker cancelled') }),
);

controls.append(
  row(
    col(el('span', 'g-note', 'Single select'), single.el),
    col(el('span', 'g-note', 'Multi select (max 3)'), multi.el),
    col(el('span', 'g-note', 'Language'), langSelect.el),
    col(el('span', 'g-note', 'Tabs'), tabs.el),
  ),
  row(col(el('span', 'g-note', 'Text colour'), fgControl.el), col(el('span', 'g-note', 'Background colour'), bgControl.el)),
  row(split),
  row(dialogButton, confirmButton, pickerButton),
  choice,
);

// ---- stage samples ----------------------------------------------------------------------

const stages = section('Stage', 'stages');
const stageGrid = el('div', 'g-stages');
stages.append(stageGrid);
const previews = [];
for (const { label, state } of sampleStates()) {
  const fig = el('figure', 'g-stage-card');
  const box = el('div', 'preview');
  const stageEl = el('div', 'stage hidden');
  const content = el('div', 'content');
  stageEl.append(content);
  box.append(stageEl);
  fig.append(box, el('figcaption', null, label));
  stageGrid.append(fig);
  const stage = createStage(stageEl, content, box, { video: false });
  previews.push({ box, stageEl, stage, state });
}

function scalePreviews() {
  for (const p of previews) p.stageEl.style.transform = `scale(${p.box.clientWidth / 1920})`;
}
scalePreviews();
new ResizeObserver(scalePreviews).observe(stageGrid);

for (const p of previews) p.stage.render(p.state, { animate: false });
// Drawing asks for the web fonts; once they are in, the text metrics change, so fit again.
await document.fonts.ready;
for (const p of previews) p.stage.refit();
document.body.dataset.ready = '1';
