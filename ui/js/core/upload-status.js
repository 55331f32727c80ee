// The line at the foot of the page while files are brought into the browser shell: which file
// and how far along, and afterwards what could not be brought in and why (it stays until it
// is closed, so an operator who looked away still reads it). Only the bridge uses it: the
// tabs never know that their files were sent at all.
import { h, listen } from './dom.js';

let panel = null; // { el, text, bar, close, undo }

function build() {
  const text = h('span', { class: 'upload-status-text' });
  const bar = h('progress', { class: 'upload-status-bar', max: 100, value: 0 });
  const close = h('button', { type: 'button', class: 'btn small', hidden: true }, 'Close');
  const el = h('div', { class: 'upload-status', role: 'status', 'aria-live': 'polite' }, text, bar, close);
  document.body.append(el);
  const undo = listen(close, 'click', () => hideUploadStatus());
  return { el, text, bar, close, undo };
}

/** Shows progress: `name`, the `index` (from 1) of `total`, `fraction` done (0 to 1). */
export function showUploadProgress({ name, index, total, fraction }) {
  panel ??= build();
  panel.el.classList.remove('failed');
  panel.el.setAttribute('role', 'status');
  panel.close.hidden = true;
  panel.bar.hidden = false;
  const percent = Math.max(0, Math.min(100, Math.floor(fraction * 100)));
  panel.bar.value = percent;
  const which = total > 1 ? ` (${index} of ${total})` : '';
  panel.text.textContent = `Bringing in ${name}${which}… ${percent}%`;
}

/** Shows what went wrong, one sentence a line, until it is closed. */
export function showUploadProblems(lines) {
  panel ??= build();
  panel.el.classList.add('failed');
  panel.el.setAttribute('role', 'alert');
  panel.bar.hidden = true;
  panel.close.hidden = false;
  panel.text.replaceChildren(...lines.flatMap((line, i) => (i ? [h('br'), line] : [line])));
}

export function hideUploadStatus() {
  if (!panel) return;
  panel.undo();
  panel.el.remove();
  panel = null;
}
