// What the band's phones and tablets are told of the live state: the live slide and the
// next, with the chords of a song above their syllables and the whole song for the
// rehearsal view; Black, Clear and Logo. Only that: no backgrounds, no media, no theme.
// Every change of the live state is published whole (numbered, so that a late one never
// replaces a newer one on its way through the program).
//
//   teamState(state, song, seq) → the payload (song: the live song as get_song gives it)
//   createTeamFeed({ store, publish?, loadSong? }) → { dispose }
import { invoke } from '../core/api.js';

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

export function teamState(state, song, seq) {
  const live = state.live ?? null;
  const out = {
    seq,
    kind: live?.kind ?? null,
    title: live?.title ?? '',
    eventName: live?.eventName ?? '',
    black: !!state.black,
    logo: !!state.logo,
    clear: !live,
    song: null,
    index: null,
    slide: columnSlide(live),
    next: live?.next ? { label: '', text: (live.next.lines ?? []).map((l) => l.text).join('\n'), translit: null, lang: live.next.lines?.[0]?.lang ?? '', lines: null } : null,
    slides: null,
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
}) {
  let seq = 0;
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
    publish(teamState(state, song, mine)).catch(() => {});
  }

  const unsubscribe = store.subscribe((_state, keys) => {
    if (keys.some((k) => k === 'live' || k === 'black' || k === 'logo' || k === 'display')) push();
  });
  push();
  return {
    dispose() {
      disposed = true;
      unsubscribe();
    },
  };
}
