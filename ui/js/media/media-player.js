// Players. Audio plays here in the console only, never on the screens: one audio element
// for the whole console, so one file plays at a time and keeps playing while the operator
// moves around. Videos of video items play on the outputs (or a live preview); the video
// player is a remote control for them, drawn from what they report.
import { createDisposables, h, listen } from '../core/dom.js';
import { icon } from '../core/icons.js';
import { getPref, setPref } from '../core/prefs.js';
import { mediaUrl } from './media.js';

// ---- the console's one audio element ---------------------------------------------------------

// Made on first use; lives as long as the console. `audioId` is the id of the loaded file.
let audio = null;
let audioId = null;
// Lengths read from files' metadata, by media id, so a player shows its total before playing.
const lengths = new Map();

function savedVolume() {
  const v = Number(getPref('audioVolume', '1'));
  return Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 1;
}

function audioElement() {
  if (!audio) {
    audio = document.createElement('audio');
    audio.preload = 'auto';
    audio.volume = savedVolume();
  }
  return audio;
}

export function toggleAudio(media, repeat = false) {
  const el = audioElement();
  if (audioId !== media.id) {
    audioId = media.id;
    el.src = mediaUrl(media);
    el.loop = !!repeat;
  }
  if (el.paused || el.ended) el.play()?.catch?.(() => {});
  else el.pause();
}

export function stopAudio() {
  if (!audio) return;
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
  audioId = null;
}

export function audioPlayingId() {
  return audio && audioId != null && !audio.paused ? audioId : null;
}

/** Reads a file's length from its metadata, once per file; calls `fn(seconds)` when known. */
function readLength(media, fn) {
  if (lengths.has(media.id)) {
    fn(lengths.get(media.id));
    return () => {};
  }
  const probe = document.createElement(media.kind === 'video' ? 'video' : 'audio');
  probe.preload = 'metadata';
  const offs = [];
  const done = () => {
    offs.splice(0).forEach((off) => off());
    probe.removeAttribute('src');
    probe.load();
  };
  offs.push(
    listen(probe, 'loadedmetadata', () => {
      if (Number.isFinite(probe.duration)) lengths.set(media.id, probe.duration);
      done();
      fn(lengths.get(media.id) ?? 0);
    }),
    listen(probe, 'error', done),
  );
  probe.src = mediaUrl(media);
  return done;
}

// ---- the shared look ----------------------------------------------------------------------------

export function formatTime(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

function volumeIcon(v, muted) {
  if (muted || v === 0) return 'volume-x';
  return v < 0.5 ? 'volume-1' : 'volume-2';
}

/** The controls both players draw; `paint(state)` shows a player state. */
function createControls({ label, onPlay, onSeek, onRepeat, onVolume }) {
  const bag = createDisposables();
  const play = h('button', { type: 'button', class: 'btn small player-play', 'aria-label': 'Play' });
  const elapsed = h('span', { class: 'player-time' }, '0:00');
  const slider = h('input', { type: 'range', class: 'player-pos', min: 0, max: 1000, value: 0, 'aria-label': `Position in ${label}` });
  const total = h('span', { class: 'player-time' }, '0:00');
  const repeat = h('button', { type: 'button', class: 'btn small player-repeat', 'aria-pressed': 'false', title: 'Repeat: off', 'aria-label': 'Repeat' }, icon('repeat', 14));
  const mute = h('button', { type: 'button', class: 'btn small player-mute', 'aria-label': 'Mute' });
  const volume = h('input', { type: 'range', class: 'player-volume', min: 0, max: 100, value: 100, 'aria-label': 'Volume' });
  const error = h('span', { class: 'player-error', hidden: true }, 'This file cannot be played.');
  const el = h('div', { class: 'player' }, play, elapsed, slider, total, repeat, mute, volume, error);
  let state = { volume: 1, loop: false };
  let beforeMute = 1;
  let dragging = false;

  bag.add(listen(play, 'click', () => onPlay()));
  bag.add(listen(slider, 'pointerdown', () => (dragging = true)));
  bag.add(listen(slider, 'change', () => {
    dragging = false;
    onSeek(Number(slider.value) / 1000);
  }));
  bag.add(listen(repeat, 'click', () => onRepeat(!state.loop)));
  bag.add(listen(mute, 'click', () => {
    if (state.volume > 0) {
      beforeMute = state.volume;
      onVolume(0);
    } else {
      onVolume(beforeMute > 0 ? beforeMute : 1);
    }
  }));
  bag.add(listen(volume, 'input', () => onVolume(Number(volume.value) / 100)));

  function paint(next) {
    state = next;
    play.replaceChildren(icon(state.playing ? 'pause' : 'play', 14));
    play.setAttribute('aria-label', state.playing ? 'Pause' : 'Play');
    elapsed.textContent = formatTime(state.active ? state.pos : 0);
    total.textContent = formatTime(state.dur);
    if (!dragging) slider.value = String(state.active && state.dur > 0 ? Math.round((state.pos / state.dur) * 1000) : 0);
    repeat.setAttribute('aria-pressed', state.loop ? 'true' : 'false');
    repeat.title = state.loop ? 'Repeat: on' : 'Repeat: off';
    const muted = state.volume === 0;
    mute.replaceChildren(icon(volumeIcon(state.volume, muted), 14));
    mute.setAttribute('aria-label', muted ? 'Unmute' : 'Mute');
    mute.title = muted ? 'Unmute' : 'Mute';
    volume.value = String(Math.round(state.volume * 100));
    error.hidden = !state.error;
    el.classList.toggle('playing', !!state.playing);
  }

  return { el, paint, dispose: () => bag.dispose() };
}

/**
 * How both players end: the file's length is read (once per file) and shown when known
 * (`setLength(seconds)`, then a repaint), the controls are drawn now, and dispose() stops
 * everything the player listens to and takes its row off the page.
 */
function finishPlayer(bag, controls, media, setLength, paint) {
  bag.add(readLength(media, (seconds) => {
    setLength(seconds);
    paint();
  }));
  paint();
  return {
    el: controls.el,
    dispose() {
      bag.dispose();
      controls.el.remove();
    },
  };
}

// ---- audio player ----------------------------------------------------------------------------

export function createAudioPlayer(media, { repeat = false, onRepeat = null } = {}) {
  const bag = createDisposables();
  let loop = !!repeat;
  let dur = lengths.get(media.id) ?? 0;

  const controls = bag.add(
    createControls({
      label: media.name,
      onPlay: () => toggleAudio(media, loop),
      onSeek: (f) => {
        // Only the loaded file can be moved in.
        if (audioId === media.id && audio.duration > 0) audio.currentTime = f * audio.duration;
      },
      onRepeat: (on) => {
        loop = on;
        if (audioId === media.id) audio.loop = on;
        onRepeat?.(on);
        paint();
      },
      onVolume: (v) => {
        const el = audioElement();
        el.volume = v;
        setPref('audioVolume', String(v));
        paint();
      },
    }),
  );

  function state() {
    const el = audioElement();
    const active = audioId === media.id;
    const known = active && Number.isFinite(el.duration) && el.duration > 0 ? el.duration : dur;
    return {
      active,
      playing: active && !el.paused && !el.ended,
      pos: active ? el.currentTime : 0,
      dur: known,
      error: active && !!el.error,
      volume: el.volume,
      loop,
    };
  }

  function paint() {
    // A row that left the page is not drawn again; its owner disposes it.
    if (bag.disposed) return;
    controls.paint(state());
  }

  const el = audioElement();
  for (const type of ['play', 'pause', 'ended', 'timeupdate', 'loadedmetadata', 'durationchange', 'volumechange', 'error', 'emptied']) {
    bag.add(listen(el, type, () => {
      if (controls.el.isConnected) paint();
    }));
  }
  return finishPlayer(bag, controls, media, (seconds) => {
    dur = seconds;
  }, paint);
}

// ---- video remote control ----------------------------------------------------------------------

// What each output window or live preview last reported about its video item, by where it
// plays ('out-0', 'preview-1' …). Changed by reportVideo.
const reports = new Map();
// Video players listening for reports.
const reportListeners = new Set();
// Files taken live with Auto play off whose first report should start them.
const startWhenReported = new Set();
// Sends a video command to every output and live preview; set by the console.
let commander = () => {};

export function setVideoCommander(fn) {
  commander = typeof fn === 'function' ? fn : () => {};
}

export function reportVideo(where, state) {
  if (!state || state.gone) reports.delete(where);
  else {
    reports.set(where, state);
    if (startWhenReported.delete(state.mediaId) && !state.playing) commander({ type: 'toggle' });
  }
  for (const fn of [...reportListeners]) fn();
}

function reportFor(mediaId) {
  for (const state of reports.values()) if (state.mediaId === mediaId) return state;
  return null;
}

export function createVideoPlayer(media, { start = null, autoplay = true, repeat = false, onRepeat = null } = {}) {
  const bag = createDisposables();
  let loop = !!repeat;
  let dur = lengths.get(media.id) ?? 0;
  const send = (command) => {
    if (reportFor(media.id)) commander(command);
  };

  const controls = bag.add(
    createControls({
      label: media.name,
      onPlay: () => {
        if (reportFor(media.id)) {
          commander({ type: 'toggle' });
          return;
        }
        if (autoplay === false) startWhenReported.add(media.id);
        start?.();
      },
      onSeek: (f) => send({ type: 'seek', value: f }),
      onRepeat: (on) => {
        loop = on;
        onRepeat?.(on);
        send({ type: 'loop', value: on });
        paint();
      },
      onVolume: (v) => send({ type: 'volume', value: v }),
    }),
  );

  function paint() {
    if (bag.disposed) return;
    const r = reportFor(media.id);
    controls.paint({
      active: !!r,
      playing: !!r && r.playing,
      pos: r ? r.time : 0,
      dur: r && r.duration > 0 ? r.duration : dur,
      error: false,
      volume: r ? (r.muted ? 0 : r.volume) : 1,
      loop: r ? !!r.loop : loop,
    });
  }

  // A player whose row left the page stops being drawn.
  const onReport = () => {
    if (controls.el.isConnected) paint();
  };
  reportListeners.add(onReport);
  bag.add(() => reportListeners.delete(onReport));
  return finishPlayer(bag, controls, media, (seconds) => {
    dur = seconds;
  }, paint);
}
