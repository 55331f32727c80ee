// The screen manager and the Screens tab: which output windows are open, starting and
// stopping them, and sending each its own view of the live state.
//
// Every screen is also a browser source: a page at an address of its own that a streaming
// program shows (see the program's source server). While such a page is connected the
// screen is sent its state the same way, window or not; a screen may also be only that
// (added with "Add browser source"), with no window at all.
//
// A window counts as open from a successful open_screen / open_stream_window until the
// program reports `screen:closed` for its label; the manager never decides on its own that a
// window has gone, so the operator closing it, Escape in an output and Stop all all end the
// same way. A window is sent state only after it said `output:ready`, when it can hear.
//
//   createScreens({ store, outputStateFor, onVideoState, onOutputGone, onScreensChanged })
//     → { activate(slot), toggle, presenting, pushAll, sendVideo, stageScreen, start, stop, dispose }
//   outputStateFor(state, settings) makes one screen's payload from the console's state;
//   onScreensChanged() is told when a screen's settings change or one opens or closes.
//   The manager follows the store itself: a change to what is live reaches every open
//   screen before any of the console's own lists react to it (create the manager before
//   them, so its subscriber is the first).
import { emitTo, emitToSource, invoke, listen as listenBus } from '../core/api.js';
import { createDisposables, h, listen } from '../core/dom.js';
import { isStageScreen } from '../live/live-state.js';
import { createSelect } from '../components/select.js';
import { BG_PRESETS, colorControl } from '../components/color-control.js';
import {
  SOURCE_ONLY_LABEL,
  STREAM_KEY,
  STREAM_LABEL,
  aspectFor,
  keysToStart,
  labelOf,
  loadScreenSettings,
  saveScreenSettings,
  screenKey,
  settingsOf,
  sourceOnlyKey,
} from './screen-settings.js';

const SCREEN_LABEL = /^(out-stream|out-[0-9]+)$/;
const SOURCE_LABEL = /^(out-stream|out-[0-9]+|src-[1-9][0-9]{0,7})$/;
const STREAM_SIZE = { width: 1920, height: 1080 };
const NEW_SOURCE_SIZE = { width: 1920, height: 1080 };
// The store keys that change what a screen shows.
const LIVE_KEYS = ['live', 'black', 'logo', 'outputOpen', 'media', 'themeList', 'serviceTimer', 'display'];
const STREAM_TITLE = 'Candlewick stream 1920×1080';

/** The local date as YYYY-MM-DD. */
export function localDay(d) {
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

const SHOWS_HINT = {
  info: 'No slide text. Only the items in the theme that show information (clock, service timer, next slide, title).',
  live: 'Shows the live slide in the chosen theme. A stage theme can also show the clock, service timer, next slide and title.',
};

export function createScreens({ store, outputStateFor, onVideoState = null, onOutputGone = null, onScreensChanged = null }) {
  const bag = createDisposables();
  let displays = null; // the last list_monitors answer; null until read
  let settings = loadScreenSettings();
  const open = new Map(); // window label → screen key
  // Labels whose page said output:ready. Nothing is sent to a window before that: it could
  // not hear it, and a state sent the long way while its page starts could arrive after one
  // handed straight to it, putting an older slide back on the screen.
  const ready = new Set();
  let view = null; // the Screens tab, built on first activate
  let statusText = ''; // kept while the tab is not built, so a failure from the toolbar shows later
  // Browser sources: the pages connected now (label → how many), the address of each
  // screen as the program answered it ({ url } or { error }), and the program's
  // browser_sources answer ({ port, listening, problem, sources }; null until read).
  const sourcePages = new Map();
  const sourceUrls = new Map();
  let sourceInfo = null;

  const keyOfLabel = (label) => {
    if (open.has(label)) return open.get(label);
    if (label === STREAM_LABEL) return STREAM_KEY;
    if (SOURCE_ONLY_LABEL.test(label)) return sourceOnlyKey(label);
    const d = displays?.find((x) => labelOf(x) === label);
    return d ? screenKey(d) : null;
  };

  function saveSetting(key, patch) {
    settings = { ...settings, [key]: { ...settingsOf(settings, key), ...patch } };
    saveScreenSettings(settings);
    onScreensChanged?.();
  }

  // The screen the musicians watch, for the phones' Stage view: an open one first, else one
  // set up as a stage screen that is not open now ({ settings, aspect }, or null).
  function stageScreen() {
    const themes = store.get().themes ?? {};
    const keys = [...new Set([...open.values(), ...Object.keys(settings)])];
    const key = keys.find((k) => {
      const s = settingsOf(settings, k);
      return isStageScreen(s, s.themeId != null ? themes[s.themeId]?.theme : null);
    });
    if (key == null) return null;
    const d = displays?.find((x) => screenKey(x) === key);
    return { settings: settingsOf(settings, key), aspect: d?.height > 0 ? d.width / d.height : 16 / 9 };
  }

  // ---- pushing ---------------------------------------------------------------------

  // To the screen's window (once it said output:ready) and its browser source pages (while
  // any is connected), each its own way: one payload for both.
  function pushTo(label, { toWindow = ready.has(label), toSource = sourcePages.has(label) } = {}) {
    if (!toWindow && !toSource) return;
    const key = keyOfLabel(label);
    if (key == null) return;
    const payload = outputStateFor(store.get(), settingsOf(settings, key));
    // The source's request leaves first: handing the state to a window draws it there at
    // once, and the request need not wait for that.
    if (toSource) emitToSource(label, 'source:state', payload).catch(() => {});
    if (toWindow) {
      emitTo(label, 'output:state', payload).catch(() => {
        // The window is closing; its screen:closed follows.
      });
    }
  }

  const readyLabels = () => [...open.keys()].filter((label) => ready.has(label));

  function pushAll() {
    const readyNow = new Set(readyLabels());
    for (const label of new Set([...readyNow, ...sourcePages.keys()])) {
      pushTo(label, { toWindow: readyNow.has(label), toSource: sourcePages.has(label) });
    }
  }

  function sendVideo(command) {
    for (const label of readyLabels()) emitTo(label, 'output:video', command).catch(() => {});
    for (const label of sourcePages.keys()) emitToSource(label, 'source:video', command).catch(() => {});
  }

  // ---- starting and stopping ---------------------------------------------------------

  function setStatus(text) {
    statusText = text ?? '';
    if (!view) return;
    view.status.textContent = statusText;
    view.status.hidden = !statusText;
  }
  const fail = (error) => setStatus(String(error));

  function changed() {
    const aspect = aspectFor(displays ?? [], [...open.values()]);
    const patch = { outputOpen: open.size > 0 };
    if (aspect != null) patch.outputAspect = aspect;
    store.set(patch);
    redraw();
    onScreensChanged?.();
  }

  async function readDisplays() {
    try {
      const list = await invoke('list_monitors');
      displays = Array.isArray(list) ? list : [];
    } catch (error) {
      fail(error);
      displays ??= [];
    }
    redraw();
    return displays;
  }

  async function startKey(key) {
    try {
      if (key === STREAM_KEY) {
        if (open.has(STREAM_LABEL)) return;
        await invoke('open_stream_window');
        open.set(STREAM_LABEL, STREAM_KEY);
      } else {
        const d = displays?.find((x) => screenKey(x) === key);
        if (!d || open.has(labelOf(d))) return;
        await invoke('open_screen', { label: labelOf(d), x: d.x, y: d.y });
        open.set(labelOf(d), key);
      }
      changed();
    } catch (error) {
      fail(error);
    }
  }

  async function stopKey(key) {
    for (const [label, k] of [...open]) {
      if (k !== key) continue;
      try {
        await invoke('close_screen', { label });
      } catch (error) {
        fail(error);
      }
    }
  }

  async function start() {
    setStatus('');
    if (displays == null) await readDisplays();
    const { keys, picked } = keysToStart(displays, settings);
    if (keys.length === 0) {
      setStatus('No screens were found.');
      return;
    }
    if (picked) {
      saveSetting(picked, { on: true });
      redraw();
    }
    // One after another: a display that moved away fails alone and the rest still start.
    for (const key of keys) await startKey(key);
  }

  async function stop() {
    try {
      await invoke('close_all_screens');
    } catch (error) {
      fail(error);
    }
  }

  const presenting = () => open.size > 0;
  const toggle = () => (presenting() ? stop() : start());

  // ---- song usage ----------------------------------------------------------------------

  // A song counts as used once it is live while someone sees it: an output window is open
  // or a browser source is connected (the previews alone are not a showing). The program
  // keeps one use per song per event per day; the uses already sent this session are not
  // sent again on every slide.
  const counted = new Set();
  function countUse() {
    const live = store.get().live;
    const song = live?.song;
    if (song?.id == null || (open.size === 0 && sourcePages.size === 0)) return;
    const eventId = live.eventId ?? null;
    const key = `${song.id}:${eventId ?? ''}:${localDay(new Date())}`;
    if (counted.has(key)) return;
    counted.add(key);
    invoke('record_song_use', { songId: song.id, eventId }).catch(() => counted.delete(key));
  }

  bag.add(
    listenBus('output:ready', (payload) => {
      const label = typeof payload === 'string' ? payload : payload?.label;
      if (typeof label !== 'string' || !SCREEN_LABEL.test(label)) return;
      ready.add(label);
      pushTo(label);
    }),
  );
  bag.add(
    listenBus('source:ready', (payload) => {
      const label = payload?.label;
      if (typeof label !== 'string' || !SOURCE_LABEL.test(label)) return;
      const before = sourcePages.get(label) ?? 0;
      sourcePages.set(label, before + 1);
      pushTo(label, { toWindow: false, toSource: true });
      countUse();
      if (before === 0) redraw();
    }),
  );
  bag.add(
    listenBus('source:gone', (payload) => {
      const label = payload?.label;
      const left = (sourcePages.get(label) ?? 0) - 1;
      if (!sourcePages.has(label)) return;
      if (left > 0) sourcePages.set(label, left);
      else {
        sourcePages.delete(label);
        redraw();
      }
    }),
  );
  bag.add(
    listenBus('screen:closed', (label) => {
      if (typeof label !== 'string') return;
      ready.delete(label);
      if (!open.delete(label)) return;
      onOutputGone?.(label);
      changed();
    }),
  );
  bag.add(
    listenBus('output:video-state', (report) => {
      if (report && open.has(report.label)) onVideoState?.(report);
    }),
  );
  bag.add(
    store.subscribe((_, keys) => {
      if (LIVE_KEYS.some((key) => keys.includes(key))) pushAll();
      if (keys.includes('live') || keys.includes('outputOpen')) countUse();
      if (keys.includes('themeList')) redraw();
    }),
  );

  // ---- the Screens tab ---------------------------------------------------------------

  function buildView(slot) {
    const status = h('div', { class: 'screens-status', role: 'status', hidden: true });
    const identify = h('button', { type: 'button', class: 'btn' }, 'Identify screens');
    const refresh = h('button', { type: 'button', class: 'btn' }, 'Refresh');
    const startBtn = h('button', { type: 'button', class: 'btn primary' }, 'Start presenting');
    const stopBtn = h('button', { type: 'button', class: 'btn', disabled: true }, 'Stop all');
    const body = h('div', { class: 'screens-body' });
    const root = h(
      'section',
      { class: 'screens-view', 'aria-label': 'Screens' },
      h('div', { class: 'screens-head' }, status, h('div', { class: 'screens-actions' }, identify, refresh, startBtn, stopBtn)),
      body,
    );
    const cards = createDisposables();
    bag.add(() => cards.dispose());
    bag.add(
      listen(identify, 'click', () => {
        setStatus('');
        invoke('identify_screens').catch(fail);
      }),
    );
    bag.add(
      listen(refresh, 'click', () => {
        setStatus('');
        readDisplays();
      }),
    );
    bag.add(listen(startBtn, 'click', () => start()));
    bag.add(listen(stopBtn, 'click', () => stop()));
    slot.replaceChildren(root);
    return { root, status, body, startBtn, stopBtn, cards };
  }

  function choiceRow(label, rowLabel, options, value, onChange) {
    const select = createSelect({ label, onChange });
    select.setOptions(options);
    select.setValue(value);
    return h('div', { class: 'screen-row' }, h('span', { class: 'screen-row-label' }, rowLabel), select.el);
  }

  // ---- browser sources ---------------------------------------------------------------

  async function readSources() {
    try {
      sourceInfo = await invoke('browser_sources');
    } catch (error) {
      sourceInfo = { port: null, listening: false, problem: String(error), sources: [] };
    }
    redraw();
  }

  // The address of a screen's page, asked for once and kept (it changes only by New key or
  // another port, which ask again).
  const asking = new Set();
  function askUrl(label) {
    if (sourceUrls.has(label) || asking.has(label)) return;
    asking.add(label);
    invoke('browser_source_url', { label })
      .then((answer) => sourceUrls.set(label, { url: String(answer?.url ?? '') }))
      .catch((error) => sourceUrls.set(label, { error: String(error) }))
      .finally(() => {
        asking.delete(label);
        redraw();
      });
  }

  async function copyAddress(input, title) {
    const text = input.value;
    if (!text) return;
    try {
      await navigator.clipboard.writeText(text);
      setStatus(`The address of ${title} is copied.`);
    } catch {
      // No clipboard for this page (a browser that refuses it): the address is selected
      // for Ctrl+C instead.
      input.focus();
      input.select();
      setStatus('The address is selected: copy it with the keyboard.');
    }
  }

  async function renewKey(label, title) {
    setStatus('');
    try {
      const answer = await invoke('new_browser_source_key', { label });
      sourceUrls.set(label, { url: String(answer?.url ?? '') });
      setStatus(`${title} has a new address. The old one no longer works: give the new one to OBS.`);
    } catch (error) {
      fail(error);
    }
    redraw();
  }

  // The card's browser source rows: the address with Copy, the size to give OBS and New key.
  function sourceRows(label, title, size) {
    askUrl(label);
    const known = sourceUrls.get(label);
    const address = h('input', {
      type: 'text',
      class: 'input source-address',
      readonly: true,
      value: known?.url ?? '',
      placeholder: known?.error ?? 'Asking the program…',
      'aria-label': `Browser source address of ${title}`,
    });
    const copy = h('button', { type: 'button', class: 'btn', disabled: !known?.url }, 'Copy');
    const renew = h('button', { type: 'button', class: 'btn', disabled: !known?.url }, 'New key');
    view.cards.add(listen(copy, 'click', () => copyAddress(address, title)));
    view.cards.add(listen(renew, 'click', () => renewKey(label, title)));
    return [
      h(
        'div',
        { class: 'screen-row screen-source' },
        h('span', { class: 'screen-row-label' }, 'Browser source'),
        h('div', { class: 'source-line' }, address, copy),
      ),
      h(
        'div',
        { class: 'screen-row' },
        h('span', { class: 'screen-row-label' }, 'Size for OBS'),
        h('div', { class: 'source-line' }, h('span', { class: 'source-size' }, `${size.width}×${size.height}`), renew),
      ),
    ];
  }

  async function usePort(port) {
    setStatus('');
    try {
      sourceInfo = await invoke('set_browser_source_port', { port });
      sourceUrls.clear();
      setStatus(`The browser sources are now on port ${sourceInfo.port}. Give OBS the new addresses.`);
    } catch (error) {
      fail(error);
    }
    redraw();
  }

  function sourcesSection() {
    const info = sourceInfo;
    const port = h('input', {
      type: 'number',
      class: 'input source-port',
      min: '1',
      max: '65535',
      value: info?.port != null ? String(info.port) : '',
      'aria-label': 'Browser source port',
    });
    const apply = h('button', { type: 'button', class: 'btn' }, 'Use this port');
    const add = h('button', { type: 'button', class: 'btn' }, 'Add browser source');
    const another = info?.problem ? h('button', { type: 'button', class: 'btn' }, 'Take another port') : null;
    view.cards.add(
      listen(apply, 'click', () => {
        const n = Number(port.value);
        if (!Number.isInteger(n) || n < 1 || n > 65535) return setStatus('A port is a number from 1 to 65535.');
        usePort(n);
      }),
    );
    if (another) view.cards.add(listen(another, 'click', () => usePort(0)));
    view.cards.add(
      listen(add, 'click', async () => {
        setStatus('');
        try {
          await invoke('add_browser_source', NEW_SOURCE_SIZE);
        } catch (error) {
          fail(error);
        }
        readSources();
      }),
    );
    return h(
      'section',
      { class: 'screens-sources', 'aria-label': 'Browser sources' },
      h('h3', {}, 'Browser sources'),
      h(
        'p',
        { class: 'screen-hint' },
        'Every screen is also a page for OBS: add a Browser source with the address and size from its card, and turn on Transparent for lyrics over the video. The addresses stay the same when the program starts again.',
      ),
      info?.problem ? h('p', { class: 'screen-note source-problem', role: 'alert' }, info.problem, ' ', another) : null,
      h('div', { class: 'screen-row' }, h('span', { class: 'screen-row-label' }, 'Port'), h('div', { class: 'source-line' }, port, apply)),
      h('div', { class: 'screens-actions' }, add),
    );
  }

  function card({ key, label, title, hint, chips, note, useLabel, size, removable = false }) {
    const s = settingsOf(settings, key);
    const themes = store.get().themeList ?? [];
    const rows = [
      useLabel
        ? choiceRow(
            useLabel,
            useLabel,
            [
              { value: 'no', label: 'No' },
              { value: 'yes', label: 'Yes' },
            ],
            s.on ? 'yes' : 'no',
            (v) => {
              saveSetting(key, { on: v === 'yes' });
              if (presenting()) (v === 'yes' ? startKey(key) : stopKey(key));
            },
          )
        : null,
      choiceRow(
        'Theme',
        'Theme',
        [{ value: 'follow', label: 'Follow the live theme' }, ...themes.map((t) => ({ value: String(t.id), label: t.name }))],
        s.themeId == null ? 'follow' : String(s.themeId),
        (v) => {
          saveSetting(key, { themeId: v === 'follow' ? null : Number(v) });
          pushAll();
          redraw();
        },
      ),
      choiceRow(
        'Background',
        'Background',
        [
          { value: 'follow', label: 'Follow the live background' },
          { value: 'color', label: 'Plain colour' },
        ],
        s.bgMode,
        (v) => {
          saveSetting(key, { bgMode: v });
          pushAll();
          redraw();
        },
      ),
    ];
    if (s.bgMode === 'color') {
      const colour = colorControl(
        BG_PRESETS,
        'Screen background colour',
        () => settingsOf(settings, key).bgColor,
        (hex) => {
          saveSetting(key, { bgColor: hex });
          pushAll();
        },
      );
      rows.push(h('div', { class: 'screen-row' }, h('span', { class: 'screen-row-label' }, 'Colour'), colour.el));
    }
    rows.push(
      choiceRow(
        'What this screen shows',
        'Shows',
        [
          { value: 'live', label: 'The live slide' },
          { value: 'info', label: 'Clock, timer and info only' },
        ],
        s.shows,
        (v) => {
          saveSetting(key, { shows: v });
          pushAll();
          redraw();
        },
      ),
      h('p', { class: 'screen-hint' }, SHOWS_HINT[s.shows] ?? SHOWS_HINT.live),
      choiceRow(
        `Transparent background of ${title}`,
        'Transparent',
        [
          { value: 'no', label: 'No' },
          { value: 'yes', label: 'Yes, for a browser source over video' },
        ],
        s.transparent ? 'yes' : 'no',
        (v) => {
          saveSetting(key, { transparent: v === 'yes' });
          pushAll();
        },
      ),
      ...sourceRows(label, title, size),
    );
    let remove = null;
    if (removable) {
      remove = h('button', { type: 'button', class: 'btn' }, 'Remove');
      view.cards.add(
        listen(remove, 'click', async () => {
          setStatus('');
          try {
            await invoke('remove_browser_source', { label });
            sourceUrls.delete(label);
          } catch (error) {
            fail(error);
          }
          readSources();
        }),
      );
    }
    return h(
      'article',
      { class: ['screen-card', open.size && [...open.values()].includes(key) && 'is-presenting'], dataset: { key } },
      h(
        'header',
        { class: 'screen-card-head' },
        h('div', { class: 'screen-card-title' }, h('h3', {}, title), ...chips.map((c) => h('span', { class: ['chip', c.kind] }, c.text))),
        h('div', { class: 'screen-card-hint' }, hint),
      ),
      note ? h('p', { class: 'screen-note' }, note) : null,
      ...rows.filter(Boolean),
      remove ? h('div', { class: 'screens-actions' }, remove) : null,
    );
  }

  function redraw() {
    if (!view) return;
    view.startBtn.disabled = presenting();
    view.stopBtn.disabled = !presenting();
    view.cards.dispose();
    view.cards = createDisposables();
    const openKeys = new Set(open.values());
    const list = displays ?? [];
    const onAir = (label) => sourcePages.has(label) && { kind: 'chip-live', text: 'Browser source open' };
    const items = list.map((d, i) =>
      card({
        key: screenKey(d),
        label: labelOf(d),
        title: `Screen ${i + 1}`,
        hint: `${d.name} · ${d.width}×${d.height}`,
        chips: [
          d.primary && { kind: 'chip-control', text: 'Control display' },
          openKeys.has(screenKey(d)) && { kind: 'chip-live', text: 'Presenting' },
          onAir(labelOf(d)),
        ].filter(Boolean),
        useLabel: 'Use this screen',
        size: { width: d.width, height: d.height },
      }),
    );
    items.push(
      card({
        key: STREAM_KEY,
        label: STREAM_LABEL,
        title: 'Stream window',
        hint: '1920×1080 window',
        chips: [openKeys.has(STREAM_KEY) && { kind: 'chip-live', text: 'Presenting' }, onAir(STREAM_LABEL)].filter(Boolean),
        note: `A normal window for OBS. Add a Window Capture source and choose "${STREAM_TITLE}", or a Browser source with the address below. It can show a different theme from the projector, for example a lower third.`,
        useLabel: 'Use this window',
        size: STREAM_SIZE,
      }),
    );
    for (const [i, source] of (sourceInfo?.sources ?? []).entries()) {
      if (!SOURCE_ONLY_LABEL.test(source?.label ?? '')) continue;
      const size = { width: source.width, height: source.height };
      items.push(
        card({
          key: sourceOnlyKey(source.label),
          label: source.label,
          title: `Browser source ${i + 1}`,
          hint: `No window · ${size.width}×${size.height}`,
          chips: [onAir(source.label)].filter(Boolean),
          useLabel: null,
          size,
          removable: true,
        }),
      );
    }
    const empty = list.length === 0 ? h('p', { class: 'screens-empty' }, 'No screens found yet. Use Refresh.') : null;
    view.body.replaceChildren(...[empty, ...items, sourcesSection()].filter(Boolean));
  }

  function activate(slot) {
    if (!view && slot) {
      view = buildView(slot);
      setStatus(statusText);
    } else if (view && slot && view.root.parentNode !== slot) slot.replaceChildren(view.root);
    redraw();
    readDisplays();
    readSources();
  }

  return {
    activate,
    toggle,
    presenting,
    pushAll,
    sendVideo,
    stageScreen,
    start,
    stop,
    dispose() {
      bag.dispose();
      view?.root.remove();
      view = null;
    },
  };
}
