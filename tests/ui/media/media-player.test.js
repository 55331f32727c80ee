import { describe, it, expect, vi, afterEach, beforeEach } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const player = await import('../../../ui/js/media/media-player.js');
const { toggleAudio, stopAudio, audioPlayingId, createAudioPlayer, createVideoPlayer, setVideoCommander, reportVideo, formatTime } = player;

const hymn = { id: 1, kind: 'audio', name: 'Hymn', path: '/m/1.mp3' };
const psalm = { id: 2, kind: 'audio', name: 'Psalm', path: '/m/2.mp3' };
const clip = { id: 9, kind: 'video', name: 'Waves', path: '/m/9.mp4' };

const state = (over = {}) => ({ mediaId: 9, playing: true, time: 30, duration: 120, muted: false, volume: 1, ended: false, loop: false, ...over });

afterEach(() => {
  stopAudio();
  for (const where of ['out-0', 'out-1', 'preview-0']) reportVideo(where, { gone: true });
  document.body.replaceChildren();
  localStorage.clear();
});

describe('formatTime', () => {
  it.each([
    [0, '0:00'],
    [NaN, '0:00'],
    [9.9, '0:09'],
    [61, '1:01'],
    [3600, '60:00'],
  ])('%d s → %s', (s, text) => expect(formatTime(s)).toBe(text));
});

describe('the console audio', () => {
  beforeEach(() => {
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function play() {
      Object.defineProperty(this, 'paused', { value: false, configurable: true });
      return Promise.resolve();
    });
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function pause() {
      Object.defineProperty(this, 'paused', { value: true, configurable: true });
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('plays one file at a time: a second file replaces the first, pausing keeps it loaded', () => {
    expect(audioPlayingId()).toBeNull();
    toggleAudio(hymn, true);
    expect(audioPlayingId()).toBe(1);
    toggleAudio(hymn);
    expect(audioPlayingId()).toBeNull(); // paused, still loaded
    const bar = createAudioPlayer(hymn);
    document.body.append(bar.el);
    expect(bar.el.querySelector('.player-play').getAttribute('aria-label')).toBe('Play');
    toggleAudio(psalm);
    expect(audioPlayingId()).toBe(2);
    stopAudio();
    expect(audioPlayingId()).toBeNull();
    bar.dispose();
  });

  it('the repeat button says its state and tells the owner', () => {
    const onRepeat = vi.fn();
    const bar = createAudioPlayer(hymn, { repeat: false, onRepeat });
    document.body.append(bar.el);
    const repeat = bar.el.querySelector('.player-repeat');
    expect(repeat.title).toBe('Repeat: off');
    repeat.click();
    expect(onRepeat).toHaveBeenLastCalledWith(true);
    expect(repeat.getAttribute('aria-pressed')).toBe('true');
    expect(repeat.title).toBe('Repeat: on');
    bar.dispose();
  });

  it('mute remembers the volume and keeps it for next time', () => {
    localStorage.setItem('audioVolume', '0.3');
    const bar = createAudioPlayer(hymn);
    document.body.append(bar.el);
    const volume = bar.el.querySelector('.player-volume');
    volume.value = '40';
    volume.dispatchEvent(new Event('input'));
    expect(localStorage.getItem('audioVolume')).toBe('0.4');
    const mute = bar.el.querySelector('.player-mute');
    mute.click();
    expect(mute.getAttribute('aria-label')).toBe('Unmute');
    mute.click();
    expect(mute.getAttribute('aria-label')).toBe('Mute');
    expect(localStorage.getItem('audioVolume')).toBe('0.4');
    bar.dispose();
  });
});

describe('the video remote control', () => {
  function remote(options) {
    const commands = [];
    setVideoCommander((c) => commands.push(c));
    const bar = createVideoPlayer(clip, options);
    document.body.append(bar.el);
    const q = (sel) => bar.el.querySelector(sel);
    return { bar, commands, q };
  }

  it('takes the item live when its file plays nowhere, and toggles it once it does', () => {
    const start = vi.fn();
    const { bar, commands, q } = remote({ start });
    q('.player-play').click();
    expect(start).toHaveBeenCalledTimes(1);
    expect(commands).toEqual([]);
    reportVideo('out-0', state({ playing: true }));
    expect(q('.player-play').getAttribute('aria-label')).toBe('Pause');
    expect(q('.player-time').textContent).toBe('0:30');
    q('.player-play').click();
    expect(commands).toEqual([{ type: 'toggle' }]);
    expect(start).toHaveBeenCalledTimes(1);
    bar.dispose();
  });

  it('with Auto play off, the first report of it standing still starts it', () => {
    const { bar, commands, q } = remote({ start: () => {}, autoplay: false });
    q('.player-play').click();
    reportVideo('out-0', state({ playing: false, time: 0 }));
    expect(commands).toEqual([{ type: 'toggle' }]);
    reportVideo('out-0', state({ playing: false, time: 0 }));
    expect(commands).toHaveLength(1); // only the first report
    bar.dispose();
  });

  it('sends seek, loop and volume only while its file plays somewhere', () => {
    const onRepeat = vi.fn();
    const { bar, commands, q } = remote({ start: () => {}, onRepeat });
    const seek = (v) => {
      q('.player-pos').value = String(v);
      q('.player-pos').dispatchEvent(new Event('change'));
    };
    seek(500);
    q('.player-repeat').click();
    expect(commands).toEqual([]);
    expect(onRepeat).toHaveBeenLastCalledWith(true);
    reportVideo('preview-0', state({ mediaId: 4 })); // another file
    seek(500);
    expect(commands).toEqual([]);
    reportVideo('out-1', state());
    seek(250);
    q('.player-repeat').click();
    const volume = q('.player-volume');
    volume.value = '50';
    volume.dispatchEvent(new Event('input'));
    expect(commands).toEqual([
      { type: 'seek', value: 0.25 },
      { type: 'loop', value: true },
      { type: 'volume', value: 0.5 },
    ]);
    reportVideo('out-1', { gone: true });
    expect(q('.player-play').getAttribute('aria-label')).toBe('Play');
    bar.dispose();
  });

  it('stops drawing once disposed', () => {
    const { bar, q } = remote({});
    const play = q('.player-play');
    bar.dispose();
    reportVideo('out-0', state());
    expect(play.getAttribute('aria-label')).toBe('Play');
  });
});
