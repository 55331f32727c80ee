// Changing a run sheet and its event from the Events tab: the Add menu, Edit, moving and
// removing items, and the event's own dialogs (new, edit, duplicate, save as template, use
// template, delete, print). Every change reloads what it touched from the backend.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { openPopup } from '../components/popup.js';
import {
  confirmDeleteEvent,
  openBibleDialog,
  openClockDialog,
  openEventDialog,
  openNameDialog,
  openSongPicker,
  openTextDialog,
  openTimerDialog,
  today,
} from './event-dialogs.js';
import { liveItemId } from './event-live.js';
import { openMediaItemDialog } from './media-item-dialog.js';

const ADD_CHOICES = [
  { kind: 'song', label: 'Song' },
  { kind: 'bible', label: 'Bible passage' },
  { kind: 'slide', label: 'Text slide' },
  { kind: 'clock', label: 'Clock' },
  { kind: 'timer', label: 'Timer' },
  { kind: 'image', label: 'Image' },
  { kind: 'video', label: 'Video' },
  { kind: 'audio', label: 'Audio' },
];

export function createRunSheetEditing({
  store,
  setLive,
  versions,
  openBibleDownloads,
  defaultTranslations,
  editSong,
  view,
  timers,
  loadEvents,
  loadItems,
  goLive,
  stopAudioFor,
  showTemplates,
  anchors,
}) {
  const bag = createDisposables();
  // The selected row, which may be ahead of the slides shown while they load.
  const selected = () => view.items[view.selectedRow()] ?? null;
  const liveIsOurs = () => liveItemId(store.get().live) != null;

  // ---- items ------------------------------------------------------------------------------
  function dialogFor(kind, item, onSave) {
    const common = { item, onSave };
    if (kind === 'song') return openSongPicker(common);
    if (kind === 'bible') return openBibleDialog({ ...common, versions: versions(), openBibleDownloads, defaultTranslations: defaultTranslations() });
    if (kind === 'slide') return openTextDialog(common);
    if (kind === 'clock') return openClockDialog(common);
    if (kind === 'timer') return openTimerDialog(common);
    return openMediaItemDialog({ store, kind, item, onSave });
  }

  function add(kind) {
    const event = view.event;
    if (!event) return;
    dialogFor(kind, null, async (input) => {
      const id = await invoke('add_event_item', { eventId: event.id, item: input });
      await loadEvents(event.id, id);
    });
  }

  let menu = null;
  async function openAddMenu() {
    if (menu || !view.event) return;
    const popup = openPopup({ anchor: anchors.addButton, className: 'popup add-menu', onDismiss: () => closeMenu() });
    popup.el.setAttribute('role', 'menu');
    const buttons = ADD_CHOICES.map((choice) => {
      const b = h('button', { type: 'button', class: 'menu-item', role: 'menuitem' }, choice.label);
      b.addEventListener('click', () => {
        closeMenu();
        add(choice.kind);
      });
      return b;
    });
    popup.el.append(...buttons);
    const undoKeys = listen(popup.el, 'keydown', (e) => {
      const live = buttons.filter((b) => !b.disabled);
      const at = live.indexOf(document.activeElement);
      const d = { ArrowDown: 1, ArrowUp: -1 }[e.key];
      if (!d) return;
      e.preventDefault();
      e.stopPropagation();
      live[(at + d + live.length) % live.length]?.focus();
    });
    menu = { popup, undoKeys };
    popup.place();
    buttons[0].focus();
  }

  function closeMenu() {
    if (!menu) return;
    menu.undoKeys();
    menu.popup.dispose();
    menu = null;
  }
  bag.add(closeMenu);

  function edit() {
    const item = selected();
    if (!item || item.missing) return false;
    if (item.kind === 'song') {
      editSong(item.song_id, async () => {
        const live = store.get().live;
        const wasLive = liveItemId(live) === item.id ? live.index : -1;
        await loadItems(item.id);
        if (wasLive >= 0 && view.items[view.shown]?.id === item.id && view.slides.length) goLive(Math.min(wasLive, view.slides.length - 1));
      });
      return true;
    }
    dialogFor(item.kind, item, async (input) => {
      await invoke('update_event_item', { id: item.id, item: input });
      timers.delete(item.id);
      await loadItems(item.id);
    });
    return true;
  }

  // Moves and removals run one after another, each on the run sheet the one before left, so
  // Alt+Down pressed three times moves an item three places. A failure is not shown: it goes
  // to the error log as an unhandled error, and the next change starts from a fresh reload.
  let changing = Promise.resolve();
  function inTurn(fn) {
    changing = changing.then(fn).catch((error) => {
      queueMicrotask(() => {
        throw error;
      });
    });
    return changing;
  }

  function move(delta) {
    // The focus goes to the run sheet at once, not after the reload, so a later focus
    // elsewhere is never taken back.
    document.querySelector('.run-sheet')?.focus();
    return inTurn(async () => {
      const item = selected();
      if (!item) return;
      const target = view.selectedRow() + Math.sign(delta);
      if (target < 0 || target >= view.items.length) return;
      await invoke('move_event_item', { id: item.id, delta });
      await loadItems(item.id);
    });
  }

  function remove() {
    return inTurn(async () => {
      const item = selected();
      if (!item) return;
      const at = view.selectedRow();
      await invoke('remove_event_item', { id: item.id });
      timers.delete(item.id);
      if (item.media_id != null) stopAudioFor(item.media_id);
      if (liveItemId(store.get().live) === item.id) setLive(null);
      await loadEvents(view.event?.id, { index: at });
    });
  }

  // ---- events and templates ----------------------------------------------------------------
  async function templates() {
    try {
      const list = await invoke('list_events', { templates: true });
      return Array.isArray(list) ? list : [];
    } catch {
      return [];
    }
  }

  async function newEvent() {
    if (view.showingTemplates) await showTemplates(false);
    openEventDialog({
      store,
      templates: await templates(),
      onSaved: (id) => loadEvents(id),
    });
  }

  function editEvent() {
    const event = view.event;
    if (!event) return;
    const isTemplate = !!event.template;
    openEventDialog({
      store,
      event,
      onSaved: (id) => loadEvents(id),
      extras: [
        { label: 'Delete', danger: true, run: () => deleteEvent(event) },
        ...(isTemplate
          ? [{ label: 'Use template', run: () => useTemplate(event) }]
          : [
              { label: 'Duplicate', run: () => duplicate(event) },
              { label: 'Save as template', run: () => saveAsTemplate(event) },
            ]),
      ],
    });
  }

  function duplicate(event) {
    openNameDialog({
      title: 'Duplicate event',
      label: 'Name of the copy',
      value: `${event.name} (copy)`,
      confirm: 'Duplicate',
      onSave: async (name) => {
        const id = await invoke('copy_event', { id: event.id, name, asTemplate: false });
        await loadEvents(id);
      },
    });
  }

  function saveAsTemplate(event) {
    openNameDialog({
      title: 'Save as template',
      label: 'Template name',
      value: `${event.name} template`,
      confirm: 'Save',
      onSave: async (name) => {
        const id = await invoke('copy_event', { id: event.id, name, asTemplate: true });
        await showTemplates(true, id);
      },
    });
  }

  function useTemplate(template) {
    if (!template) return;
    openNameDialog({
      title: 'New event from this template',
      label: 'Event name',
      value: today(),
      confirm: 'Create',
      onSave: async (name) => {
        const id = await invoke('copy_event', { id: template.id, name, asTemplate: false });
        await showTemplates(false, id);
      },
    });
  }

  async function deleteEvent(event) {
    if (!(await confirmDeleteEvent(event))) return;
    await invoke('delete_event', { id: event.id });
    if (liveIsOurs()) setLive(null);
    await loadEvents();
  }

  async function print() {
    if (!view.event || view.items.length === 0) return;
    const { openRunSheetExport } = await import('./run-sheet-export.js');
    openRunSheetExport({ event: view.event, items: view.items });
  }

  return {
    openAddMenu,
    add,
    edit,
    move,
    remove,
    newEvent,
    editEvent,
    useTemplate,
    print,
    dispose: () => bag.dispose(),
  };
}
