// The Settings dialog: what a church sets once rather than per service. Each page is built
// the first time its tab is shown and kept while the dialog is open, so the font list is only
// read when the Fonts page is opened.
//
//   showSettings({ store, openBibleDownloads }) → opens the dialog unless it is already open;
//   the installed Bibles are the store's `bibleVersions`, and the Bibles dialog is handed in
//   by the console, which owns the Bible tab's library
import { createDisposables, h, listen } from '../core/dom.js';
import { convertFileSrc, invoke } from '../core/api.js';
import { getJson, setJson } from '../core/prefs.js';
import { keyLabel } from '../core/shortcuts.js';
import { openModal } from '../components/modal.js';
import { createTabs } from '../components/tabs.js';
import { createSelect } from '../components/select.js';
import { confirmDialog, languageName } from '../components/form.js';
import { openLanguagePicker } from '../components/language-select.js';
import { createFontSelect } from '../components/font-select.js';
import { updateDisplay } from '../live/display-settings.js';
import { createOutputSettings } from '../live/display-panel.js';
import { getThemePref, setThemePref } from '../core/desktop.js';
import { autoCheckOn, checkForUpdates, setAutoCheck } from './updates.js';
import { createDiagnosticsSection } from '../core/error-log.js';
import { resetSettings, resetThemes } from './reset.js';
import { createSongUsageSection } from './song-usage.js';
import { createBackupsSection } from './backups-section.js';
import { createTeamSection } from './team-section.js';
import { SCRIPT_OF, loadSystemFonts, sampleText } from '../core/fonts.js';
import { renderLines, setLanguageStyles } from '../stage/index.js';
import { SAME_AS_THEME, fontLanguages, mergeLanguageStyle } from './text-styles.js';

const PAGES = [
  { id: 'general', label: 'General' },
  { id: 'output', label: 'Output' },
  { id: 'fonts', label: 'Fonts' },
  { id: 'bibles', label: 'Bibles' },
  { id: 'usage', label: 'Song usage' },
  { id: 'backups', label: 'Backups' },
  { id: 'team', label: 'Team devices' },
  { id: 'problems', label: 'Problems & reset' },
];

// "Same as theme" is a value of its own: the select shows an empty value as no choice.
const WEIGHTS = [
  { value: SAME_AS_THEME, label: SAME_AS_THEME },
  { value: '400', label: 'Regular' },
  { value: '500', label: 'Medium' },
  { value: '700', label: 'Bold' },
];
const LINE_HEIGHTS = [
  { value: SAME_AS_THEME, label: SAME_AS_THEME },
  { value: '1.2', label: 'Tight' },
  { value: '1.5', label: 'Normal' },
  { value: '1.75', label: 'Loose' },
  { value: '2', label: 'Very loose' },
  { value: '2.25', label: 'Extra loose' },
];
const SCALES = [80, 90, 100, 110, 120, 135, 150].map((n) => ({ value: String(n), label: n === 100 ? '100% (normal)' : `${n}%` }));

const THEMES_TEXT =
  'All themes go back to the originals (Default, Boxed, Lower third, Lower third on green screen, Side panel). Custom themes and your edits are deleted, and events and run-sheet items that used a theme go back to the default theme.';
const SETTINGS_TEXT =
  'The default background, the background fade, the fonts by language, the CCLI licence number, Auto-live, the Chords toggle, light or dark mode, pane sizes, the languages you added, and which event was used last.';
const NOT_TOUCHED =
  "Songs, the Bible, events and run sheets, and imported media are never touched. Each item's own background, text colour and transition stay as they are.";

// ---- small builders ------------------------------------------------------------------

const hint = (text) => h('p', { class: 'settings-hint' }, text);
const section = (title, ...children) => h('section', { class: 'settings-section' }, h('h3', {}, title), ...children);
const row = (label, control) => h('div', { class: 'display-row' }, h('span', { class: 'display-label' }, label), control);

function select(bag, label, options, value, onChange) {
  const s = bag.add(createSelect({ label, onChange }));
  s.setOptions(options);
  s.setValue(value);
  return s;
}

// Only the update host's own name may appear in the hints; an unknown one stays generic.
let updateHost = null;
function loadUpdateHost() {
  updateHost ??= invoke('get_update_host').then(
    (host) => String(host ?? ''),
    () => '',
  );
  return updateHost;
}

// ---- General ---------------------------------------------------------------------------

function buildGeneral(page, store, bag) {
  const colourMode = select(
    bag,
    'Colour mode',
    [
      { value: 'system', label: 'Match system' },
      { value: 'light', label: 'Light' },
      { value: 'dark', label: 'Dark' },
    ],
    getThemePref(),
    (v) => setThemePref(v),
  );
  page.append(
    section('Appearance', row('Colour mode', colourMode.el), hint('How the control window looks. The output screens use their theme.')),
  );

  // The church's licence number: the last part of each song's copyright line on the screens.
  const licence = h('input', {
    type: 'text',
    class: 'input settings-licence',
    id: 'settings-ccli-licence',
    'aria-label': 'CCLI licence number',
    inputmode: 'numeric',
    maxlength: 32,
    autocomplete: 'off',
    placeholder: 'e.g. 1234567',
    value: store.get().display?.ccliLicence ?? '',
  });
  bag.add(listen(licence, 'input', () => updateDisplay(store, { ccliLicence: licence.value.trim() })));
  page.append(
    section(
      'Song licence',
      row('CCLI licence number', licence),
      hint("Shown in each song's copyright line on the screens (a theme's Copyright layer), after the song's own CCLI number."),
    ),
  );

  const version = h('span', { class: 'settings-value' });
  invoke('get_app_version').then(
    (v) => {
      version.textContent = `Candlewick ${v}`;
    },
    () => {},
  );
  const auto = select(
    bag,
    'Check for updates automatically',
    [
      { value: 'on', label: 'Once a day' },
      { value: 'off', label: 'Never' },
    ],
    autoCheckOn() ? 'on' : 'off',
    (v) => setAutoCheck(v === 'on'),
  );
  const autoHint = hint('');
  const checkButton = h('button', { type: 'button', class: 'btn' }, 'Check for updates');
  const status = h('div', { class: 'settings-status', role: 'status' });
  const newsBox = h('div', { class: 'settings-update' });
  let lastState = null;
  let host = '';

  function drawStatus() {
    const text = {
      current: () => `You are up to date (version ${lastState.info?.current ?? ''}).`,
      none: () => 'No update has been published yet.',
      offline: () => `Could not reach ${host}. Check the internet connection and try again.`,
    }[lastState?.state];
    status.textContent = text ? text() : '';
    newsBox.replaceChildren();
    const update = store.get().update;
    if (!update?.newer) return;
    const link = update.download || update.page;
    newsBox.append(
      h('p', { class: 'settings-update-title' }, `Version ${update.version} is available${update.released ? ` (${update.released})` : ''}`),
      update.notes ? h('p', { class: 'settings-update-notes' }, update.notes) : null,
      hint('Close Candlewick, then open the downloaded installer. Your songs, events, themes and settings are kept.'),
    );
    if (link) {
      const download = h('button', { type: 'button', class: 'btn primary' }, 'Download');
      // The backend checks the link again; a refusal has nothing to offer the operator.
      download.addEventListener('click', () => invoke('open_download', { url: link }).catch(() => {}));
      newsBox.append(download);
    }
  }

  bag.add(
    listen(checkButton, 'click', async () => {
      checkButton.disabled = true;
      status.textContent = 'Checking…';
      newsBox.replaceChildren();
      const result = await checkForUpdates(store);
      lastState = result;
      drawStatus();
      checkButton.disabled = false;
    }),
  );
  bag.add(
    store.subscribe((_, keys) => {
      if (keys.includes('update')) drawStatus();
    }),
  );
  loadUpdateHost().then((name) => {
    host = name;
    autoHint.textContent = `Reads one small file from ${name}, once a day when the app starts, and tells you if a newer version is out. Nothing else is sent, and nothing is installed without you.`;
  });
  page.append(
    section(
      'Updates',
      row('Version', version),
      row('Automatic check', auto.el),
      autoHint,
      h('div', { class: 'settings-buttons' }, checkButton),
      status,
      newsBox,
    ),
  );
  drawStatus();
  return { syncColourMode: () => colourMode.setValue(getThemePref()) };
}

// ---- Output ------------------------------------------------------------------------------

function buildOutput(page, store, bag) {
  const background = bag.add(createOutputSettings(store));
  page.append(
    section('Slides', hint('Slide transition, speed and next-slide lines are set per theme, in the Themes tab.')),
    section('Background', background.el),
    section('Logo', ...buildLogo(store, bag)),
  );
}

// The picture the Logo button (Ctrl+L) shows full screen between items, on every screen but
// the stage display. Any picture of the media library.
function buildLogo(store, bag) {
  const thumb = h('img', { class: 'settings-logo-thumb', alt: '' });
  const name = h('span', { class: 'settings-logo-name' });
  const choose = h('button', { type: 'button', class: 'btn' }, 'Choose picture\u2026');
  const remove = h('button', { type: 'button', class: 'btn' }, 'Remove');
  const record = () => {
    const { display, media } = store.get();
    const item = display?.logoMedia != null ? media?.[display.logoMedia] : null;
    return item?.kind === 'image' ? item : null;
  };
  function paint() {
    const item = record();
    thumb.hidden = !item;
    if (item) thumb.src = convertFileSrc(item.thumb || item.path);
    name.textContent = item ? item.name : 'No logo chosen.';
    remove.hidden = !item;
    choose.textContent = item ? 'Choose another\u2026' : 'Choose picture\u2026';
  }
  bag.add(
    listen(choose, 'click', async () => {
      const { openMediaPicker } = await import('../media/media-picker.js');
      openMediaPicker({
        store,
        kind: 'image',
        title: 'Logo',
        selectedId: record()?.id ?? null,
        onPick: (item) => updateDisplay(store, { logoMedia: item.id }),
      });
    }),
  );
  bag.add(
    listen(remove, 'click', () => {
      updateDisplay(store, { logoMedia: null });
      store.set({ logo: false });
    }),
  );
  bag.add(
    store.subscribe((_, keys) => {
      if (keys.includes('display') || keys.includes('media')) paint();
    }),
  );
  paint();
  return [
    hint(`Shown full screen on the audience screens with the Logo button or ${keyLabel('Mod+l')}, between items. The stage display keeps its lyrics.`),
    h('div', { class: 'settings-logo' }, thumb, name, choose, remove),
  ];
}

// ---- Fonts ---------------------------------------------------------------------------------

function buildFonts(page, store, versions, bag) {
  let alive = true;
  bag.add(() => {
    alive = false;
  });
  let cards = createDisposables();
  bag.add(() => cards.dispose());

  const styles = () => store.get().display?.langFonts ?? {};

  async function rebuild() {
    page.replaceChildren(h('p', { class: 'settings-hint' }, 'Loading…'));
    const songLangs = await invoke('song_languages').then(
      (list) => (Array.isArray(list) ? list : []),
      () => [],
    );
    if (!alive) return;
    const added = getJson('fontLangs', []);
    const langs = fontLanguages(
      songLangs,
      (versions ?? []).map((v) => v?.lang),
      Array.isArray(added) ? added : [],
      Object.keys(styles()),
    );
    cards.dispose();
    cards = createDisposables();
    const samples = [];
    const redrawSamples = () => {
      for (const { el, code } of samples) {
        el.replaceChildren();
        renderLines(el, [{ text: sampleText(code), lang: code }]);
      }
    };
    const change = (code, patch) => {
      const next = mergeLanguageStyle(styles(), code, patch);
      // Applied to this page first so the sample redraws at once; the display setting then
      // reaches the screens, previews and lists.
      setLanguageStyles(next);
      redrawSamples();
      updateDisplay(store, { langFonts: next });
    };

    const list = h('div', { class: 'settings-cards' });
    for (const code of langs) {
      const name = languageName(code);
      const title = name && name !== code ? `${name} (${code})` : code;
      const label = name || code;
      const style = styles()[code] ?? {};
      const sample = h('div', { class: 'settings-sample stage-lines' });
      samples.push({ el: sample, code });
      // A language the font scan has no script for is not filtered: every family is offered.
      const font = cards.add(
        createFontSelect({ label: `${label} font`, installedFonts: loadSystemFonts, script: SCRIPT_OF[code] ?? null, inherit: true, onChange: (v) => change(code, { font: v }) }),
      );
      font.setValue(style.font ?? '');
      const weight = select(cards, `${label} weight`, WEIGHTS, style.weight != null ? String(style.weight) : SAME_AS_THEME, (v) =>
        change(code, { weight: v === SAME_AS_THEME ? v : Number(v) }),
      );
      const spacing = select(cards, `${label} line spacing`, LINE_HEIGHTS, style.line_height != null ? String(style.line_height) : SAME_AS_THEME, (v) =>
        change(code, { line_height: v === SAME_AS_THEME ? v : Number(v) }),
      );
      const size = select(cards, `${label} size`, SCALES, String(style.scale ?? 100), (v) => change(code, { scale: Number(v) }));
      list.append(
        h(
          'div',
          { class: 'settings-card', dataset: { lang: code } },
          h('h4', {}, title),
          sample,
          row('Font', font.el),
          row('Weight', weight.el),
          row('Line spacing', spacing.el),
          row('Size', size.el),
        ),
      );
    }
    redrawSamples();

    const add = h('button', { type: 'button', class: 'btn' }, 'Add a language');
    cards.add(
      listen(add, 'click', () => {
        openLanguagePicker({
          onPick: (code) => {
            const known = getJson('fontLangs', []);
            setJson('fontLangs', fontLanguages(Array.isArray(known) ? known : [], [code]));
            rebuild();
          },
        });
      }),
    );
    page.replaceChildren(
      section(
        'Fonts by language',
        hint(
          'Choose a font, weight, line spacing and size for the languages you use. They apply to the output screens, the previews and the slide lists. A font must be installed on this computer; the list shows the fonts that can draw each language. Songs and Bibles in another language appear here too, or add one yourself.',
        ),
        langs.length ? list : hint('No languages yet. Add one below.'),
        h('div', { class: 'settings-buttons' }, add),
      ),
    );
  }
  rebuild();
}

// ---- Bibles --------------------------------------------------------------------------------

function buildBibles(page, openBibleDownloads, bag) {
  const manage = h('button', { type: 'button', class: 'btn' }, 'Manage Bibles');
  bag.add(listen(manage, 'click', () => openBibleDownloads()));
  page.append(section('Bible versions', hint('Download more Bibles, or remove ones you do not use.'), h('div', { class: 'settings-buttons' }, manage)));
}

// ---- Problems & reset ------------------------------------------------------------------------

function buildProblems(page, store, bag, afterReset) {
  const diagnostics = bag.add(createDiagnosticsSection());
  const status = h('p', { class: 'settings-status settings-reset-status', role: 'status' });
  const entries = [
    ['Themes', 'Put the themes back to how they came.', 'Reset themes', [THEMES_TEXT], () => resetThemes(store)],
    ['Other settings', 'Put display and layout preferences back to the start.', 'Reset settings', [SETTINGS_TEXT], () => resetSettings(store)],
    [
      'Both',
      'A factory reset of how the app looks and behaves, keeping all your data.',
      'Reset themes and settings',
      [THEMES_TEXT, SETTINGS_TEXT],
      async () => {
        await resetThemes(store);
        resetSettings(store);
      },
    ],
  ];
  const rows = entries.map(([heading, text, label, texts, action]) => {
    const b = h('button', { type: 'button', class: 'btn' }, label);
    bag.add(
      listen(b, 'click', async () => {
        status.textContent = '';
        const yes = await confirmDialog({
          openModal,
          title: label,
          confirmLabel: 'Reset',
          build: (body) => body.append(h('p', {}, `Will be reset: ${texts.join(' ')}`), h('p', {}, `Not touched: ${NOT_TOUCHED}`)),
        });
        if (!yes) return;
        try {
          await action();
          afterReset();
          status.textContent = 'Done.';
        } catch (error) {
          status.textContent = error?.message ?? String(error);
        }
      }),
    );
    return h('div', { class: 'settings-reset' }, h('h4', {}, heading), hint(text), b);
  });
  page.append(
    diagnostics.el,
    section('Reset', hint('Each reset asks first and says what changes. Songs, the Bible, events and media are never touched.'), ...rows, status),
  );
}

// ---- the dialog ---------------------------------------------------------------------------------

let openDialog = null;

export function showSettings({ store, openBibleDownloads, page: firstPage = 'general' }) {
  if (openDialog) return openDialog;
  let general = null;
  openDialog = openModal({
    title: 'Settings',
    wide: true,
    actions: [{ label: 'Close', primary: true, onClick: (close) => close() }],
    onClose: () => {
      openDialog = null;
    },
    build(body, bag) {
      const pages = new Map();
      const holder = h('div', { class: 'settings-page' });
      function show(id) {
        for (const [pid, el] of pages) el.hidden = pid !== id;
        if (pages.has(id)) return;
        const page = h('div', { class: 'settings-tabpage', role: 'tabpanel', dataset: { page: id } });
        pages.set(id, page);
        holder.append(page);
        if (id === 'general') general = buildGeneral(page, store, bag);
        else if (id === 'output') buildOutput(page, store, bag);
        else if (id === 'fonts') buildFonts(page, store, store.get().bibleVersions, bag);
        else if (id === 'bibles') buildBibles(page, openBibleDownloads, bag);
        else if (id === 'usage') page.append(bag.add(createSongUsageSection({ open: openModal })).el);
        else if (id === 'backups') page.append(bag.add(createBackupsSection({ open: openModal })).el);
        else if (id === 'team') page.append(bag.add(createTeamSection()).el);
        else buildProblems(page, store, bag, () => general?.syncColourMode());
      }
      const start = PAGES.some((p) => p.id === firstPage) ? firstPage : 'general';
      const tabs = bag.add(createTabs({ label: 'Settings sections', tabs: PAGES, value: start, onChange: show }));
      tabs.el.classList.add('settings-tabs');
      body.classList.add('settings-body');
      body.append(tabs.el, holder);
      show(start);
    },
  });
  return openDialog;
}
