// Saving the theme being edited. There is no Save button: each change asks for a save, which
// runs SAVE_DELAY_MS after the last request, so a burst of edits (a drag, typing a name) is
// one write. Saves run one after another, each with the working copy as it was when it
// started, and a saved theme becomes the stored row so the screens and previews follow it.
//
//   const saver = createThemeSaver({ store, current: () => ({ id, name, theme }), showStatus });
//   saver.schedule();        // after every change
//   await saver.flush();     // before another theme opens, when the page hides or closes
import { createDisposables, timeout } from '../core/dom.js';
import { invoke } from '../core/api.js';

export const SAVE_DELAY_MS = 250;

export function createThemeSaver({ store, current, showStatus }) {
  const bag = createDisposables();
  let pending = null; // undo of the scheduled save timer
  let saves = Promise.resolve(); // saves run one after another

  function schedule() {
    pending?.();
    const undoTimer = timeout(() => {
      bag.forget(undoTimer);
      pending = null;
      save();
    }, SAVE_DELAY_MS);
    pending = bag.add(undoTimer);
  }

  /** Drops the scheduled save, if any, without saving. */
  function cancel() {
    if (!pending) return;
    pending();
    bag.forget(pending);
    pending = null;
  }

  // One save of the working copy as it is now; saves queue behind each other.
  function save() {
    const { id, name, theme: working } = current();
    const theme = structuredClone(working);
    saves = saves.then(async () => {
      try {
        await invoke('update_theme', { id, name, theme });
        showStatus('');
        // The stored row becomes what was saved; the screens and previews follow the store.
        const { themes = {}, themeList: list = [] } = store.get();
        if (!themes[id]) return;
        const row = { ...themes[id], name, theme };
        store.set({ themes: { ...themes, [id]: row }, themeList: list.map((r) => (r.id === id ? row : r)) });
      } catch (error) {
        showStatus(String(error), true);
      }
    });
    return saves;
  }

  return {
    schedule,
    cancel,
    /** Runs the pending save at once (if any) and waits for every save to finish. */
    flush() {
      if (pending) {
        cancel();
        save();
      }
      return saves;
    },
    /** Waits for the saves already started, without starting the pending one. */
    idle: () => saves,
    dispose: () => bag.dispose(),
  };
}
