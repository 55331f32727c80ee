// The list of themes at the top of the Themes tab and the commands on whole themes: open one
// (click, or the arrow keys), use it as the default, duplicate, delete, export to a .cwtheme
// file and import one. Any pending save of the open theme is finished first, so a copy or a
// file always holds the latest edit.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke, openFileDialog, saveFileDialog } from '../core/api.js';
import { loadThemes } from '../live/themes.js';
import { updateDisplay } from '../live/display-settings.js';
import { openModal } from '../components/modal.js';
import { confirmDialog } from '../components/form.js';

const FILE_FILTER = [{ name: 'Candlewick theme', extensions: ['cwtheme'] }];

/** The stored themes in list order. */
export const themeRows = (store) => store.get().themeList ?? [];

/** The default theme's id: the one the display names if it still exists, else the first. */
export function defaultThemeId(store) {
  const { display, themes = {} } = store.get();
  return display?.themeId != null && themes[display.themeId] ? display.themeId : (themeRows(store)[0]?.id ?? null);
}

/**
 * `session` is the open theme (openId, name, working), `saver` its saving, `openTheme(id)`
 * opens a theme in the editor. Place `tools` in the pane's head, `list` below it, then
 * `fileTools`.
 */
export function createThemeList({ store, session, saver, openTheme, showStatus }) {
  const bag = createDisposables();
  const rows = () => themeRows(store);
  const btn = (text, title) => h('button', { type: 'button', class: 'btn small', title: title ?? null }, text);
  const useDefault = btn('Use as default', 'Songs, Bible and anything without its own theme use this one');
  const duplicateTheme = btn('Duplicate');
  const deleteTheme = btn('Delete');
  const importBtn = btn('Import…', 'Add a theme from a .cwtheme file');
  const exportBtn = btn('Export…', 'Save this theme and its pictures as a .cwtheme file');
  const list = h('div', { class: 'theme-list', role: 'listbox', 'aria-label': 'Themes', tabIndex: 0 });

  function draw() {
    const def = defaultThemeId(store);
    const openId = session.openId;
    list.replaceChildren(
      ...rows().map((row) => {
        const on = row.id === openId;
        return h(
          'div',
          { class: ['theme-row', on && 'selected'], role: 'option', id: `theme-row-${row.id}`, 'aria-selected': on ? 'true' : 'false', dataset: { id: row.id } },
          // The open theme shows the name being typed, before it is saved.
          h('span', { class: 'theme-name' }, on ? session.name : row.name),
          row.id === def ? h('span', { class: 'theme-default dim' }, 'default') : null,
        );
      }),
    );
    if (openId != null) list.setAttribute('aria-activedescendant', `theme-row-${openId}`);
    // The open theme stays in sight when the list scrolls (a long list, or one opened by code).
    list.querySelector('.theme-row.selected')?.scrollIntoView?.({ block: 'nearest' });
    useDefault.disabled = openId == null || openId === def;
    deleteTheme.disabled = openId == null;
    duplicateTheme.disabled = openId == null;
    exportBtn.disabled = openId == null;
  }

  bag.add(
    listen(list, 'click', (e) => {
      const row = e.target.closest('.theme-row');
      if (row) openTheme(Number(row.dataset.id)).then(() => list.focus());
    }),
  );
  bag.add(
    listen(list, 'keydown', (e) => {
      const d = { ArrowDown: 1, ArrowUp: -1 }[e.key];
      if (!d) return;
      e.preventDefault();
      const all = rows();
      const i = all.findIndex((r) => r.id === session.openId);
      const next = all[Math.min(all.length - 1, Math.max(0, i + d))];
      if (next && next.id !== session.openId) openTheme(next.id);
    }),
  );

  bag.add(listen(useDefault, 'click', () => updateDisplay(store, { themeId: session.openId })));

  bag.add(
    listen(duplicateTheme, 'click', async () => {
      await saver.flush();
      try {
        const id = await invoke('create_theme', { name: `${session.name} copy`, theme: session.working });
        await loadThemes(store);
        await openTheme(id);
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  bag.add(
    listen(deleteTheme, 'click', async () => {
      const id = session.openId;
      const themeName = session.name;
      const yes = await confirmDialog({
        openModal,
        title: 'Delete theme',
        build: (body) => body.append(h('p', {}, `Delete ${themeName}? Events and items that use it go back to the default theme.`)),
        confirmLabel: 'Delete',
      });
      if (!yes) return;
      // No point saving a theme about to go; a save already on its way is waited for.
      saver.cancel();
      try {
        await saver.idle();
        await invoke('delete_theme', { id });
        if (store.get().display?.themeId === id) updateDisplay(store, { themeId: null });
        await loadThemes(store);
        await openTheme(rows()[0]?.id);
        showStatus('');
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  bag.add(
    listen(exportBtn, 'click', async () => {
      await saver.flush();
      const name = session.name;
      const path = await saveFileDialog({ title: 'Export theme', defaultName: `${name}.cwtheme`, filters: FILE_FILTER });
      if (!path) return;
      const target = path.toLowerCase().endsWith('.cwtheme') ? path : `${path}.cwtheme`;
      try {
        await invoke('export_theme', { id: session.openId, path: target });
        showStatus(`Saved "${session.name}" as a theme file.`);
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  bag.add(
    listen(importBtn, 'click', async () => {
      const [path] = await openFileDialog({ title: 'Import theme', filters: FILE_FILTER });
      if (!path) return;
      try {
        await saver.flush();
        const id = await invoke('import_theme', { path });
        await loadThemes(store);
        await openTheme(id);
        showStatus(session.name ? `Added "${session.name}".` : 'Added the theme.');
      } catch (error) {
        showStatus(String(error), true);
      }
    }),
  );

  return {
    tools: [useDefault, duplicateTheme, deleteTheme],
    list,
    fileTools: [importBtn, exportBtn],
    draw,
    focus: () => list.focus(),
    dispose: () => bag.dispose(),
  };
}
