// How the Events tab draws its rows: an event with its day and item count, a run-sheet item with its
// kind tag, title and background chip, and the slides of clocks, timers and media files,
// which have no lyrics to show (an audio or video slide carries its player under the line).
import { h } from '../core/dom.js';
import { convertFileSrc } from '../core/api.js';
import { describeDefaultBackground } from '../live/display-settings.js';
import { renderSlideRow } from '../live/slide-view.js';
import { KIND_TAGS, kindLabel } from './event-live.js';
import { longDay, shortDay, today } from './event-dates.js';

/** { label, color, image } of a stored background; null means the display's default. */
export function describeBackground(bg, display, media) {
  if (!bg || bg.mode === 'inherit') return describeDefaultBackground(display, media);
  if (bg.mode === 'media') {
    const record = media?.[bg.media_id];
    const picture = record ? record.thumb || (record.kind === 'image' ? record.path : null) : null;
    return { label: record ? record.name : 'Picture', color: '#000000', image: picture ? convertFileSrc(picture) : null };
  }
  return { label: `Colour ${bg.color ?? '#000000'}`, color: bg.color ?? '#000000', image: null };
}

export function renderEventRow(row, event) {
  const now = new Date();
  const past = !event.template && !!event.date && event.date < today(now);
  row.classList.toggle('past', past);
  row.append(
    h('span', { class: 'grow event-name' }, event.name ?? ''),
    event.template ? null : h('span', { class: 'dim event-date', title: longDay(event.date) }, shortDay(event.date, now)),
    h('span', { class: 'dim event-count', title: 'Items in the run sheet' }, String(event.items ?? 0)),
  );
}

export function renderItemRow(row, item, { display, media }) {
  row.classList.add('item-row');
  if (item.missing) row.classList.add('missing');
  const own = item.bg && item.bg.mode !== 'inherit';
  const look = describeBackground(item.eff, display, media);
  const chip = h('span', {
    class: ['bg-chip', !own && 'inherited'],
    title: `Background: ${look.label}${own ? '' : ' (same as above)'}`,
    style: { background: look.image ? `#000 center / cover no-repeat url("${look.image}")` : look.color },
  });
  row.append(
    h('span', { class: `tag tag-${KIND_TAGS[item.kind] ?? 'custom'}` }, kindLabel(item.kind)),
    h('span', { class: 'grow item-title', lang: item.lang || null }, item.title ?? ''),
    chip,
  );
}

/**
 * A slide row: lyrics and verses as in the other tabs; clocks, timers and files as a line,
 * followed by `player` (an element, for audio and video slides) when one is given.
 */
export function renderEventSlide(row, slide, index, display, showChords, player = null) {
  if (!slide.summary && !slide.audio) {
    renderSlideRow(row, slide, index, display, showChords);
    return;
  }
  row.classList.add('slide-row');
  const head = h('div', { class: 'slide-head' });
  if (slide.tag) head.append(h('span', { class: `tag tag-${slide.tag.kind}` }, slide.tag.text));
  const text = slide.audio ? `${slide.audio.name} (plays here, not on the screens)` : slide.summary;
  row.append(h('div', { class: 'slide' }, head, h('div', { class: 'slide-body slide-summary' }, text), player));
}
