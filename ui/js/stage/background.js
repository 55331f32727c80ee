// Backgrounds behind the stage: colours, gradients, pictures and videos, faded into each
// other, and the playback rules of background videos and video items.
import { h, interval, listen, timeout } from '../core/dom.js';

// A looping background that stopped. WebKitGTK's player (GStreamer) can, on a busy machine,
// stop for good in its seek back to the start of the loop: it pauses the stream "for
// buffering" and never resumes, while the element still says it plays (not paused,
// readyState 4, the same currentTime from then on). It is not the media server's answers:
// a plain HTTP server with byte ranges gets the same, and a file:// address never does
// (only a stream over HTTP buffers). So it is met here: each background video is looked at
// once a second, and one whose time stood still for STALL_LOOKS looks in a row while it
// should play is first paused and played again (which restarts the stalled pipeline
// without touching the picture); if that does not move it, a fresh element for the same
// file starts where the old one stands, behind it, and the old one keeps showing its last
// frame until the fresh one plays, so the screen never goes blank. Looks, not a clock,
// count the stand-still: a page whose timers run late on a busy machine waits longer
// instead of mistaking its own delay for a stall.
const WATCH_MS = 1000;
const STALL_LOOKS = 3;
// A fresh element that has not taken over after this many looks is given up, and each
// further try waits twice as long as the one before (up to a minute): a file that plays
// nowhere is not reloaded over and over.
const REVIVE_LOOKS = 10;
const MAX_WAIT_LOOKS = 60;

function stripKey(bg) {
  const { text, loop, autoplay, ...rest } = bg;
  return JSON.stringify(rest);
}

function playVideo(video) {
  const attempt = video.play();
  if (!attempt || typeof attempt.catch !== 'function') return;
  attempt.catch((err) => {
    // Refused to start with sound: better muted than not at all.
    if (err && err.name === 'NotAllowedError' && !video.muted) {
      video.muted = true;
      video.play()?.catch?.(() => {});
    }
  });
}

function stopVideo(video) {
  video.pause();
  // Removing the source and reloading frees the decoder at once.
  video.removeAttribute('src');
  video.load();
}

/**
 * The background host of one stage. `opts`: { video, playItems, onVideo }.
 * Returns { show(bg, display, held), sync(held), control(command), dispose(), fading() }.
 */
export function createBackgrounds(host, opts) {
  let lastKey = null;
  // Background layers still in the page → the undo of their listeners. A layer counts until
  // it is removed, even when the stage has been taken out of the page meanwhile.
  const layers = new Map();
  // Cross-fades under way → the function that ends them.
  const fades = new Set();
  // Videos of video items → the library id they play, for their reports.
  const itemMedia = new WeakMap();
  // Background videos in the page → what the watch knows of each (see STALL_LOOKS).
  const watched = new Map();
  let stopWatching = null;

  function report(video, mediaId) {
    opts.onVideo?.({
      mediaId,
      playing: !video.paused && !video.ended,
      time: video.currentTime,
      duration: Number.isFinite(video.duration) ? video.duration : 0,
      muted: video.muted,
      volume: video.volume,
      ended: video.ended,
      loop: video.loop,
    });
  }

  function makeVideo(bg, held, undos) {
    const video = h('video', { class: 'bg-media' });
    video.playsInline = true;
    video.disablePictureInPicture = true;
    video.setAttribute('playsinline', '');
    video.setAttribute('disablepictureinpicture', '');
    video.preload = 'auto';
    if (bg.poster) video.poster = bg.poster;
    const item = !!bg.once;
    video.dataset.item = item ? '1' : '';
    if (item) {
      itemMedia.set(video, bg.mediaId);
      video.loop = !!bg.loop;
      video.muted = false;
      const events = ['timeupdate', 'play', 'pause', 'ended', 'loadedmetadata', 'volumechange'];
      for (const type of events) undos.push(listen(video, type, () => report(video, bg.mediaId)));
    } else {
      video.loop = true;
      video.muted = true;
    }
    video.src = bg.url;
    if (!item) watch(video);
    const starts = !item || bg.autoplay !== false;
    if (starts) {
      // Held back while black or hidden; started when the screen shows again.
      if (held) video.dataset.held = '1';
      else playVideo(video);
    }
    return video;
  }

  function watch(video) {
    // last: its time at the last look; still: looks since it last moved; tries: what was
    // done since (1: paused and played, more: fresh elements); fresh: the one on its way.
    watched.set(video, { last: null, still: 0, tries: 0, fresh: null });
    stopWatching ??= interval(look, WATCH_MS);
  }

  function unwatch(video) {
    const w = watched.get(video);
    if (!w) return;
    watched.delete(video);
    if (w.fresh) dropFresh(w);
    if (watched.size === 0 && stopWatching) {
      stopWatching();
      stopWatching = null;
    }
  }

  // Whether the video should be moving now: one paused on purpose (a black or hidden screen
  // holds it paused), one that ended, failed, has no metadata yet or is not in the page is
  // left alone.
  function shouldPlay(video) {
    return video.loop && !video.paused && !video.ended && !video.error && video.readyState >= 1 && video.isConnected;
  }

  function look() {
    for (const [video, w] of [...watched]) {
      if (w.fresh) {
        // A screen held black pauses both; the fresh one's time runs only while it shows.
        if (shouldPlay(video)) w.fresh.looks += 1;
        if (w.fresh.looks >= REVIVE_LOOKS) dropFresh(w);
        continue;
      }
      // A seek counts as standing still: the loop's own seek back to the start of a local
      // file takes a moment, and the player can also stop in the middle of it for good.
      const plays = shouldPlay(video);
      if (!plays || video.currentTime !== w.last) {
        if (plays && w.last !== null) w.tries = 0;
        w.last = plays ? video.currentTime : null;
        w.still = 0;
        continue;
      }
      w.still += 1;
      if (w.still < Math.min(STALL_LOOKS * 2 ** Math.max(0, w.tries - 1), MAX_WAIT_LOOKS)) continue;
      w.still = 0;
      w.tries += 1;
      if (w.tries === 1) {
        video.pause();
        playVideo(video);
      } else {
        revive(video, w);
      }
    }
  }

  function revive(video, w) {
    const fresh = video.cloneNode(false);
    // Properties the attributes do not carry.
    fresh.muted = video.muted;
    fresh.loop = video.loop;
    fresh.preload = 'auto';
    delete fresh.dataset.held;
    const at = video.currentTime;
    const undos = [];
    w.fresh = { video: fresh, looks: 0, undos };
    if (at > 0) {
      undos.push(listen(fresh, 'loadedmetadata', () => {
        if (at < fresh.duration) fresh.currentTime = at;
      }));
    }
    undos.push(listen(fresh, 'error', () => dropFresh(w)));
    // It takes over once it is really moving: playing, not seeking, with frames to show.
    undos.push(listen(fresh, 'timeupdate', () => {
      if (!fresh.paused && !fresh.seeking && fresh.readyState >= 3) takeOver(video, w);
    }));
    video.before(fresh);
    playVideo(fresh);
  }

  function dropFresh(w) {
    const { video, undos } = w.fresh;
    w.fresh = null;
    undos.forEach((undo) => undo());
    stopVideo(video);
    video.remove();
  }

  function takeOver(old, w) {
    const { video: fresh, undos } = w.fresh;
    w.fresh = null;
    undos.forEach((undo) => undo());
    watched.delete(old);
    // It plays, so the file does: the next stall (another loop) is met as quickly.
    watch(fresh);
    stopVideo(old);
    old.remove();
  }

  function makeLayer(bg, held) {
    const undos = [];
    const layer = h('div', { class: 'bg-layer' });
    if (bg.kind === 'none') layer.style.background = 'transparent';
    else if (bg.kind === 'gradient') layer.style.background = bg.css;
    else if (bg.kind === 'color') layer.style.background = bg.color || '#000000';
    else layer.style.background = bg.color || '#000000';
    const fit = { cover: 'cover', contain: 'contain', stretch: 'fill' }[bg.fit] ?? 'cover';
    if (bg.kind === 'image' && bg.url) {
      const img = h('img', { class: 'bg-media', alt: '', draggable: 'false' });
      img.src = bg.url;
      img.style.objectFit = fit;
      layer.append(img);
    } else if (bg.kind === 'video' && bg.url) {
      const video = makeVideo(bg, held, undos);
      video.style.objectFit = fit;
      layer.append(video);
    }
    const dim = Number(bg.dim) || 0;
    if (dim > 0 && (bg.kind === 'image' || bg.kind === 'video')) {
      layer.append(h('div', { class: 'bg-dim', style: { opacity: String(Math.min(dim, 100) / 100) } }));
    }
    layers.set(layer, () => undos.forEach((undo) => undo()));
    return layer;
  }

  function removeLayer(layer) {
    const undo = layers.get(layer);
    if (!undo) return;
    layers.delete(layer);
    undo();
    for (const video of layer.querySelectorAll('video')) {
      unwatch(video);
      stopVideo(video);
      if (video.dataset.item) opts.onVideo?.({ gone: true });
    }
    layer.remove();
  }

  /** Shows `bg`; the same background again (say the next song with the same look) does nothing. */
  function show(bg, display, held) {
    let drawn = bg;
    if (bg.kind === 'video' && !opts.video && !(bg.once && opts.playItems())) {
      // Small previews show a still frame instead of decoding the video.
      drawn = { ...bg, kind: 'image', url: bg.poster || '' };
    }
    const key = stripKey(drawn);
    if (key === lastKey) return false;
    lastKey = key;
    const olds = [...host.children];
    const layer = makeLayer(drawn, held);
    host.append(layer);
    if (olds.length === 0) return true;
    const ms = Number(display?.bgTransitionMs ?? 400);
    if (display?.bgTransition === 'none' || !(ms > 0) || typeof layer.animate !== 'function') {
      olds.forEach(removeLayer);
      return true;
    }
    const fade = layer.animate([{ opacity: 0 }, { opacity: 1 }], { duration: ms, easing: 'ease-out' });
    const offs = [];
    const done = () => {
      fades.delete(done);
      offs.splice(0).forEach((off) => off());
      olds.forEach(removeLayer);
    };
    // The timer is a backstop: an engine that never finishes the animation (WebKitGTK with
    // the page not painting) must still drop the old layer and stop its video.
    offs.push(listen(fade, 'finish', done), listen(fade, 'cancel', done), timeout(done, ms + 250));
    fades.add(done);
    return true;
  }

  /** Pauses every playing video while `held` (black or hidden); resumes what should play. */
  function sync(held) {
    for (const video of host.querySelectorAll('video')) {
      if (held) {
        if (!video.paused) {
          video.pause();
          video.dataset.held = '1';
        }
      } else if (!video.dataset.item) {
        delete video.dataset.held;
        if (video.paused) playVideo(video);
      } else if (video.dataset.held) {
        // A video item resumes only if it was playing when we paused it; one the operator
        // paused stays paused.
        delete video.dataset.held;
        playVideo(video);
      }
    }
  }

  function itemVideo() {
    const newest = host.lastElementChild;
    const video = newest?.querySelector('video');
    return video && video.dataset.item ? video : null;
  }

  function control(command) {
    const video = itemVideo();
    if (!video || !command) return;
    const clamp = (v) => Math.min(1, Math.max(0, Number(v) || 0));
    switch (command.type) {
      case 'toggle':
        if (video.ended) {
          video.currentTime = 0;
          playVideo(video);
        } else if (video.paused) {
          playVideo(video);
        } else {
          video.pause();
        }
        break;
      case 'seek':
        if (Number.isFinite(video.duration) && video.duration > 0) video.currentTime = clamp(command.value) * video.duration;
        break;
      case 'volume': {
        const v = clamp(command.value);
        video.volume = v;
        video.muted = v === 0;
        break;
      }
      case 'loop':
        video.loop = !!command.value;
        // No media event follows a change of loop, and a paused video sends none at all, so
        // the remote controls hear it from here.
        if (itemMedia.has(video)) report(video, itemMedia.get(video));
        break;
      case 'mute':
        video.muted = !!command.muted;
        break;
      default:
        break;
    }
  }

  /** Stops every video (freeing its decoder) and removes every layer and listener. */
  function dispose() {
    for (const done of [...fades]) done();
    for (const layer of [...layers.keys()]) removeLayer(layer);
    lastKey = null;
  }

  return {
    show,
    sync,
    control,
    dispose,
    /** Whether a cross-fade is under way: the background before it still shows. */
    fading: () => fades.size > 0,
  };
}
