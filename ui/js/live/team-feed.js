// What the band's phones and tablets are told of the live state: the live slide and the
// next, with the chords of a song above their syllables and the whole song for the
// rehearsal view; Black, Clear and Logo; for the Remote view, the run sheet open in the
// Events tab (titles and kinds) and the live item's slides (a label and a first line each).
// For the Stage view, the stage screen's payload without its media (see team-stage.js);
// otherwise no backgrounds, no media, no theme. Every change is published whole
// (numbered, so that a late one never replaces a newer one on its way through the program).
//
//   teamState(state, song, seq) → the payload (song: the live song as get_song gives it;
//                                 state.runSheet: what the Events tab shares, see remoteSheet)
//   createTeamFeed({ store, publish?, loadSong?, stageScreen? }) → { refresh, dispose }
//     (stageScreen() → { settings, aspect } of the stage screen, or null; refresh() after
//     the screens changed)
import { invoke } from '../core/api.js';
import { logoOf } from './background.js';
import { teamStage } from './team-stage.js';

function slideOf(slide, lang) {
  if (!slide) return null;
  return {
    label: slide.label ?? '',
    text: slide.text ?? '',
    translit: slide.translit ?? null,
    lang,
    lines: (slide.lines ?? []).map((l) => ({ segments: (l.segments ?? []).map((s) => ({ chord: s.chord ?? null, text: s.text ?? '' })) })),
  };
}

function columnSlide(live) {
  const c = live?.columns?.[0];
  if (!c) return null;
  return { label: '', text: c.text ?? '', translit: c.translit ?? null, lang: c.lang ?? '', lines: null };
}

const MAX_LINE = 120; // a first line is a reminder, not the slide

function clip(text) {
  const t = String(text ?? '').trim();
  return t.length > MAX_LINE ? `${t.slice(0, MAX_LINE - 1)}\u2026` : t;
}

/** One slide of a run-sheet item as the Remote lists it: { label, line, lang }. */
export function remoteSlide(slide) {
  const column = slide?.columns?.find((c) => String(c.text ?? '').trim() !== '') ?? slide?.columns?.[0];
  const line = String(column?.text ?? '')
    .split('\n')
    .find((t) => t.trim() !== '');
  // A Bible verse is known by its reference; clocks, timers and files by what they show.
  const label = slide?.tag?.text ?? (column?.ref || (slide?.verse != null ? `Verse ${slide.verse}` : ''));
  return {
    label: clip(label),
    line: clip(line ?? slide?.summary ?? slide?.audio?.name ?? ''),
    lang: line != null ? (column?.lang ?? slide?.lang ?? '') : '',
  };
}

/** The run-sheet item id of an event slide that is live, else null (its key is "<item id>:<slide>"). */
function liveItemOf(live) {
  if (live?.kind !== 'event') return null;
  const id = Number(String(live.key).split(':')[0]);
  return Number.isInteger(id) ? id : null;
}

/**
 * The run sheet and the live item's slides as the Remote view hears them, from what the
 * Events tab shares: runSheet = { eventName, items, liveItemId, liveSlides } (items as
 * list_event_items gives them; liveSlides: the resolved slides of item liveItemId).
 *   → { sheet: { name, items: [{ index, title, kind, lang }], live }, itemSlides: { item, live, slides } }
 */
export function remoteSheet(runSheet, live) {
  if (!runSheet || !Array.isArray(runSheet.items)) return { sheet: null, itemSlides: null };
  const id = liveItemOf(live);
  const at = id == null ? -1 : runSheet.items.findIndex((it) => it.id === id);
  const sheet = {
    name: runSheet.eventName ?? '',
    items: runSheet.items.map((it, index) => ({ index, title: clip(it.title), kind: it.kind ?? '', lang: it.lang ?? '' })),
    live: at >= 0 ? at : null,
  };
  const slides = at >= 0 && runSheet.liveItemId === id && Array.isArray(runSheet.liveSlides) ? runSheet.liveSlides : null;
  const itemSlides = slides ? { item: at, live: Number.isInteger(live.index) ? live.index : null, slides: slides.map(remoteSlide) } : null;
  return { sheet, itemSlides };
}

export function teamState(state, song, seq) {
  const live = state.live ?? null;
  const out = {
    seq,
    kind: live?.kind ?? null,
    title: live?.title ?? '',
    eventName: live?.eventName ?? '',
    black: !!state.black,
    logo: !!state.logo,
    // Whether Logo has a picture to show: without one a phone's Logo can do nothing.
    logoReady: logoOf(state.display, state.media) !== null,
    clear: !live,
    song: null,
    index: null,
    slide: columnSlide(live),
    next: live?.next ? { label: '', text: (live.next.lines ?? []).map((l) => l.text).join('\n'), translit: null, lang: live.next.lines?.[0]?.lang ?? '', lines: null } : null,
    slides: null,
    ...remoteSheet(state.runSheet, live),
  };
  const index = live?.index;
  // The song's slides as the console cut them: only then do they match the live index.
  if (song && live?.song?.id === song.id && Number.isInteger(index) && (live.count == null || live.count === song.slides?.length)) {
    const lang = song.lang ?? '';
    out.song = { id: song.id, title: song.title ?? '', key: song.key ?? null, lang };
    out.index = index;
    out.slides = (song.slides ?? []).map((s) => slideOf(s, lang));
    out.slide = out.slides[index] ?? out.slide;
    out.next = out.slides[index + 1] ?? out.next;
  }
  return out;
}

export function createTeamFeed({
  store,
  publish = (state) => invoke('publish_team_state', { state }),
  loadSong = (id, maxLines) => invoke('get_song', { id, maxLines, transpose: null }),
  stageScreen = () => null,
}) {
  let seq = 0;
  // When this page was loaded: the program takes a reloaded console's count, which starts
  // at 1 again, as newer than the last page's.
  const epoch = Math.floor(globalThis.performance?.timeOrigin || Date.now());
  let cached = null; // { id, maxLines, song }
  let disposed = false;

  async function songFor(state) {
    const id = state.live?.song?.id;
    if (id == null) return null;
    const maxLines = Number(state.display?.maxLines) || null;
    if (cached?.id === id && cached.maxLines === maxLines) return cached.song;
    try {
      const song = await loadSong(id, maxLines);
      cached = { id, maxLines, song };
      return song;
    } catch {
      return null; // the slide text still goes out, without chords
    }
  }

  async function push() {
    const mine = (seq += 1);
    const state = store.get();
    const song = await songFor(state);
    if (disposed || mine !== seq) return; // a newer change is on its way
    publish({ ...teamState(state, song, mine), epoch, stage: teamStage(state, stageScreen()) }).catch(() => {});
  }

  const unsubscribe = store.subscribe((_state, keys) => {
    if (keys.some((k) => k === 'live' || k === 'black' || k === 'logo' || k === 'display' || k === 'runSheet')) push();
    // What the stage screen draws besides the live slide: its theme, the service timer.
    else if (keys.some((k) => k === 'themes' || k === 'themeList' || k === 'serviceTimer' || k === 'media' || k === 'outputAspect')) push();
  });
  push();
  return {
    refresh: () => {
      if (!disposed) push();
    },
    dispose() {
      disposed = true;
      unsubscribe();
    },
  };
}
