// The screen manager and the Screens tab: which output windows are open, starting and
// stopping them, and sending each its own view of the live state.
//
// A window counts as open from a successful open_screen / open_stream_window until the
// program reports `screen:closed` for its label; the manager never decides on its own that a
// window has gone, so the operator closing it, Escape in an output and Stop all all end the
// same way. A window is sent state only after it said `output:ready`, when it can hear.
//
//   createScreens({ store, outputStateFor, onVideoState, onOutputGone })
//     → { activate(slot), toggle, presenting, pushAll, sendVideo, start, stop, dispose }
//   outputStateFor(state, settings) makes one screen's payload from the console's state.
//   The manager follows the store itself: a change to what is live reaches every open
//   screen before any of the console's own lists react to it (create the manager before
//   them, so its subscriber is the first).
import { emitTo, invoke, listen as listenBus } from '../core/api.js';
import { createDisposables, h, listen } from '../core/dom.js';
import { createSelect } from '../components/select.js';
import { BG_PRESETS, colorControl } from '../components/color-control.js';
import {
  STREAM_KEY,
  STREAM_LABEL,
  aspectFor,
  keysToStart,
  labelOf,
  loadScreenSettings,
  saveScreenSettings,
  screenKey,
  settingsOf,
} from './screen-settings.js';

const SCREEN_LABEL = /^(out-stream|out-[0-9]+)$/;
// The store keys that change what a screen shows.
const LIVE_KEYS = ['live', 'black', 'logo', 'outputOpen', 'media', 'themeList', 'serviceTimer', 'display'];
const STREAM_TITLE = 'Candlewick stream 1920×1080';

const SHOWS_HINT = {
  info: 'No slide text. Only the items in the theme that show information (clock, service timer, next slide, title).',
  live: 'Shows the live slide in the chosen theme. A stage theme can also show the clock, service timer, next slide and title.',
};

export function createScreens({ store, outputStateFor, onVideoState = null, onOutputGone = null }) {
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

  const keyOfLabel = (label) => {
    if (open.has(label)) return open.get(label);
    if (label === STREAM_LABEL) return STREAM_KEY;
    const d = displays?.find((x) => labelOf(x) === label);
    return d ? screenKey(d) : null;
  };

  function saveSetting(key, patch) {
    settings = { ...settings, [key]: { ...settingsOf(settings, key), ...patch } };
    saveScreenSettings(settings);
  }

  // ---- pushing ---------------------------------------------------------------------

  function pushTo(label) {
    const key = keyOfLabel(label);
    if (key == null) return;
    emitTo(label, 'output:state', outputStateFor(store.get(), settingsOf(settings, key))).catch(() => {
      // The window is closing; its screen:closed follows.
    });
  }

  const readyLabels = () => [...open.keys()].filter((label) => ready.has(label));

  function pushAll() {
    for (const label of readyLabels()) pushTo(label);
  }

  function sendVideo(command) {
    for (const label of readyLabels()) emitTo(label, 'output:video', command).catch(() => {});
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

  bag.add(
    listenBus('output:ready', (payload) => {
      const label = typeof payload === 'string' ? payload : payload?.label;
      if (typeof label !== 'string' || !SCREEN_LABEL.test(label)) return;
      ready.add(label);
      pushTo(label);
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

  function card({ key, title, hint, chips, note, useLabel }) {
    const s = settingsOf(settings, key);
    const themes = store.get().themeList ?? [];
    const rows = [
      choiceRow(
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
      ),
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
    );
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
      ...rows,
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
    const items = list.map((d, i) =>
      card({
        key: screenKey(d),
        title: `Screen ${i + 1}`,
        hint: `${d.name} · ${d.width}×${d.height}`,
        chips: [
          d.primary && { kind: 'chip-control', text: 'Control display' },
          openKeys.has(screenKey(d)) && { kind: 'chip-live', text: 'Presenting' },
        ].filter(Boolean),
        useLabel: 'Use this screen',
      }),
    );
    items.push(
      card({
        key: STREAM_KEY,
        title: 'Stream window',
        hint: '1920×1080 window',
        chips: openKeys.has(STREAM_KEY) ? [{ kind: 'chip-live', text: 'Presenting' }] : [],
        note: `A normal window for OBS. Add a Window Capture source and choose "${STREAM_TITLE}". It can show a different theme from the projector, for example the green screen lower third.`,
        useLabel: 'Use this window',
      }),
    );
    const empty = list.length === 0 ? h('p', { class: 'screens-empty' }, 'No screens found yet. Use Refresh.') : null;
    view.body.replaceChildren(...[empty, ...items].filter(Boolean));
  }

  function activate(slot) {
    if (!view && slot) {
      view = buildView(slot);
      setStatus(statusText);
    } else if (view && slot && view.root.parentNode !== slot) slot.replaceChildren(view.root);
    redraw();
    readDisplays();
  }

  return {
    activate,
    toggle,
    presenting,
    pushAll,
    sendVideo,
    start,
    stop,
    dispose() {
      bag.dispose();
      view?.root.remove();
      view = null;
    },
  };
}
