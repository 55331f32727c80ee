// A dropdown drawn by the page itself (no native <select>), single or multiple choice.
import { createDisposables, h, listen } from '../core/dom.js';
import { createListbox } from './listbox.js';
import { openPopup } from './popup.js';
import { isTabKey } from '../core/keys.js';

export function createSelect({ label, multi = false, max = 2, placeholder = '', onChange = null }) {
  const text = h('span', { class: 'select-text' });
  const chevron = h('span', { class: 'select-chevron', 'aria-hidden': 'true' });
  const el = h(
    'button',
    { type: 'button', class: 'select-btn', 'aria-haspopup': 'listbox', 'aria-expanded': 'false', 'aria-label': label ?? '' },
    text,
    chevron,
  );
  const bag = createDisposables();

  let options = [];
  let value = multi ? [] : '';
  let open = null; // { popup, list, options, undo } while the popup is open

  // A single choice may be '' when an option has that value ("An empty run sheet"); a value
  // no option has shows the placeholder.
  const chosenValues = () => (multi ? value : value == null ? [] : [value]);
  const isChosen = (o) => chosenValues().includes(o.value);

  function repaint() {
    const chosen = chosenValues()
      .map((v) => options.find((o) => o.value === v))
      .filter(Boolean);
    text.textContent = chosen.length ? chosen.map((o) => o.short ?? o.label).join(' + ') : placeholder;
    text.classList.toggle('placeholder', chosen.length === 0);
    // What is chosen, readable from outside as a native select's value would be.
    el.dataset.value = chosen.map((o) => o.value).join(' ');
    if (chosen.length === 1 && chosen[0].lang) text.setAttribute('lang', chosen[0].lang);
    else text.removeAttribute('lang');
  }

  function renderRow(row, o) {
    if (multi) {
      const on = isChosen(o);
      row.append(h('span', { class: ['check', on && 'on'] }));
      row.classList.toggle('disabled', !on && value.length >= max);
      row.setAttribute('aria-disabled', !on && value.length >= max ? 'true' : 'false');
    }
    row.append(h('span', { class: 'grow', lang: o.lang || null }, o.label));
    if (o.sub) {
      row.append(h('span', { class: 'dim' }, o.sub));
      row.title = `${o.label}: ${o.sub}`;
    }
  }

  function choose(index) {
    const o = open?.options[index];
    if (!o) return;
    if (!multi) {
      value = o.value;
      repaint();
      close();
      onChange?.(value);
      return;
    }
    const chosen = value.includes(o.value);
    // At least one stays chosen, and never more than max.
    if (chosen && value.length === 1) return;
    if (!chosen && value.length >= max) return;
    value = chosen ? value.filter((v) => v !== o.value) : [...value, o.value];
    open.list.setItems(open.options, { keepSelection: true });
    repaint();
    onChange?.([...value]);
  }

  // Takes the popup down; `refocus` hands the focus back to the button.
  function shut(refocus) {
    if (!open) return;
    const { undo } = open;
    open = null;
    undo.dispose();
    el.setAttribute('aria-expanded', 'false');
    if (refocus) el.focus();
  }

  const close = () => shut(true);

  function openPopupList() {
    if (open || options.length === 0) return;
    const shown = [...options];
    const undo = createDisposables();
    const list = createListbox({
      label,
      renderRow,
      getLabel: (o) => o.label,
      onActivate: (_, i) => choose(i),
    });
    const popup = openPopup({ anchor: el, className: 'select-popup', onDismiss: close });
    undo.add(popup);
    undo.add(list);
    popup.el.append(list.el);
    popup.el.style.minWidth = `${Math.max(el.getBoundingClientRect().width, 200)}px`;
    list.setItems(shown);
    popup.place(list.el);
    const first = shown.findIndex(isChosen);
    list.select(first >= 0 ? first : 0, { notify: false });
    open = { popup: popup.el, list, options: shown, undo };
    undo.add(
      listen(list.el, 'click', (e) => {
        const row = e.target instanceof Element ? e.target.closest('.row') : null;
        if (row) choose(Number(row.dataset.index));
      }),
    );
    undo.add(
      listen(list.el, 'keydown', (e) => {
        if (isTabKey(e)) close();
        else if (e.key === ' ' && !e.defaultPrevented && list.selectedIndex >= 0) {
          e.preventDefault();
          choose(list.selectedIndex);
        }
      }),
    );
    list.focus();
    el.setAttribute('aria-expanded', 'true');
  }

  bag.add(
    listen(el, 'click', () => {
      if (open) close();
      else openPopupList();
    }),
  );
  bag.add(
    listen(el, 'keydown', (e) => {
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      e.preventDefault();
      openPopupList();
    }),
  );

  repaint();
  return {
    el,
    setOptions(next) {
      options = Array.from(next ?? []);
      repaint();
    },
    setValue(next) {
      value = multi ? Array.from(next ?? []) : next ?? '';
      repaint();
    },
    get value() {
      return multi ? [...value] : value;
    },
    /** Closes an open popup and removes the dropdown with every listener it added. */
    dispose() {
      shut(false);
      bag.dispose();
      el.remove();
    },
  };
}
