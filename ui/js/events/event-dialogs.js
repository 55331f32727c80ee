// Dialogs about events: creating and editing an event or template, naming a copy, deleting,
// and the event chooser that lets the Songs and Bible tabs put the current song or passage
// into an event's run sheet without leaving their tab. The dialogs of single run-sheet items
// live in item-dialogs.js and are offered from here too.
import { h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { openModal } from '../components/modal.js';
import { createListbox } from '../components/listbox.js';
import { createSelect } from '../components/select.js';
import { confirmDialog, errorLine, field, input } from '../components/form.js';
import { getPref, setPref } from '../core/prefs.js';
import { backgroundPicker } from '../live/display-settings.js';
import { formDialog } from './item-dialogs.js';
import { longDay, nextSunday, parseDay, today } from './event-dates.js';

export { openSongPicker, openBibleDialog, openTextDialog, openClockDialog, openTimerDialog } from './item-dialogs.js';

export { today };

/** "1 item", "3 items": an event's size in the chooser and the template choice. */
const itemCount = (n) => `${n} ${n === 1 ? 'item' : 'items'}`;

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
        renderRow: (row, e) => row.append(h('span', { class: 'grow' }, e.name), h('span', { class: 'dim' }, itemCount(e.items ?? 0))),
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

/** A single name field; `onSave(name)` may throw a message, which stays in the dialog. */
export function openNameDialog({ title, label, value = '', confirm, onSave }) {
  return formDialog({
    title,
    confirm,
    build(body) {
      const box = input('name-dialog-field', value);
      body.append(field(label, 'name-dialog-field', box));
      box.focus();
      box.select();
      return () => {
        const name = box.value.trim();
        if (!name) {
          box.setAttribute('aria-invalid', 'true');
          throw new Error('Type a name.');
        }
        return name;
      };
    },
    onSave,
  });
}

/** Asks before an event or template and its run sheet go; resolves true for "Delete". */
export function confirmDeleteEvent(event) {
  return confirmDialog({
    openModal,
    title: event.template ? 'Delete template' : 'Delete event',
    build: (body) =>
      body.append(h('p', null, 'Delete ', h('b', null, event.name ?? ''), ' and its run sheet? The songs and Bible text are not affected.')),
    confirmLabel: 'Delete',
  });
}

const DEFAULT_BG = { mode: 'inherit', color: null, media_id: null, dim: 0, text: null, fit: null };

// The Theme choice that stores no theme of the event's own (theme ids are numbers).
const DEFAULT_THEME = 'default';

/**
 * New event (no `event`), or edit an event or template. `templates` are offered as a start for
 * a new event; `extras` are more actions ({ label, danger, run }) that close the dialog first;
 * `onSaved(id)` runs after a successful save.
 */
export function openEventDialog({ store, event = null, templates = [], onSaved, extras = [] }) {
  const isTemplate = !!event?.template;
  let from = '';
  let themeId = event?.theme_id ?? null;
  let background = event?.bg ?? DEFAULT_BG;
  let closeIt = () => {};
  let error = null;
  let busy = false;

  async function save(close) {
    if (busy) return;
    busy = true;
    error.textContent = '';
    try {
      const name = nameBox.value.trim();
      if (!name) {
        nameBox.setAttribute('aria-invalid', 'true');
        throw new Error('Give the event a name.');
      }
      // Templates have no day of their own; an event's is checked again by the program.
      const date = dateBox ? dateBox.value.trim() : null;
      if (dateBox && !parseDay(date)) {
        dateBox.setAttribute('aria-invalid', 'true');
        throw new Error('Give the date as year-month-day, for example 2027-01-03.');
      }
      let id;
      if (event) {
        await invoke('update_event', { id: event.id, event: { name, date } });
        id = event.id;
      } else if (from) {
        id = await invoke('copy_event', { id: Number(from), name, asTemplate: false });
        await invoke('update_event', { id, event: { name, date } });
      } else {
        id = await invoke('create_event', { event: { name, date } });
      }
      if (!from) {
        await invoke('set_event_background', { id, background });
        await invoke('set_event_theme', { id, themeId });
      }
      close();
      await onSaved?.(id);
    } catch (e) {
      error.textContent = String(e?.message ?? e);
    } finally {
      busy = false;
    }
  }

  let nameBox = null;
  let dateBox = null;
  closeIt = openModal({
    title: event ? (isTemplate ? 'Edit template' : 'Edit event') : 'New event',
    build(body, bag) {
      nameBox = input('event-name', event ? event.name : today(), 'e.g. Sunday service');
      bag.add(listen(nameBox, 'input', () => nameBox.removeAttribute('aria-invalid')));
      body.append(field(isTemplate ? 'Template name' : 'Name', 'event-name', nameBox));
      if (!isTemplate) {
        dateBox = input('event-date', event?.date ?? today(), 'YYYY-MM-DD');
        dateBox.inputMode = 'numeric';
        const dayName = h('span', { class: 'dim event-day-name', 'aria-live': 'polite' });
        // A new event is named after its day until the operator types a name of their own.
        let namedAfter = event ? null : nameBox.value;
        const paintDay = () => {
          dayName.textContent = longDay(dateBox.value) || 'Not a date';
          dateBox.removeAttribute('aria-invalid');
          if (namedAfter !== null && nameBox.value === namedAfter && parseDay(dateBox.value)) {
            nameBox.value = dateBox.value.trim();
            namedAfter = nameBox.value;
          }
        };
        const setDay = (day) => {
          dateBox.value = day;
          paintDay();
        };
        const sunday = h('button', { type: 'button', class: 'btn small', title: 'The first Sunday after today' }, 'Next Sunday');
        const todayButton = h('button', { type: 'button', class: 'btn small' }, 'Today');
        bag.add(listen(dateBox, 'input', paintDay));
        bag.add(listen(sunday, 'click', () => setDay(nextSunday())));
        bag.add(listen(todayButton, 'click', () => setDay(today())));
        paintDay();
        body.append(field('Date', 'event-date', h('div', { class: 'event-date-row' }, dateBox, sunday, todayButton)), h('p', { class: 'event-day-line' }, dayName));
      }

      const looks = h('div', { class: 'event-looks' });
      if (!event && templates.length) {
        const start = bag.add(createSelect({
          label: 'Start from',
          onChange: (v) => {
            from = v;
            looks.hidden = !!from;
          },
        }));
        start.setOptions([
          { value: '', label: 'An empty run sheet' },
          ...templates.map((t) => ({ value: String(t.id), label: `${t.name} (${itemCount(t.items ?? 0)})` })),
        ]);
        start.setValue('');
        body.append(field('Start from', null, start.el));
      }

      // "Default theme" follows the console's default theme, named beside it; that theme is
      // not offered a second time under its own name, unless the event already has it.
      const { themeList: themes = [], themes: byId = {}, display } = store?.get() ?? {};
      const defaultTheme = (display?.themeId != null ? byId[display.themeId] : null) ?? themes[0] ?? null;
      const theme = bag.add(createSelect({ label: 'Theme', onChange: (v) => (themeId = v === DEFAULT_THEME ? null : Number(v)) }));
      theme.setOptions([
        { value: DEFAULT_THEME, label: 'Default theme', sub: defaultTheme?.name ?? null },
        ...themes.filter((t) => t.id !== defaultTheme?.id || t.id === themeId).map((t) => ({ value: String(t.id), label: t.name })),
      ]);
      theme.setValue(themeId == null ? DEFAULT_THEME : String(themeId));

      const bgText = h('span', null);
      const paintBg = () => (bgText.textContent = background.mode === 'inherit' ? 'Default background' : background.mode === 'color' ? `Colour ${background.color}` : 'Picture');
      paintBg();
      const bgButton = h('button', { type: 'button', class: 'btn', 'aria-label': 'Background' }, bgText);
      bag.add(listen(bgButton, 'click', async () => {
        const pick = await backgroundPicker({});
        pick({
          store,
          title: 'Event background',
          inheritLabel: 'Use the default background',
          current: background,
          onPick(choice) {
            background = { ...DEFAULT_BG, ...choice };
            paintBg();
          },
        });
      }));
      looks.append(field('Theme', null, theme.el), field('Background', null, bgButton));
      body.append(looks);
      error = errorLine();
      body.append(error);
      nameBox.focus();
      nameBox.select();
    },
    onEnter: () => save(closeIt),
    actions: [
      ...extras.map((x) => ({
        label: x.label,
        left: true,
        danger: x.danger,
        onClick: (close) => {
          close();
          x.run();
        },
      })),
      { label: 'Cancel', onClick: (close) => close() },
      { label: event ? 'Save' : 'Create', primary: true, onClick: (close) => save(close) },
    ],
  });
  return closeIt;
}
