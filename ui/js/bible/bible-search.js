// Word search over the primary Bible version, shown in a popup under the search box. Only the
// newest search's answer is shown; typing in the box closes the popup, since its results no
// longer match what is typed.
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createListbox } from '../components/listbox.js';
import { openPopup } from '../components/popup.js';
import { searchHeader } from './bible-live.js';

/** createBibleSearch({ input, getTranslation, onPick(hit) }). */
export function createBibleSearch({ input, getTranslation, onPick }) {
  const bag = createDisposables();
  let token = 0;
  let open = null; // { popup, list, header, undo } while the popup is shown

  function close({ focusBox = false } = {}) {
    if (!open) return;
    const o = open;
    open = null;
    o.undo();
    o.list.dispose();
    o.popup.dispose();
    if (focusBox) input.focus();
  }

  function show() {
    if (open) return open;
    const popup = openPopup({ anchor: input, className: 'bible-search-popup', onDismiss: () => close({ focusBox: true }) });
    const header = h('div', { class: 'bible-search-head', role: 'status' });
    const list = createListbox({
      label: 'Verses found',
      renderRow: (row, hit) => {
        row.classList.add('bible-hit');
        row.title = hit.text;
        row.append(h('strong', null, hit.label), ' ', h('span', { class: 'dim' }, hit.text));
      },
      onActivate: (hit) => {
        close();
        onPick(hit);
      },
    });
    popup.el.style.minWidth = `${Math.max(input.getBoundingClientRect().width, 360)}px`;
    popup.el.append(header, list.el);
    const undo = listen(list.el, 'keydown', (e) => {
      if (e.key === 'Tab') close();
    });
    open = { popup, list, header, undo };
    popup.place(list.el);
    return open;
  }

  async function run(text) {
    const query = String(text ?? '').trim();
    const translation = getTranslation();
    if (!query || !translation) return false;
    const mine = ++token;
    const o = show();
    o.list.setItems([]);
    // The header says it all until there are rows: no empty list under "Searching…" or "No verse…".
    o.list.el.hidden = true;
    o.header.textContent = 'Searching…';
    let hits;
    try {
      hits = await invoke('search_bible', { translation, query });
    } catch (error) {
      if (mine === token && open) open.header.textContent = String(error);
      return false;
    }
    if (mine !== token || !open) return false;
    const list = Array.isArray(hits) ? hits : [];
    open.header.textContent = searchHeader(list.length, query);
    open.list.setItems(list);
    open.list.el.hidden = list.length === 0;
    if (list.length) open.list.select(0, { notify: false });
    open.popup.place(open.list.el);
    return list.length > 0;
  }

  bag.add(listen(input, 'input', () => close()));
  bag.add(() => close());

  return {
    run,
    close: () => close(),
    get isOpen() {
      return open !== null;
    },
    focusResults: () => open?.list.focus(),
    dispose: () => bag.dispose(),
  };
}
