// The one font picker of the console: the program's own fonts, then the installed families
// that can draw the script being set. The installed list is asked for once per page and
// arrives later, so the picker starts with the fixed choices and fills in when it comes.
//
//   createFontSelect({ label, installedFonts, script, inherit, onChange }) → { el, setValue(v), value, dispose() }
//     installedFonts  () → Promise of the installed families [{ name, scripts }], handed in
//                     by the caller so the widget knows nothing of where the list comes from
//     script   a script code of the font scan, or null to offer every family
//     inherit  adds "Same as theme" (the empty value) for a choice that can follow the theme
import { h } from '../core/dom.js';
import { createSelect } from './select.js';

export const DEFAULT_FONT_LABEL = 'Default (Inter, with Noto for Malayalam and Tamil)';
const SAME_AS_THEME = 'Same as theme';
// The dropdown shows an empty value as "nothing chosen", so inside it the empty value of
// "Same as theme" goes by a name no font family can have (fonts never hold control characters).
const INHERIT = '\u0000inherit';
const toSelect = (value) => (value === '' ? INHERIT : value);
const fromSelect = (value) => (value === INHERIT ? '' : value);

// Values that mean the program's own fonts ("serif" is what older themes stored).
const isBundled = (value) => value === 'sans' || value === 'serif';

export function createFontSelect({ label, installedFonts, script = null, inherit = false, onChange = null }) {
  let installed = null; // the installed families once they have arrived
  let value = '';
  let disposed = false;

  const select = createSelect({
    label,
    onChange(chosen) {
      const next = fromSelect(chosen);
      if (next === value) return;
      value = next;
      refresh();
      onChange?.(next);
    },
  });
  const hint = h('p', { class: 'font-select-hint', hidden: true });
  const el = h('div', { class: 'font-select' }, select.el, hint);

  function options() {
    const list = [];
    if (inherit) list.push({ value: INHERIT, label: SAME_AS_THEME });
    list.push({ value: 'sans', label: DEFAULT_FONT_LABEL });
    for (const f of installed ?? []) {
      if (script == null || (f.scripts ?? []).includes(script)) list.push({ value: f.name, label: f.name });
    }
    // A stored choice stays visible even when this computer cannot offer it, so opening the
    // picker never silently changes what the theme or language uses.
    if (value !== '' && !list.some((o) => o.value === value)) {
      let text = value;
      if (installed) text = installed.some((f) => f.name === value) ? `${value} (may lack this language)` : `${value} (not installed)`;
      list.push({ value, label: text });
    }
    return list;
  }

  function refresh() {
    select.setOptions(options());
    select.setValue(inherit ? toSelect(value) : value);
    const missing = installed !== null && value !== '' && !isBundled(value) && !installed.some((f) => f.name === value);
    hint.textContent = missing ? `"${value}" is not installed on this computer, so the bundled font is used instead.` : '';
    hint.hidden = !missing;
  }

  installedFonts().then((list) => {
    if (disposed) return;
    installed = Array.isArray(list) ? list : [];
    refresh();
  });
  refresh();

  return {
    el,
    setValue(next) {
      value = next == null ? '' : String(next);
      if (value === 'serif') value = 'sans';
      refresh();
    },
    get value() {
      return value;
    },
    /** Removes the picker with every listener it added; a font list arriving later is ignored. */
    dispose() {
      disposed = true;
      select.dispose();
      el.remove();
    },
  };
}
