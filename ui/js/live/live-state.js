// The live state as the screens see it. The console keeps one live record in its store;
// every push builds the whole payload again from the store (never a patch), once for the
// previews and once per open screen with that screen's own choices.
import { buildColumn } from './columns.js';
import { logoOf, resolveBackground } from './background.js';
import { enrichTheme, resolveTheme } from './themes.js';
import { timerWidget } from './service-timer.js';

function displayLines(column, mode) {
  const built = buildColumn(column, mode);
  return {
    ref: built.ref,
    lines: built.lines.map((l) => ({ text: l.text, lang: l.lang, tl: !!l.tl, first: !!l.first, ...(l.sub ? { sub: true } : {}) })),
  };
}

/** The output:state payload for a store state (also what the previews draw). */
export function outputState(state, { timer = state.serviceTimer ? timerWidget(state.serviceTimer) : null } = {}) {
  const live = state.live ?? null;
  const display = state.display ?? {};
  const asStore = { get: () => state };
  return {
    columns: live ? (live.columns ?? []).map((c) => displayLines(c, display.translit)) : [],
    widget: live?.widget ?? null,
    background: resolveBackground(live?.bg ?? null, display, state.media ?? {}),
    transition: live?.transition ?? null,
    theme: resolveTheme(live?.theme ?? null, asStore),
    info: {
      title: live?.title ?? '',
      eventName: live?.eventName ?? '',
      next: live?.next ?? null,
      timer,
      // A song's copyright line and where in the song this slide is (the Copyright layer).
      song: live?.song ? { ccli: live.song.ccli ?? null, copyright: live.song.copyright ?? null } : null,
      slide: live?.song && Number.isInteger(live.count) ? { index: live.index, count: live.count } : null,
      licence: display.ccliLicence ?? '',
    },
    black: !!state.black,
    // The logo covers what is live (which stays as it is underneath, for when it goes).
    logo: state.logo ? logoOf(display, state.media ?? {}) : null,
    display,
  };
}

// A screen for the musicians: it shows information only, or its own theme carries the
// next lines. The logo is for the congregation; the band keeps its lyrics and clock.
export function isStageScreen(settings, theme) {
  if (settings?.shows === 'info') return true;
  return (theme?.layers ?? []).some(function hasNext(layer) {
    return layer.kind === 'next' || (layer.children ?? []).some(hasNext);
  });
}

/** The payload for one screen with its settings ({ themeId, bgMode, bgColor, shows, transparent }). */
export function outputStateFor(state, settings, options) {
  const out = outputState(state, options);
  const own = settings?.themeId != null ? state.themes?.[settings.themeId] : null;
  // A screen whose chosen theme was deleted simply follows the live theme.
  if (own?.theme) out.theme = enrichTheme(own.theme, { get: () => state });
  if (settings?.bgMode === 'color') {
    out.background = { kind: 'color', color: settings.bgColor || '#000000', text: out.background?.text ?? null };
  }
  if (settings?.transparent) {
    // For a stream to lay over its video: a plain colour behind the slide becomes nothing.
    // Pictures, videos and gradients still draw, and so do the screen's own colour and a
    // theme's own background (the stage keeps those).
    out.transparent = true;
    if (settings.bgMode !== 'color' && (!out.background || out.background.kind === 'color')) {
      out.background = { kind: 'none', text: out.background?.text ?? null };
    }
  }
  if (settings?.shows === 'info') {
    out.columns = [];
    out.widget = null;
  }
  if (out.logo && isStageScreen(settings, own?.theme)) out.logo = null;
  return out;
}

/** What the screens and the usage record need of a song: { id, title, ccli, copyright }. */
export function songRights(song) {
  if (!song || song.id == null) return null;
  return { id: song.id, title: song.title ?? '', ccli: song.ccli ?? null, copyright: song.copyright ?? null };
}

/** The live record of slide i of a song shown in the Songs tab (null when there is none). */
export function songLive(song, slides, i) {
  if (!song || !Number.isInteger(i) || i < 0 || i >= slides.length) return null;
  const following = slides[i + 1];
  return {
    kind: 'song',
    key: song.id,
    index: i,
    count: slides.length,
    song: songRights(song),
    columns: slides[i].columns.map((c) => ({ ...c })),
    title: song.title ?? '',
    eventName: '',
    next: following
      ? { lines: String(following.columns[0]?.text ?? '').split('\n').map((text) => ({ text, lang: song.lang })) }
      : null,
  };
}

/** Where a step of d lands in a song: from the live slide when it is this song's, else the selection. */
export function stepTarget({ song, slides, live, selected }, d) {
  if (!song || slides.length === 0) return null;
  const from = live?.kind === 'song' && live.key === song.id ? live.index + d : Math.max(0, selected ?? 0);
  return Math.min(slides.length - 1, Math.max(0, from));
}

/** The stanza a hotkey goes to: the next slide with that key after the current one, wrapping. */
export function jumpTarget({ song, slides, live, selected }, key) {
  if (!song) return null;
  const wanted = String(key).toLowerCase();
  const hits = slides.map((s, i) => (s.key === wanted ? i : -1)).filter((i) => i >= 0);
  if (hits.length === 0) return null;
  const current = live?.kind === 'song' && live.key === song.id ? live.index : (selected ?? -1);
  return hits.find((i) => i > current) ?? hits[0];
}

/** The one way a tab puts something live (or nothing, with null). */
export function liveSetter(store) {
  return (live) => store.set({ live: live ?? null });
}
