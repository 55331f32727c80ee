// Placement of a fixed-position popup next to its anchor: below when it fits, above when
// there is more room there, and never outside the window (a list inside it shrinks instead).

const MARGIN = 8;

export function placePopup(popup, anchor, list = null) {
  popup.style.left = '0px';
  popup.style.top = '0px';
  if (list) list.style.maxHeight = '';
  const natural = popup.offsetHeight;
  const a = anchor.getBoundingClientRect();
  const roomBelow = window.innerHeight - a.bottom - MARGIN;
  const roomAbove = a.top - MARGIN;
  const above = natural > roomBelow && roomAbove > roomBelow;
  const room = Math.max(80, above ? roomAbove : roomBelow);
  if (natural > room && list) {
    const frame = natural - list.offsetHeight;
    list.style.maxHeight = `${Math.max(60, room - frame)}px`;
  }
  const height = popup.offsetHeight;
  const top = above ? Math.max(MARGIN, a.top - height - 2) : a.bottom + 2;
  const left = Math.max(MARGIN, Math.min(a.left, window.innerWidth - popup.offsetWidth - MARGIN));
  popup.style.top = `${top}px`;
  popup.style.left = `${left}px`;
}
