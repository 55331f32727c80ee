// The list of events (or of templates) at the top of the Events tab: the Events/Templates
// switch, the count, New, and loading the list; the event picked opens in the run sheet.
import { createDisposables, h, listen } from '../core/dom.js';
import { keyTip } from '../core/shortcuts.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { renderEventRow } from './run-sheet-rows.js';

/**
 * createEventsList({ view, open, onTemplates, onNew, focusSheet }): `view` is the tab's shared
 * state (events, event, showingTemplates); `open(event, selectItem)` opens an event in the run
 * sheet; `onTemplates(on)` follows the switch before the event opens; `onNew()` plans a new one.
 */
export function createEventsList({ view, open, onTemplates, onNew, focusSheet }) {
  const bag = createDisposables();
  const eventsTab = h('button', { type: 'button', class: 'btn small seg', 'aria-pressed': 'true' }, 'Events');
  const templatesTab = h('button', { type: 'button', class: 'btn small seg', 'aria-pressed': 'false' }, 'Templates');
  const count = h('span', { class: 'dim', 'aria-live': 'polite' });
  const newButton = h('button', { type: 'button', class: 'btn small', title: keyTip('Plan a new service', 'Mod+Shift+n') }, 'New');
  const empty = h('p', { class: 'empty-note', hidden: true });
  const list = bag.add(
    createListbox({
      label: 'Events',
      renderRow: renderEventRow,
      getLabel: (e) => e.name,
      onSelect: (e) => open(e),
      onActivate: () => focusSheet(),
    }),
  );
  list.el.classList.add('event-list');

  const head = h('div', { class: 'pane-head' }, h('div', { class: 'seg-group', role: 'group', 'aria-label': 'Show' }, eventsTab, templatesTab), count, h('span', { class: 'grow' }), newButton);
  const el = h('div', { class: 'events-box' }, head, empty, list.el);

  /** Reloads the list; `selectItem` goes on to the run sheet's load for the event it opens. */
  async function load(selectId = null, selectItem = undefined) {
    let events = [];
    try {
      const answer = await invoke('list_events', { templates: view.showingTemplates });
      events = Array.isArray(answer) ? answer : [];
    } catch {
      // The list stays empty; the error went to the log through the bridge.
    }
    view.events = events;
    list.setItems(events);
    count.textContent = events.length ? String(events.length) : '';
    empty.hidden = events.length > 0;
    empty.textContent = view.showingTemplates
      ? 'No templates yet. Open an event, choose Edit event and then Save as template.'
      : 'No events yet. Create one to plan your service.';
    newButton.hidden = view.showingTemplates;
    onTemplates(view.showingTemplates);
    let at = selectId == null ? -1 : events.findIndex((e) => e.id === selectId);
    if (at < 0 && events.length) at = 0;
    if (at >= 0) list.select(at, { notify: false });
    await open(at >= 0 ? events[at] : null, selectItem);
  }

  /** Switches between the events and the templates, selecting `selectId` when listed. */
  async function showTemplates(on, selectId = null) {
    view.showingTemplates = on;
    eventsTab.setAttribute('aria-pressed', on ? 'false' : 'true');
    templatesTab.setAttribute('aria-pressed', on ? 'true' : 'false');
    view.event = null;
    await load(selectId);
  }

  bag.add(listen(eventsTab, 'click', () => showTemplates(false)));
  bag.add(listen(templatesTab, 'click', () => showTemplates(true)));
  bag.add(listen(newButton, 'click', () => onNew()));

  return { el, load, showTemplates, focus: () => list.focus(), dispose: () => bag.dispose() };
}
