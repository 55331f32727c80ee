// A looping background video that stops while it says it plays (WebKitGTK's player stuck
// "buffering" after the loop's seek) is brought back: first paused and played again, then,
// if that does not move it, replaced by a fresh element that takes over only once it plays,
// so the old frame stays on screen meanwhile. Videos paused on purpose, ended, failed or
// still loading, and video items, are never touched. The media elements here are happy-dom's
// with a stand-in player under them: each test sets what the player reports and moves the
// clock one look at a time.
import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { createBackgrounds } from '../../../ui/js/stage/background.js';
import { watchLeaks } from '../leaks.js';

const LOOK_MS = 1000;
const URL = 'http://127.0.0.1:9/token/loop.mp4';
const backgroundVideo = { kind: 'video', url: URL, fit: 'cover' };

// What each element's player reports, by element; a new element starts loading.
const players = new WeakMap();
const REPORTED = ['currentTime', 'duration', 'readyState', 'seeking', 'ended', 'error'];
const playerOf = (video) => {
  if (!players.has(video)) players.set(video, { currentTime: 0, duration: 4, readyState: 0, seeking: false, ended: false, error: null });
  return players.get(video);
};
const saved = {};
let plays;
let pauses;

beforeEach(() => {
  vi.useFakeTimers();
  const proto = HTMLMediaElement.prototype;
  for (const key of REPORTED) {
    saved[key] = Object.getOwnPropertyDescriptor(proto, key);
    Object.defineProperty(proto, key, {
      configurable: true,
      get() {
        return playerOf(this)[key];
      },
      set(value) {
        playerOf(this)[key] = value;
      },
    });
  }
  plays = vi.spyOn(proto, 'play');
  pauses = vi.spyOn(proto, 'pause');
});

afterEach(() => {
  vi.restoreAllMocks();
  for (const key of REPORTED) Object.defineProperty(HTMLMediaElement.prototype, key, saved[key]);
  vi.useRealTimers();
  document.body.replaceChildren();
});

function setup() {
  const host = document.createElement('div');
  document.body.append(host);
  const bgs = createBackgrounds(host, { video: true, playItems: () => true });
  return { host, bgs, videos: () => [...host.querySelectorAll('video')] };
}

// The player has the file and plays from `at`.
function playing(video, at = 0) {
  Object.assign(playerOf(video), { readyState: 4, currentTime: at });
}

// `n` looks; `step` (if given) runs before each, as the player moving on would.
function looks(n, step) {
  for (let i = 0; i < n; i += 1) {
    step?.();
    vi.advanceTimersByTime(LOOK_MS);
  }
}

describe('the watch over a looping background video', () => {
  it('leaves a video alone while its time moves, however long it plays', () => {
    const { host, bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [video] = videos();
    playing(video);
    const calls = plays.mock.calls.length;
    looks(120, () => {
      playerOf(video).currentTime = (playerOf(video).currentTime + 1) % 4;
    });
    expect(videos()).toEqual([video]);
    expect(pauses).not.toHaveBeenCalled();
    expect(plays.mock.calls.length).toBe(calls);
    expect(host.contains(video)).toBe(true);
    bgs.dispose();
  });

  it('pauses and plays a video again whose time stood still for three looks while it should play', () => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [video] = videos();
    playing(video, 3.9);
    looks(1); // its place is noted
    playerOf(video).currentTime = 0; // the loop's seek back to the start, where it stops
    looks(1);
    looks(2);
    expect(pauses).not.toHaveBeenCalled();
    looks(1);
    expect(pauses).toHaveBeenCalledTimes(1);
    expect(video.paused).toBe(false);
    expect(videos()).toEqual([video]);
    // It moves again: nothing more is done, and a later stall is met the same way.
    looks(10, () => {
      playerOf(video).currentTime += 0.5;
    });
    expect(pauses).toHaveBeenCalledTimes(1);
    looks(4);
    expect(pauses).toHaveBeenCalledTimes(2);
    expect(videos()).toEqual([video]);
    bgs.dispose();
  });

  it('treats a seek that does not end as standing still', () => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [video] = videos();
    playing(video, 3.9);
    looks(1);
    // The loop's seek back to the start, which never finishes.
    Object.assign(playerOf(video), { currentTime: 0, seeking: true });
    looks(3);
    expect(pauses).not.toHaveBeenCalled();
    looks(1);
    expect(pauses).toHaveBeenCalledTimes(1);
    looks(3);
    expect(videos()).toHaveLength(2);
    bgs.dispose();
  });

  it('puts a fresh element behind one that stays stuck, and lets it take over only once it plays', () => {
    const { host, bgs, videos } = setup();
    bgs.show({ ...backgroundVideo, dim: 30 }, {}, false);
    const [old] = videos();
    playing(old, 2.5);
    looks(4); // noted, then three still looks: paused and played
    expect(videos()).toEqual([old]);
    looks(2);
    expect(videos()).toEqual([old]);
    looks(1); // three more still looks: a fresh element
    const [fresh, stuck] = videos();
    expect(stuck).toBe(old);
    expect(fresh).not.toBe(old);
    // The same file, looping and muted, behind the old one (which keeps its last frame on
    // top) and under the dim layer, in the same background layer.
    expect(fresh.getAttribute('src')).toBe(URL);
    expect([fresh.loop, fresh.muted, fresh.className, fresh.style.objectFit]).toEqual([true, true, 'bg-media', 'cover']);
    expect(fresh.parentElement).toBe(old.parentElement);
    expect([...fresh.parentElement.children].map((el) => el.className)).toEqual(['bg-media', 'bg-media', 'bg-dim']);
    expect(fresh.paused).toBe(false);
    // It starts where the old one stood.
    Object.assign(playerOf(fresh), { readyState: 1 });
    fresh.dispatchEvent(new Event('loadedmetadata'));
    expect(playerOf(fresh).currentTime).toBe(2.5);
    // Still seeking, or without frames: the old one stays.
    Object.assign(playerOf(fresh), { seeking: true, readyState: 4 });
    fresh.dispatchEvent(new Event('timeupdate'));
    Object.assign(playerOf(fresh), { seeking: false, readyState: 2 });
    fresh.dispatchEvent(new Event('timeupdate'));
    expect(videos()).toEqual([fresh, old]);
    Object.assign(playerOf(fresh), { readyState: 4, currentTime: 2.6 });
    fresh.dispatchEvent(new Event('timeupdate'));
    expect(videos()).toEqual([fresh]);
    expect(host.contains(old)).toBe(false);
    expect(old.paused).toBe(true);
    expect(old.hasAttribute('src')).toBe(false); // its decoder freed
    // The fresh one is watched in its turn.
    const before = pauses.mock.calls.length;
    looks(5);
    expect(pauses.mock.calls.length).toBe(before + 1);
    bgs.dispose();
  });

  it('gives a fresh element that never plays up, and waits longer before each further one', () => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [old] = videos();
    playing(old, 1);
    // Which look each fresh element came at; it never plays.
    const came = [];
    let seen = null;
    for (let look = 1; look <= 120; look += 1) {
      looks(1);
      const fresh = videos().find((v) => v !== old) ?? null;
      if (fresh && fresh !== seen) came.push(look);
      seen = fresh;
      expect(videos().length).toBeLessThanOrEqual(2);
      expect(videos().at(-1)).toBe(old);
    }
    // Noted at look 1, paused and played at 4, fresh at 7, each given up after ten looks,
    // then 6, 12, 24, 48 still looks before the next.
    expect(came).toEqual([7, 17 + 6, 33 + 12, 55 + 24, 89 + 48].filter((look) => look <= 120));
    bgs.dispose();
  });

  it('drops a fresh element that fails and tries again later', () => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [old] = videos();
    playing(old, 1);
    looks(7);
    const [fresh] = videos();
    expect(fresh).not.toBe(old);
    fresh.dispatchEvent(new Event('error'));
    expect(videos()).toEqual([old]);
    expect(fresh.hasAttribute('src')).toBe(false);
    looks(6);
    expect(videos()).toHaveLength(2);
    bgs.dispose();
  });

  it.each([
    ['paused on purpose (the screen held black)', (video, bgs) => bgs.sync(true)],
    ['paused by someone else', (video) => video.pause()],
    ['ended', (video) => Object.assign(playerOf(video), { ended: true })],
    ['failed', (video) => Object.assign(playerOf(video), { error: { code: 4 } })],
    ['still loading (no metadata)', (video) => Object.assign(playerOf(video), { readyState: 0 })],
    ['no longer looping', (video) => (video.loop = false)],
  ])('leaves a video alone that is %s, however long its time stands', (_, make) => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [video] = videos();
    playing(video, 1);
    make(video, bgs);
    const pausesBefore = pauses.mock.calls.length;
    const playsBefore = plays.mock.calls.length;
    looks(100);
    expect(videos()).toEqual([video]);
    expect(pauses.mock.calls.length).toBe(pausesBefore);
    expect(plays.mock.calls.length).toBe(playsBefore);
    bgs.dispose();
  });

  it('resumes watching a held video once the screen shows again', () => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [video] = videos();
    playing(video, 1);
    bgs.sync(true);
    looks(30);
    bgs.sync(false);
    expect(video.paused).toBe(false);
    const before = pauses.mock.calls.length;
    looks(4);
    expect(pauses.mock.calls.length).toBe(before + 1);
    bgs.dispose();
  });

  it('keeps a fresh element on its way while the screen is held black', () => {
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [old] = videos();
    playing(old, 1);
    looks(7);
    const [fresh] = videos();
    expect(fresh).not.toBe(old);
    bgs.sync(true);
    expect([old.paused, fresh.paused]).toEqual([true, true]);
    looks(30);
    expect(videos()).toEqual([fresh, old]);
    bgs.sync(false);
    Object.assign(playerOf(fresh), { readyState: 4, currentTime: 1.1 });
    fresh.dispatchEvent(new Event('timeupdate'));
    expect(videos()).toEqual([fresh]);
    bgs.dispose();
  });

  it('never touches a looping video item (the operator runs it)', () => {
    const { bgs, videos } = setup();
    bgs.show({ kind: 'video', url: URL, once: true, loop: true, mediaId: 3 }, {}, false);
    const [video] = videos();
    playing(video, 1);
    const playsBefore = plays.mock.calls.length;
    looks(60);
    expect(videos()).toEqual([video]);
    expect(pauses).not.toHaveBeenCalled();
    expect(plays.mock.calls.length).toBe(playsBefore);
    bgs.dispose();
  });

  it.each([
    ['while it watches', 1],
    ['while a fresh element is on its way', 7],
    ['after a fresh element took over', 'took over'],
  ])('leaves no timer, listener or playing video behind on dispose %s', (_, when) => {
    const watch = watchLeaks();
    const { bgs, videos } = setup();
    bgs.show(backgroundVideo, {}, false);
    const [old] = videos();
    playing(old, 1);
    const all = new Set([old]);
    if (when === 'took over') {
      looks(7);
      const [fresh] = videos();
      Object.assign(playerOf(fresh), { readyState: 4, currentTime: 1.1 });
      fresh.dispatchEvent(new Event('timeupdate'));
      expect(videos()).toEqual([fresh]);
    } else {
      looks(when);
    }
    videos().forEach((v) => all.add(v));
    expect(watch.leaks().join('\n')).toMatch(/interval/);
    bgs.dispose();
    watch.assertNone();
    for (const v of all) {
      expect(v.paused).toBe(true);
      expect(v.hasAttribute('src')).toBe(false);
      expect(v.isConnected).toBe(false);
    }
  });

  it('stops looking when the video background is replaced by a picture', () => {
    const watch = watchLeaks();
    const { bgs } = setup();
    bgs.show(backgroundVideo, { bgTransition: 'none' }, false);
    bgs.show({ kind: 'image', url: 'http://127.0.0.1:9/token/still.jpg' }, { bgTransition: 'none' }, false);
    expect(watch.leaks().join('\n')).not.toMatch(/interval/);
    bgs.dispose();
    watch.assertNone();
  });
});
