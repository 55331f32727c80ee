// A dropdown drawn by the page itself (no native <select>), single or multiple choice.
import { createListbox } from './listbox.js';
import { placePopup } from './popup.js';
import { on } from '../shortcuts.js';
import { isTabKey } from '../keys.js';

export function createSelect({ label, multi = false, max = 2, placeholder = '', onChange = null }) {
  const el = document.createElement('button');
  el.type = 'button';
  el.className = 'select-btn';
  el.setAttribute('aria-haspopup', 'listbox');
  el.setAttribute('aria-expanded', 'false');
  el.setAttribute('aria-label', label ?? '');
  const text = document.createElement('span');
  text.className = 'select-text';
  const chevron = document.createElement('span');
  chevron.className = 'select-chevron';
  chevron.setAttribute('aria-hidden', 'true');
  el.append(text, chevron);

  let options = [];
  let value = multi ? [] : '';
  let open = null; // { popup, list, offEscape, outside }

  const chosenValues = () => (multi ? value : value === '' || value == null ? [] : [value]);
  const isChosen = (o) => chosenValues().includes(o.value);

  function repaint() {
    const chosen = chosenValues()
      .map((v) => options.find((o) => o.value === v))
      .filter(Boolean);
    text.textContent = chosen.length ? chosen.map((o) => o.short ?? o.label).join(' + ') : placeholder;
    text.classList.toggle('placeholder', chosen.length === 0);
    if (chosen.length === 1 && chosen[0].lang) text.setAttribute('lang', chosen[0].lang);
    else text.removeAttribute('lang');
  }

  function renderRow(row, o) {
    if (multi) {
      const check = document.createElement('span');
      check.className = 'check';
      const on = isChosen(o);
      check.classList.toggle('on', on);
      row.append(check);
      row.classList.toggle('disabled', !on && value.length >= max);
      row.setAttribute('aria-disabled', !on && value.length >= max ? 'true' : 'false');
    }
    const name = document.createElement('span');
    name.className = 'grow';
    name.textContent = o.label;
    if (o.lang) name.setAttribute('lang', o.lang);
    row.append(name);
    if (o.sub) {
      const sub = document.createElement('span');
      sub.className = 'dim';
      sub.textContent = o.sub;
      row.append(sub);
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

  function close() {
    if (!open) return;
    const { popup, list, offEscape, outside } = open;
    open = null;
    offEscape();
    document.removeEventListener('mousedown', outside, true);
    list.destroy();
    popup.remove();
    el.setAttribute('aria-expanded', 'false');
    el.focus();
  }

  function openPopup() {
    if (open || options.length === 0) return;
    const shown = [...options];
    const list = createListbox({
      label,
      renderRow,
      getLabel: (o) => o.label,
      onActivate: (_, i) => choose(i),
    });
    const popup = document.createElement('div');
    popup.className = 'select-popup';
    popup.append(list.el);
    document.body.append(popup);
    popup.style.minWidth = `${Math.max(el.getBoundingClientRect().width, 200)}px`;
    list.setItems(shown);
    placePopup(popup, el, list.el);
    const first = shown.findIndex(isChosen);
    list.select(first >= 0 ? first : 0, { notify: false });
    const outside = (e) => {
      if (!popup.contains(e.target) && !el.contains(e.target)) close();
    };
    document.addEventListener('mousedown', outside, true);
    open = {
      popup,
      list,
      options: shown,
      outside,
      offEscape: on('escape', () => {
        close();
        return true;
      }),
    };
    list.el.addEventListener('click', (e) => {
      const row = e.target instanceof Element ? e.target.closest('.row') : null;
      if (row) choose(Number(row.dataset.index));
    });
    list.el.addEventListener('keydown', (e) => {
      if (isTabKey(e)) close();
      else if (e.key === ' ' && !e.defaultPrevented && list.selectedIndex >= 0) {
        e.preventDefault();
        choose(list.selectedIndex);
      }
    });
    list.focus();
    el.setAttribute('aria-expanded', 'true');
  }

  el.addEventListener('click', () => {
    if (open) close();
    else openPopup();
  });
  el.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    openPopup();
  });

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
  };
}
