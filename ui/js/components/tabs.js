// A tab bar with roving focus: one tab stop, arrow keys move between tabs.
import { createDisposables, h, listen } from '../core/dom.js';

export function createTabs({ label, tabs, value = tabs[0]?.id, onChange = null }) {
  const el = h('div', { class: 'tabs media-tabs', role: 'tablist', 'aria-label': label ?? '' });
  const bag = createDisposables();
  let current = value;
  const buttons = new Map();
  const counts = new Map();

  for (const tab of tabs) {
    const count = h('span', { class: 'tab-count', hidden: true });
    const b = h('button', { type: 'button', class: 'tab', role: 'tab', dataset: { id: tab.id } }, h('span', { class: 'tab-label' }, tab.label), count);
    bag.add(listen(b, 'click', () => select(tab.id, { notify: true })));
    buttons.set(tab.id, b);
    counts.set(tab.id, count);
    el.append(b);
  }

  function paint() {
    for (const [id, b] of buttons) {
      const on = id === current;
      b.tabIndex = on ? 0 : -1;
      b.setAttribute('aria-selected', on ? 'true' : 'false');
    }
  }

  function select(id, { focus = false, notify = true } = {}) {
    if (!buttons.has(id)) return;
    const changed = id !== current;
    current = id;
    paint();
    if (focus) buttons.get(id).focus();
    if (changed && notify) onChange?.(id);
  }

  bag.add(listen(el, 'keydown', (e) => {
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    const ids = tabs.map((t) => t.id);
    const i = Math.max(0, ids.indexOf(current));
    let next = null;
    if (e.key === 'ArrowRight') next = ids[(i + 1) % ids.length];
    else if (e.key === 'ArrowLeft') next = ids[(i - 1 + ids.length) % ids.length];
    else if (e.key === 'Home') next = ids[0];
    else if (e.key === 'End') next = ids[ids.length - 1];
    if (next == null) return;
    e.preventDefault();
    select(next, { focus: true, notify: true });
  }));

  paint();
  return {
    el,
    get value() {
      return current;
    },
    select,
    setCount(id, n) {
      const count = counts.get(id);
      if (!count) return;
      const text = n ? String(n) : '';
      count.textContent = text;
      count.hidden = text === '';
    },
    /** Removes the tab bar with every listener it added. */
    dispose() {
      bag.dispose();
      el.remove();
    },
  };
}
