// The "Keyboard shortcuts" dialog: every binding of the shortcut registry, in its groups,
// with this platform's key names, narrowed by what the operator types. It is made from the
// registry each time it opens, so it always says what the keys really do.
import { h, listen } from '../core/dom.js';
import { shortcutGroups } from '../core/shortcuts.js';
import { openModal } from '../components/modal.js';

const normal = (text) => text.toLocaleLowerCase().normalize('NFKD');

/** Opens the dialog; returns its close(). */
export function openShortcutHelp() {
  const groups = shortcutGroups();
  const filter = h('input', {
    type: 'search',
    class: 'input shortcut-filter',
    placeholder: 'Type to find a shortcut',
    'aria-label': 'Find a shortcut',
    autocomplete: 'off',
    spellcheck: 'false',
  });
  const none = h('p', { class: 'empty-note', hidden: true }, 'No shortcut matches.');
  const sections = groups.map(({ group, rows }) => {
    const items = rows.map(({ label, keys }) => {
      const row = h(
        'li',
        { class: 'shortcut-row' },
        h('span', { class: 'shortcut-label' }, label),
        h('span', { class: 'shortcut-keys' }, ...keys.flatMap((k, i) => [i ? h('span', { class: 'dim' }, ' or ') : null, h('kbd', null, k)])),
      );
      return { row, text: normal(`${group} ${label} ${keys.join(' ')}`) };
    });
    const el = h('section', { class: 'shortcut-group' }, h('h3', null, group), h('ul', null, ...items.map((i) => i.row)));
    return { el, items };
  });

  function apply() {
    const words = normal(filter.value).split(/\s+/).filter(Boolean);
    let shown = 0;
    for (const section of sections) {
      let any = false;
      for (const item of section.items) {
        const match = words.every((w) => item.text.includes(w));
        item.row.hidden = !match;
        any ||= match;
        if (match) shown += 1;
      }
      section.el.hidden = !any;
    }
    none.hidden = shown > 0;
  }

  return openModal({
    title: 'Keyboard shortcuts',
    wide: true,
    actions: [{ label: 'Close', primary: true, onClick: (close) => close() }],
    build(body, bag) {
      body.classList.add('shortcut-help');
      body.append(filter, none, h('div', { class: 'shortcut-groups' }, ...sections.map((s) => s.el)));
      bag.add(listen(filter, 'input', apply));
      filter.focus();
    },
  });
}
