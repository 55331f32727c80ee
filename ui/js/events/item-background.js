// The item shown on the Events tab as the display panel's target: the panel reads and sets
// that item's background, text colour, theme and transition, and hears when the item (or how
// it looks) changes. Every change is stored at once and the run sheet reloaded.
import { invoke } from '../core/api.js';
import { resolveTheme } from '../live/themes.js';
import { backgroundPicker } from '../live/display-settings.js';
import { backgroundWithText } from './event-live.js';
import { describeBackground } from './run-sheet-rows.js';

/**
 * createItemBackground({ store, view, reload }): `view` is the tab's shared state (items,
 * shown); `reload(itemId)` reloads the run sheet. Returns { target, changed }: `target` is what
 * the display panel is given, `changed()` tells its listeners to read it again.
 */
export function createItemBackground({ store, view, reload }) {
  let listeners = [];
  const changed = () => {
    for (const fn of listeners) fn();
  };
  const selectedItem = () => view.items[view.shown] ?? null;

  const target = {
    describe() {
      const item = selectedItem();
      if (!item) return { color: '#000000', image: null, label: 'Select an item', disabled: true };
      const { display, media } = store.get();
      const look = describeBackground(item.eff, display, media);
      const inherits = !item.bg || item.bg.mode === 'inherit';
      return { ...look, label: inherits ? `${look.label} (same as above)` : look.label, disabled: false };
    },
    async open() {
      const item = selectedItem();
      if (!item) return;
      const pick = await backgroundPicker({});
      pick({
        store,
        title: `Background from \u201c${item.title}\u201d on`,
        inheritLabel: 'Same as the item above',
        current: item.bg,
        async onPick(background) {
          await invoke('set_item_background', { id: item.id, background });
          await reload(item.id);
        },
      });
    },
    onChange(cb) {
      listeners.push(cb);
      return () => (listeners = listeners.filter((f) => f !== cb));
    },
    getText() {
      const item = selectedItem();
      if (!item) return '#ffffff';
      return item.eff?.text ?? resolveTheme(item.theme_eff ?? null, store)?.color ?? '#ffffff';
    },
    async setText(hex) {
      const item = selectedItem();
      if (!item) return;
      const background = hex == null && item.bg?.mode !== 'inherit' ? { ...item.bg, text: null } : backgroundWithText(item, store.get().display, hex);
      await invoke('set_item_background', { id: item.id, background });
      await reload(item.id);
    },
    textDisabled: () => !selectedItem(),
    canResetText: () => {
      const item = selectedItem();
      return !!item && item.bg?.mode !== 'inherit' && item.bg?.text != null;
    },
    getTheme: () => selectedItem()?.theme_id ?? null,
    async setTheme(id) {
      const item = selectedItem();
      if (!item) return;
      await invoke('set_item_theme', { id: item.id, themeId: id });
      await reload(item.id);
    },
    themeDisabled: () => !selectedItem(),
    getTransition: () => selectedItem()?.transition ?? null,
    async setTransition(name) {
      const item = selectedItem();
      if (!item) return;
      await invoke('set_item_transition', { id: item.id, transition: name });
      await reload(item.id);
    },
    transitionDisabled: () => !selectedItem(),
  };

  return { target, changed };
}
