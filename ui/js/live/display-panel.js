// The controls of the display settings: the "Display settings" section of each Live pane and
// the Settings dialog's set-once output options. The settings themselves, their defaults and
// storage are in display-settings.js.
//
//   createOutputSettings(store)       → the Settings dialog's set-once options
//   createDisplayPanel(store, opts)   → the "Display settings" section of a Live pane
import { createDisposables, h, listen } from '../core/dom.js';
import { createSelect } from '../components/select.js';
import { FG_PRESETS, colorControl } from '../components/color-control.js';
import { DEFAULT_DISPLAY, TRANSITIONS, backgroundPicker, describeDefaultBackground, updateDisplay } from './display-settings.js';

// ---- small builders ----------------------------------------------------------------

function selectRow(label, rowLabel, options, onChange) {
  const select = createSelect({ label, onChange });
  select.setOptions(options.map((o) => ({ ...o, value: String(o.value) })));
  const row = h('div', { class: 'display-row' }, h('span', { class: 'display-label' }, rowLabel), select.el);
  return { row, select, set: (v) => select.setValue(String(v)) };
}

const BG_SPEEDS = [
  { value: 200, label: 'Fast' },
  { value: 400, label: 'Normal' },
  { value: 800, label: 'Slow' },
  { value: 1500, label: 'Very slow' },
];

export function createOutputSettings(store) {
  const bag = createDisposables();
  const change = selectRow(
    'Background change',
    'Background change',
    [
      { value: 'fade', label: 'Fade' },
      { value: 'none', label: 'Instant' },
    ],
    (v) => updateDisplay(store, { bgTransition: v }),
  );
  const speed = selectRow('Background fade speed', 'Background speed', BG_SPEEDS, (v) =>
    updateDisplay(store, { bgTransitionMs: Number(v) }),
  );
  const el = h('div', { class: 'display-panel output-settings' }, change.row, speed.row);
  function sync() {
    const d = store.get().display ?? DEFAULT_DISPLAY;
    change.set(d.bgTransition);
    speed.set(d.bgTransitionMs);
  }
  bag.add(
    store.subscribe((_, keys) => {
      if (keys.includes('display')) sync();
    }),
  );
  sync();
  return {
    el,
    sync,
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}

// ---- the panel -----------------------------------------------------------------------

const TRANSLIT_CHOICES = [
  { value: 'off', label: 'Original only' },
  { value: 'both', label: 'Original + Latin' },
  { value: 'under', label: 'Latin under each line' },
  { value: 'only', label: 'Latin only' },
];

const LINE_CHOICES = [
  { value: 0, label: 'All lines' },
  { value: 1, label: '1 line' },
  { value: 2, label: '2 lines' },
  { value: 3, label: '3 lines' },
  { value: 4, label: '4 lines' },
  { value: 6, label: '6 lines' },
];

const SAME_AS_EVENT = '__event';
const SAME_AS_THEME = '__theme';

/**
 * options:
 *   backgroundLabel   row label (default "Background")
 *   background        a target instead of the display default: { describe() → {label, color,
 *                     image}, disabled(), edit(), subscribe(fn) → undo }
 *   theme             a target: { get() → id|null, set(id), disabled(), label, rowLabel }
 *   itemColor         { get() → hex, set(hex|null), disabled() }  (Events tab)
 *   itemTransition    { get() → name|null, set(name|null), disabled() }  (Events tab)
 *   openBackgroundPicker  the picker to use (default: the Media tab's, when present)
 */
export function createDisplayPanel(store, options = {}) {
  const bag = createDisposables();
  const el = h('div', { class: 'display-panel' });

  // 1. Background
  const swatch = h('span', { class: 'display-swatch', 'aria-hidden': 'true' });
  const bgText = h('span', { class: 'display-bg-text' });
  const bgButton = h('button', { type: 'button', class: 'btn display-bg-btn' }, swatch, bgText);
  const bgLabel = options.backgroundLabel ?? 'Background';
  bgButton.setAttribute('aria-label', bgLabel);
  el.append(h('div', { class: 'display-row' }, h('span', { class: 'display-label' }, bgLabel), bgButton));
  bag.add(
    listen(bgButton, 'click', async () => {
      if (options.background) {
        options.background.edit();
        return;
      }
      const d = store.get().display ?? DEFAULT_DISPLAY;
      const open = await backgroundPicker(options);
      open({
        store,
        title: 'Default background',
        current: {
          mode: d.bgMode === 'media' ? 'media' : 'color',
          color: d.bg,
          media_id: d.bgMedia,
          dim: d.bgDim,
          fit: d.bgFit,
        },
        onPick(payload) {
          if (payload?.mode === 'media') {
            updateDisplay(store, {
              bgMode: 'media',
              bgMedia: payload.media_id,
              bgDim: payload.dim ?? 0,
              bgFit: payload.fit ?? 'cover',
            });
          } else if (payload?.mode === 'color') {
            updateDisplay(store, { bgMode: 'color', bg: payload.color });
          }
        },
      });
    }),
  );

  // 2. Theme
  const themeTarget = options.theme ?? null;
  const themeSelect = createSelect({
    label: themeTarget?.label ?? 'Theme',
    onChange(v) {
      const id = v === SAME_AS_EVENT ? null : Number(v);
      if (themeTarget) themeTarget.set(id);
      else updateDisplay(store, { themeId: id });
    },
  });
  const editThemes = h('button', { type: 'button', class: 'btn small' }, 'Edit themes');
  bag.add(listen(editThemes, 'click', () => store.set({ tab: 'themes' })));
  el.append(
    h(
      'div',
      { class: 'display-row' },
      h('span', { class: 'display-label' }, themeTarget?.rowLabel ?? 'Theme'),
      h('div', { class: 'display-pair' }, themeSelect.el, editThemes),
    ),
  );

  // 3. Item text colour (Events tab)
  let colour = null;
  let colourDefault = null;
  if (options.itemColor) {
    const target = options.itemColor;
    colour = colorControl(
      FG_PRESETS,
      'Item text colour',
      () => target.get(),
      (hex) => target.set(hex),
    );
    colourDefault = h(
      'button',
      { type: 'button', class: 'btn small', title: 'Go back to the default text colour for this item' },
      'Default',
    );
    bag.add(listen(colourDefault, 'click', () => target.set(null)));
    el.append(
      h(
        'div',
        { class: 'display-row' },
        h('span', { class: 'display-label' }, 'Item text colour'),
        h('div', { class: 'display-pair' }, colour.el, colourDefault),
      ),
    );
  }

  // 4. Transliteration, 5. Lines per slide
  const translit = selectRow('Transliteration', 'Transliteration', TRANSLIT_CHOICES, (v) =>
    updateDisplay(store, { translit: v }),
  );
  const lines = selectRow('Lines per slide', 'Lines per slide', LINE_CHOICES, (v) =>
    updateDisplay(store, { maxLines: Number(v) }),
  );
  el.append(translit.row, lines.row);

  // 6. Item transition (Events tab)
  let transition = null;
  if (options.itemTransition) {
    const target = options.itemTransition;
    transition = selectRow(
      'Transition for this item',
      'Item transition',
      [{ value: SAME_AS_THEME, label: 'Same as theme' }, ...TRANSITIONS],
      (v) => target.set(v === SAME_AS_THEME ? null : v),
    );
    el.append(transition.row);
  }

  function sync() {
    const state = store.get();
    const d = { ...DEFAULT_DISPLAY, ...(state.display ?? {}) };
    const look = options.background ? options.background.describe() : describeDefaultBackground(d, state.media);
    bgText.textContent = look.label;
    swatch.style.background = look.image ? `#000 center / cover no-repeat url("${look.image}")` : look.color;
    bgButton.disabled = !!options.background?.disabled?.();

    const themes = state.themeList ?? [];
    const themeOptions = themes.map((t) => ({ value: String(t.id), label: t.name }));
    if (themeTarget) {
      themeSelect.setOptions([{ value: SAME_AS_EVENT, label: 'Same as the event' }, ...themeOptions]);
      const id = themeTarget.get();
      themeSelect.setValue(id == null ? SAME_AS_EVENT : String(id));
      themeSelect.el.disabled = !!themeTarget.disabled?.();
    } else {
      themeSelect.setOptions(themeOptions);
      const chosen = d.themeId != null && themes.some((t) => t.id === d.themeId) ? d.themeId : themes[0]?.id;
      themeSelect.setValue(chosen == null ? '' : String(chosen));
    }

    if (colour) {
      colour.sync();
      const off = !!options.itemColor.disabled?.();
      for (const node of [...colour.el.querySelectorAll('button, input'), colourDefault]) node.disabled = off;
    }
    translit.set(d.translit);
    lines.set(d.maxLines);
    if (transition) {
      const t = options.itemTransition.get();
      transition.set(t == null ? SAME_AS_THEME : t);
      transition.select.el.disabled = !!options.itemTransition.disabled?.();
    }
  }

  bag.add(
    store.subscribe((_, keys) => {
      if (keys.includes('display') || keys.includes('media') || keys.includes('themeList')) sync();
    }),
  );
  if (options.background?.subscribe) bag.add(options.background.subscribe(sync));
  sync();

  return {
    el,
    sync,
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
