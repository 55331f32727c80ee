// Dialogs about events. The event chooser lets the Songs and Bible tabs put the current song
// or passage into an event's run sheet without leaving their tab.
import { h, listen } from './dom.js';
import { invoke } from './api.js';
import { openModal } from './components/modal.js';
import { createListbox } from './components/listbox.js';
import { errorLine } from './components/form.js';
import { getPref, setPref } from './prefs.js';

/** The local calendar day as YYYY-MM-DD. */
export function today(now = new Date()) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

const count = (n) => `${n} ${n === 1 ? 'item' : 'items'}`;

/**
 * openEventChooser({ title, extra, onChoose }): lists the events; `extra(body)` may add
 * fields under the list (the Bible tab's "Passage" choice); `onChoose(event)` adds the item
 * and may throw a message, which stays in the dialog.
 */
export function openEventChooser({ title, extra = null, onChoose }) {
  let events = [];
  let list = null;
  let note = null;
  let error = null;
  let busy = false;

  async function choose(close, event) {
    if (busy) return;
    if (!event) {
      error.textContent = 'Choose an event.';
      return;
    }
    busy = true;
    try {
      await onChoose(event);
      setPref('lastEvent', String(event.id));
      close();
    } catch (e) {
      error.textContent = String(e);
    } finally {
      busy = false;
    }
  }

  async function newEvent(close) {
    const name = await askName();
    if (name == null) return;
    try {
      const id = await invoke('create_event', { event: { name } });
      await choose(close, { id, name, items: 0 });
    } catch (e) {
      error.textContent = String(e);
    }
  }

  let closeChooser = () => {};
  closeChooser = openModal({
    title,
    build(body) {
      note = h('p', { class: 'dialog-note' }, 'Loading events…');
      list = createListbox({
        label: 'Events',
        renderRow: (row, e) => row.append(h('span', { class: 'grow' }, e.name), h('span', { class: 'dim' }, count(e.items ?? 0))),
        getLabel: (e) => e.name,
        onActivate: (e) => choose(closeChooser, e),
      });
      list.el.classList.add('chooser-list');
      error = errorLine();
      body.append(note, list.el);
      extra?.(body);
      body.append(error);
      load();
    },
    actions: [
      { label: 'New event', left: true, onClick: (close) => newEvent(close) },
      { label: 'Cancel', onClick: (close) => close() },
      { label: 'Add', primary: true, onClick: (close) => choose(close, list.selectedItem) },
    ],
    onClose: () => list?.destroy(),
  });

  async function load() {
    try {
      const answer = await invoke('list_events', { templates: false });
      events = Array.isArray(answer) ? answer : [];
    } catch (e) {
      error.textContent = String(e);
      events = [];
    }
    note.textContent = events.length ? 'Add to which event?' : 'There are no events yet. Create one to add this to.';
    list.setItems(events);
    const last = Number(getPref('lastEvent'));
    const at = events.findIndex((e) => e.id === last);
    if (events.length) list.select(at >= 0 ? at : 0, { notify: false });
    list.focus();
  }
  return closeChooser;
}

// A small name prompt for "New event", prefilled with today's date.
function askName() {
  return new Promise((resolve) => {
    let answer = null;
    let input = null;
    let error = null;
    const submit = (close) => {
      const name = input.value.trim();
      if (!name) {
        error.textContent = 'Give the event a name.';
        input.setAttribute('aria-invalid', 'true');
        input.focus();
        return;
      }
      answer = name;
      close();
    };
    let closeIt = () => {};
    closeIt = openModal({
      title: 'New event',
      build(body) {
        input = h('input', { class: 'input', type: 'text', id: 'new-event-name', value: today(), placeholder: 'e.g. Sunday service' });
        error = errorLine();
        listen(input, 'input', () => input.removeAttribute('aria-invalid'));
        body.append(h('div', { class: 'field' }, h('label', { for: 'new-event-name' }, 'Name'), input), error);
      },
      onEnter: () => submit(closeIt),
      actions: [
        { label: 'Cancel', onClick: (close) => close() },
        { label: 'Create', primary: true, onClick: (close) => submit(close) },
      ],
      onClose: () => resolve(answer),
    });
    input.select();
  });
}
