// The run sheet pane of the Events tab: its title and buttons, the list of the open event's
// items, and loading that list from the backend. What a row shows when picked (its slides)
// and what is live are the other modules' business; they are reached through the callbacks.
import { createDisposables, h } from '../core/dom.js';
import { shortcutTip } from '../core/shortcuts.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { renderItemRow } from './run-sheet-rows.js';

/**
 * createRunSheet({ store, view, show, showNothing, forgetSlides, keepLiveInStep, markLive,
 * focusSlides }): `view` is the tab's shared state (event, items, shown); `show(i)` and
 * `showNothing()` fill the slides pane, `forgetSlides()` drops the slides resolved for the
 * previous list, `keepLiveInStep()` and `markLive()` bring what is live up to date after a load.
 */
export function createRunSheet({ store, view, show, showNothing, forgetSlides, keepLiveInStep, markLive, focusSlides }) {
  const bag = createDisposables();
  let loadToken = 0;

  const title = h('h2', { class: 'pane-title', id: 'run-sheet-title' }, 'Run sheet');
  const buttons = {
    useTemplate: h('button', { type: 'button', class: 'btn small', hidden: true }, 'Use template'),
    add: h('button', { type: 'button', class: 'btn small', 'aria-haspopup': 'menu', disabled: true }, 'Add'),
    edit: h('button', { type: 'button', class: 'btn small', title: shortcutTip('Edit the selected item', 'song.edit'), disabled: true }, 'Edit'),
    up: h('button', { type: 'button', class: 'btn small', title: shortcutTip('Move up', 'item.up'), 'aria-label': 'Move up', disabled: true }, '\u2191'),
    down: h('button', { type: 'button', class: 'btn small', title: shortcutTip('Move down', 'item.down'), 'aria-label': 'Move down', disabled: true }, '\u2193'),
    remove: h('button', { type: 'button', class: 'btn small', title: shortcutTip('Remove from the run sheet', 'item.delete'), disabled: true }, 'Remove'),
    editEvent: h('button', { type: 'button', class: 'btn small', disabled: true }, 'Edit event'),
    print: h('button', { type: 'button', class: 'btn small', title: 'Print or save the run sheet', disabled: true }, 'Print'),
  };
  const emptySheet = h('p', { class: 'empty-note', hidden: true }, 'This run sheet is empty. Use Add to put songs, Bible passages, text slides, images, videos or audio in it.');
  const list = bag.add(
    createListbox({
      label: 'Run sheet',
      pageKeys: false,
      // No type-ahead here: letters and digits are the stanza keys while presenting.
      renderRow: (row, item) => renderItemRow(row, item, store.get()),
      onSelect: (_, i) => show(i),
      onActivate: () => focusSlides(),
    }),
  );
  list.el.classList.add('run-sheet');

  // The event's own commands share the line with its name, which takes what is left and is cut
  // short; the item commands have a line of their own. So however long the name, no button
  // moves or wraps.
  const head = h('div', { class: 'pane-head sheet-head' }, title, buttons.useTemplate, buttons.editEvent, buttons.print);
  const tools = h('div', { class: 'pane-sub sheet-tools', role: 'toolbar', 'aria-label': 'Run sheet items' }, buttons.add, buttons.edit, buttons.up, buttons.down, buttons.remove);
  const el = h('div', { class: 'sheet-box' }, head, tools, emptySheet, list.el);

  // The row marked live. A fill of the list makes new rows, which carry no mark yet: whoever
  // fills it forgets the mark (keepLiveInStep does after a load).
  let liveRow = -1;
  const forgetLiveRow = () => {
    liveRow = -1;
  };
  function markLiveRow(row) {
    if (row === liveRow) return;
    if (liveRow >= 0) list.markRow(liveRow, 'is-live', false);
    if (row >= 0) list.markRow(row, 'is-live', true);
    liveRow = row;
  }

  /** Events or templates: a template is not planned from, only used. */
  function setTemplateMode(on) {
    buttons.useTemplate.hidden = !on;
  }

  async function open(event, selectItem = undefined) {
    const changed = view.event?.id !== event?.id;
    view.event = event ?? null;
    buttons.editEvent.disabled = !event;
    buttons.add.disabled = !event;
    buttons.useTemplate.disabled = !event;
    const keep = changed ? undefined : view.items[view.shown]?.id;
    await load(selectItem !== undefined ? selectItem : keep);
  }

  /**
   * Reloads the run sheet and selects: the first item (`select` undefined), the item with
   * that id (a number; nothing when it is gone), or the item at `{ index }` (else the last).
   */
  async function load(select) {
    const token = ++loadToken;
    forgetSlides();
    let items = [];
    if (view.event) {
      try {
        const answer = await invoke('list_event_items', { eventId: view.event.id });
        items = Array.isArray(answer) ? answer : [];
      } catch {
        items = [];
      }
    }
    if (token !== loadToken) return;
    view.items = items;
    title.textContent = view.event ? view.event.name : 'Run sheet';
    emptySheet.hidden = !view.event || items.length > 0;
    buttons.print.disabled = items.length === 0;
    list.setItems(items);
    let at;
    if (select === undefined) at = items.length ? 0 : -1;
    else if (typeof select === 'object' && select !== null) at = Math.min(select.index, items.length - 1);
    else at = items.findIndex((it) => it.id === select);
    keepLiveInStep();
    if (at >= 0) {
      list.select(at, { notify: false });
      await show(at);
    } else {
      showNothing();
    }
    markLive();
  }

  /** The buttons that act on the item shown. */
  function paintButtons() {
    const i = view.shown;
    const item = view.items[i];
    buttons.edit.disabled = !item || item.missing;
    buttons.up.disabled = !item || i === 0;
    buttons.down.disabled = !item || i === view.items.length - 1;
    buttons.remove.disabled = !item;
  }

  /** Draws the rows again (their background chips follow the media and display settings). */
  function redrawRows() {
    list.setItems(view.items, { keepSelection: true });
    forgetLiveRow();
  }

  return {
    el,
    buttons,
    open,
    load,
    paintButtons,
    redrawRows,
    markLiveRow,
    forgetLiveRow,
    setTemplateMode,
    focus: () => list.focus(),
    hasFocus: () => list.el.contains(document.activeElement),
    listEl: list.el,
    get selectedIndex() {
      return list.selectedIndex;
    },
    /** Selects row `i` without showing it again (the caller shows it). */
    select: (i) => list.select(i, { notify: false }),
    dispose: () => bag.dispose(),
  };
}
