// The identify page: the window's label is "id-" and a display's index; it shows that
// display's number as the operator counts them (index + 1) with "Screen" under it. The
// program closes the window after 2.5 seconds.
import { currentLabel } from '../core/api.js';
import { h } from '../core/dom.js';

export function displayNumber(label) {
  const match = /^id-(\d+)$/.exec(label);
  return match ? String(Number(match[1]) + 1) : '';
}

function build(root, label) {
  root.replaceChildren(h('div', { class: 'identify-number' }, displayNumber(label)), h('div', { class: 'identify-caption' }, 'Screen'));
}

const root = document.getElementById('identify');
if (root) build(root, currentLabel());
