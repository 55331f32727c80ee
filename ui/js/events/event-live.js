// What a run sheet puts live and where its steps land. Plain functions over plain data (the
// backend is reached only through the `call` they are given), so the rules at item ends,
// audio items and timers can be checked without a page.
import { fromSongSlide } from '../live/slide-view.js';
import { timerButtonLabel, timerWidget } from '../live/service-timer.js';
import { songRights } from '../live/live-state.js';

export const KIND_LABELS = {
  song: 'Song',
  bible: 'Bible',
  slide: 'Text',
  clock: 'Clock',
  timer: 'Timer',
  image: 'Image',
  video: 'Video',
  audio: 'Audio',
};

export const KIND_TAGS = {
  song: 'verse',
  bible: 'bridge',
  slide: 'chorus',
  clock: 'ends',
  timer: 'ends',
  image: 'verse',
  video: 'bridge',
  audio: 'ends',
};

export const kindLabel = (kind) => KIND_LABELS[kind] ?? 'Item';

/** The part of a subtitle after its last " · " (the versions, the clock format, the timer text). */
export function subtitleDetail(subtitle) {
  const text = String(subtitle ?? '');
  const at = text.lastIndexOf(' \u00b7 ');
  return at >= 0 ? text.slice(at + 3) : '';
}

/**
 * The line a clock or timer slide shows in the slide list instead of content. `timer` is the
 * run-time state of a timer item (none: not started), so the line tells what the header's
 * button does now: Start before, Pause while it runs, Resume or Reset once paused.
 */
export function widgetSummary(item, timer = null) {
  if (item.kind === 'clock') {
    return `Shows the current time (${item.clock_format === '12h' ? '12-hour' : '24-hour'}${item.show_seconds ? ', with seconds' : ''}).`;
  }
  if (item.timer_mode === 'until') return `Counts down to ${item.target_time ?? ''} today, by itself.`;
  const step = timer ? timerButtonLabel(timer) : 'Start';
  if (item.timer_mode === 'down') {
    const subtitle = String(item.subtitle ?? '');
    const at = subtitle.indexOf('Countdown ');
    const from = at >= 0 ? subtitle.slice(at + 'Countdown '.length) : '';
    if (step === 'Pause') return `Counting down from ${from}. Pause in this pane's header stops it.`;
    if (step === 'Resume') return `Paused. Resume in this pane's header goes on; Reset starts again from ${from}.`;
    return `Counts down from ${from}. Use Start in this pane's header.`;
  }
  if (step === 'Pause') return "Stopwatch: counting up. Pause in this pane's header stops it.";
  if (step === 'Resume') return "Stopwatch: paused. Resume in this pane's header goes on; Reset goes back to 0:00.";
  return 'Stopwatch: counts up from 0:00 when you press Start.';
}

/** The full length of a timer item in milliseconds. */
export const itemDurationMs = (item) => (Number(item?.duration_secs) || 0) * 1000;

/** A fresh run-time state of a timer item (it is kept in memory only). */
export function freshItemTimer(item) {
  const ms = itemDurationMs(item);
  return { mode: item.timer_mode === 'down' ? 'down' : 'up', durationMs: ms, running: false, endsAt: null, startedAt: null, remainingMs: ms, elapsedMs: 0 };
}

/** The widget record of a clock or timer item (with the timer's state, fresh when none). */
export function itemWidget(item, state = null) {
  const title = item.custom_title ?? '';
  if (item.kind === 'clock') return { type: 'clock', format: item.clock_format === '12h' ? '12h' : '24h', seconds: !!item.show_seconds, title };
  const t = state ?? freshItemTimer(item);
  return { ...timerWidget(t), mode: item.timer_mode, target: item.target_time ?? null, title };
}

/**
 * The slides of one run-sheet item. `call(cmd, args)` reaches the backend; `media` is the
 * console's media table (id → record); `songOptions(songId)` gives get_song's display
 * options; `versions` the installed Bibles. Rejects when a needed command fails.
 */
export async function resolveSlides(item, { call, media = {}, songOptions = () => ({}), versions = [] }) {
  switch (item.kind) {
    case 'clock':
    case 'timer':
      return [{ tag: { text: kindLabel(item.kind), kind: 'ends' }, key: null, lang: 'en', song: null, columns: [], item, summary: widgetSummary(item) }];
    case 'image':
    case 'video':
    case 'audio': {
      if (item.missing) return [];
      const record = media?.[item.media_id] ?? null;
      const tag = { text: kindLabel(item.kind), kind: KIND_TAGS[item.kind] };
      const base = { tag, key: null, lang: 'en', song: null, columns: [], item };
      if (item.kind === 'audio') return [record ? { ...base, audio: record } : { ...base, summary: 'This file is not in the library.' }];
      return [{ ...base, media: record, summary: record ? record.name : 'This file is not in the library.' }];
    }
    case 'song': {
      if (item.missing || item.song_id == null) return [];
      const song = await call('get_song', { id: item.song_id, ...songOptions(item.song_id) });
      const slides = (song?.slides ?? []).map((s) => fromSongSlide(s, song.lang));
      slides.meta = {
        id: song.id,
        key: song.key ?? null,
        original_key: song.original_key ?? null,
        title: song.title,
        ccli: song.ccli ?? null,
        copyright: song.copyright ?? null,
      };
      return slides;
    }
    case 'slide': {
      const lang = item.lang || 'en';
      const made = await call('preview_slides', { body: item.body ?? '' });
      return (Array.isArray(made) ? made : []).map((s) => fromSongSlide(s, lang));
    }
    case 'bible': {
      const translations = item.translations ?? [];
      const rows = await call('bible_passage', {
        translations,
        book: item.book,
        chapter: item.chapter ?? 1,
        verseStart: item.verse_start ?? null,
        verseEnd: item.verse_end ?? null,
      });
      const list = Array.isArray(rows) ? rows : [];
      const first = versions.find((v) => v.id === translations[0]);
      return list.map((row) => {
        const all = translations.map((id, k) => ({
          text: row.texts?.[k] ?? '',
          lang: versions.find((v) => v.id === id)?.lang ?? '',
          ref: row.refs?.[k] ?? '',
        }));
        // A version that lacks the verse leaves no blank column on the screen.
        const columns = all.filter((c) => c.text !== '');
        return { tag: null, key: null, lang: first?.lang ?? '', song: null, verse: row.num, columns: columns.length ? columns : all.slice(0, 1) };
      });
    }
    default:
      return [];
  }
}

/** What an item puts on the screens as background (null: the display's default). */
export function bgOf(item) {
  if ((item.kind === 'image' || item.kind === 'video') && !item.missing) {
    const bg = { mode: 'media', color: null, media_id: item.media_id, dim: 0, text: null, fit: 'contain' };
    if (item.kind === 'video') Object.assign(bg, { once: true, autoplay: item.autoplay !== false, loop: !!item.repeat });
    return bg;
  }
  if (!item.eff) return null;
  const { from: _from, ...bg } = item.eff;
  return bg;
}

function linesOf(slide) {
  const column = slide?.columns?.find((c) => String(c.text ?? '').trim() !== '');
  if (!column) return null;
  const lines = String(column.text)
    .split('\n')
    .filter((t) => t.trim() !== '')
    .map((text) => ({ text, lang: column.lang ?? '' }));
  return lines.length ? { lines } : null;
}

/**
 * The live record of slide `index` of run-sheet item `item`. `nextSlides` are the slides of
 * the following item (null while they load); `timer` the timer item's state.
 */
export function eventLive({ event, item, slides, index, nextSlides = null, timer = null }) {
  const slide = slides[index];
  const live = {
    kind: 'event',
    key: `${item.id}:${index}`,
    index,
    columns: (slide.columns ?? []).map((c) => ({ ...c })),
    title: item.title ?? '',
    eventName: event?.name ?? '',
    next: index + 1 < slides.length ? linesOf(slides[index + 1]) : nextSlides ? linesOf(nextSlides[0]) : null,
    bg: bgOf(item),
    transition: item.transition ?? null,
    theme: item.theme_eff ?? null,
  };
  if (item.kind === 'clock' || item.kind === 'timer') live.widget = itemWidget(item, timer);
  if (item.kind === 'song' && slides.meta) {
    // The copyright line and the usage record: which song, in which event, which of its slides.
    live.song = songRights(slides.meta);
    live.count = slides.length;
    live.eventId = event?.id ?? null;
  }
  return live;
}

/** The run-sheet item id of an event slide that is live, else null. */
export function liveItemId(live) {
  if (live?.kind !== 'event') return null;
  const id = Number(String(live.key).split(':')[0]);
  return Number.isInteger(id) ? id : null;
}

const isAudio = (slide) => !!slide?.audio || (slide?.item?.kind === 'audio');

/**
 * Where a step of `delta` lands: { item, slide } or null past either end. `live` and `items`
 * tell whether a slide of this run sheet is live (then the step starts from it); otherwise
 * the selected slide of the shown item is taken as it is. `load(i)` answers (a promise of)
 * the slides of item i. Audio slides play in the console and are stepped over.
 */
export async function findStep({ items, live, shown, selected, load }, delta) {
  const liveId = liveItemId(live);
  const liveAt = liveId == null ? -1 : items.findIndex((it) => it.id === liveId);
  let i;
  let s;
  if (liveAt >= 0) {
    i = liveAt;
    s = live.index + delta;
  } else {
    if (shown < 0 || shown >= items.length) return null;
    i = shown;
    s = Math.max(0, selected ?? 0);
  }
  const dir = delta < 0 ? -1 : 1;
  let slides = await load(i);
  while (!(s >= 0 && s < slides.length) || isAudio(slides[s])) {
    i += dir;
    if (i < 0 || i >= items.length) return null;
    slides = await load(i);
    s = dir > 0 ? 0 : slides.length - 1;
  }
  return { item: i, slide: s };
}

/** The slide a stanza hotkey goes to: the first match after `current`, wrapping. */
export function jumpIndex(slides, key, current) {
  const wanted = String(key).toLowerCase();
  const hits = slides.map((s, i) => (s.key === wanted ? i : -1)).filter((i) => i >= 0);
  if (hits.length === 0) return null;
  return hits.find((i) => i > current) ?? hits[0];
}

/** The display's default background as a stored background setting. */
export function defaultBackground(display = {}) {
  if (display.bgMode === 'media' && display.bgMedia != null) {
    return { mode: 'media', color: null, media_id: display.bgMedia, dim: display.bgDim ?? 0, text: null, fit: display.bgFit ?? 'cover' };
  }
  return { mode: 'color', color: display.bg ?? '#000000', media_id: null, dim: 0, text: null, fit: null };
}

/**
 * The background to store when the operator sets an item's text colour. A colour only means
 * something together with a background, so an item that inherits first gets a copy of the
 * background it shows (the one above it, else the display's default), then the colour.
 */
export function backgroundWithText(item, display, hex) {
  let base;
  if (item.bg && item.bg.mode !== 'inherit') base = item.bg;
  else if (item.eff) {
    const { from: _from, ...own } = item.eff;
    base = own;
  } else base = defaultBackground(display);
  return { mode: base.mode, color: base.color ?? null, media_id: base.media_id ?? null, dim: base.dim ?? 0, text: hex ?? null, fit: base.fit ?? null };
}
