import { describe, it, expect, vi, afterEach } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const api = await import('../../../ui/js/core/api.js');
const { formatBytes, describeMedia, thumbUrl, pickMediaFiles } = await import('../../../ui/js/media/media.js');
const { pushDropHandler, dispatchDrop, initFileDrop } = await import('../../../ui/js/core/file-drop.js');
const { resolveBackground, describeBackground, toPayload } = await import('../../../ui/js/live/background.js');

afterEach(() => {
  document.body.className = '';
});

describe('formatBytes', () => {
  it.each([
    [0, '1 KB'],
    [1, '1 KB'],
    [511, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [314572800, '300.0 MB'],
    [1073741823, '1024.0 MB'],
    [1073741824, '1.0 GB'],
    [2147483648, '2.0 GB'],
  ])('%d bytes → %s', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe('describeMedia and thumbUrl', () => {
  it.each([
    [{ kind: 'video', bytes: 5242880 }, 'Video · 5.0 MB'],
    [{ kind: 'audio', bytes: 4096 }, 'Audio · 4 KB'],
    [{ kind: 'image', bytes: 2048 }, '2 KB'],
  ])('%j → %s', (m, text) => {
    expect(describeMedia(m)).toBe(text);
  });

  it.each([
    ['a thumbnail wins', { kind: 'video', path: '/m/1.mp4', thumb: '/m/1-thumb.jpg' }, 'asset:/m/1-thumb.jpg'],
    ['an image without one shows itself', { kind: 'image', path: '/m/2.png', thumb: null }, 'asset:/m/2.png'],
    ['a video without one has none', { kind: 'video', path: '/m/3.mp4', thumb: null }, ''],
    ['audio has none', { kind: 'audio', path: '/m/4.mp3', thumb: null }, ''],
  ])('%s', (_, m, url) => {
    expect(thumbUrl(m)).toBe(url);
  });
});

const MEDIA = {
  5: { id: 5, kind: 'image', name: 'Sunrise', path: '/m/5.jpg', thumb: '/m/5-thumb.jpg' },
  6: { id: 6, kind: 'video', name: 'Waves', path: '/m/6.mp4', thumb: '/m/6-thumb.jpg' },
  7: { id: 7, kind: 'video', name: 'Unfinished', path: '', thumb: null },
};
const DISPLAY = { bgMode: 'color', bg: '#0b1d3a', bgMedia: null, bgDim: 0, bgFit: 'cover' };

describe('resolveBackground', () => {
  it.each([
    ['a colour setting', { mode: 'color', color: '#112233', text: '#ffe066' }, { kind: 'color', color: '#112233', text: '#ffe066' }],
    ['a deleted file falls back to the setting\'s colour', { mode: 'media', media_id: 99, color: '#445566' }, { kind: 'color', color: '#445566', text: null }],
    ['a deleted file without a colour takes the default colour', { mode: 'media', media_id: 99 }, { kind: 'color', color: '#0b1d3a', text: null }],
    ['a record without a file is no picture', { mode: 'media', media_id: 7 }, { kind: 'color', color: '#0b1d3a', text: null }],
    [
      'a picture without fit or dim gets cover and 0',
      { mode: 'media', media_id: 5 },
      { kind: 'image', url: 'asset:/m/5.jpg', dim: 0, fit: 'cover', color: '#000000', text: null },
    ],
    [
      'a picture keeps its fit, darkening and text colour',
      { mode: 'media', media_id: 5, dim: 40, fit: 'contain', text: '#ffffff' },
      { kind: 'image', url: 'asset:/m/5.jpg', dim: 40, fit: 'contain', color: '#000000', text: '#ffffff' },
    ],
    [
      'a background video carries its poster but no playback fields',
      { mode: 'media', media_id: 6, dim: 20, fit: 'stretch' },
      { kind: 'video', url: 'asset:/m/6.mp4', dim: 20, fit: 'stretch', color: '#000000', text: null, poster: 'asset:/m/6-thumb.jpg' },
    ],
    [
      'a video item plays once, autoplay unless switched off',
      { mode: 'media', media_id: 6, once: true, loop: true },
      { kind: 'video', url: 'asset:/m/6.mp4', dim: 0, fit: 'cover', color: '#000000', text: null, poster: 'asset:/m/6-thumb.jpg', once: true, mediaId: 6, autoplay: true, loop: true },
    ],
    [
      'a video item with autoplay off',
      { mode: 'media', media_id: 6, once: true, autoplay: false },
      { kind: 'video', url: 'asset:/m/6.mp4', dim: 0, fit: 'cover', color: '#000000', text: null, poster: 'asset:/m/6-thumb.jpg', once: true, mediaId: 6, autoplay: false, loop: false },
    ],
  ])('%s', (_, bg, expected) => {
    expect(resolveBackground(bg, DISPLAY, MEDIA)).toEqual(expected);
  });

  it('null means the default background, whose text colour is never used', () => {
    const display = { ...DISPLAY, bgMode: 'media', bgMedia: 5, bgDim: 60, bgFit: 'contain', text: '#ff0000' };
    expect(resolveBackground(null, display, MEDIA)).toEqual({ kind: 'image', url: 'asset:/m/5.jpg', dim: 60, fit: 'contain', color: '#000000', text: null });
    expect(resolveBackground(null, { ...display, bgMedia: 99 }, MEDIA)).toEqual({ kind: 'color', color: '#0b1d3a', text: null });
    expect(resolveBackground(null, {}, {})).toEqual({ kind: 'color', color: '#000000', text: null });
  });
});

describe('describeBackground', () => {
  it.each([
    ['a file with a thumbnail', { mode: 'media', media_id: 6 }, { color: '#000000', image: 'asset:/m/6-thumb.jpg', label: 'Waves' }],
    ['a deleted file', { mode: 'media', media_id: 99, color: '#123456' }, { color: '#123456', image: null, label: 'Colour #123456' }],
    ['a colour', { mode: 'color', color: '#ffffff' }, { color: '#ffffff', image: null, label: 'Colour #ffffff' }],
    ['the default', null, { color: '#0b1d3a', image: null, label: 'Colour #0b1d3a' }],
  ])('%s', (_, bg, expected) => {
    expect(describeBackground(bg, DISPLAY, MEDIA)).toEqual(expected);
  });

  it('uses the file itself when there is no thumbnail', () => {
    const media = { 8: { id: 8, kind: 'image', name: 'Cross', path: '/m/8.png', thumb: null } };
    expect(describeBackground({ mode: 'media', media_id: 8 }, DISPLAY, media).image).toBe('asset:/m/8.png');
  });
});

describe('toPayload', () => {
  it.each([
    [{ mode: 'inherit' }, { mode: 'inherit', color: null, media_id: null, dim: 0, text: null, fit: null }],
    [{ mode: 'color', color: '#000000', text: '#ffffff' }, { mode: 'color', color: '#000000', media_id: null, dim: 0, text: '#ffffff', fit: null }],
    [{ mode: 'media', media_id: 3, dim: 40, fit: 'contain', extra: 1 }, { mode: 'media', color: null, media_id: 3, dim: 40, text: null, fit: 'contain' }],
  ])('%j', (bg, expected) => {
    expect(toPayload(bg)).toEqual(expected);
  });
});

describe('dropped files', () => {
  it('go to the newest handler first, which may pass them on with false', () => {
    const seen = [];
    const removeOld = pushDropHandler((paths) => seen.push(['old', paths]));
    const removeNew = pushDropHandler((paths) => {
      seen.push(['new', paths]);
      return false;
    });
    expect(dispatchDrop(['/a.png'])).toBe(true);
    expect(seen).toEqual([
      ['new', ['/a.png']],
      ['old', ['/a.png']],
    ]);
    removeOld();
    seen.length = 0;
    expect(dispatchDrop(['/b.png'])).toBe(false);
    expect(seen).toEqual([['new', ['/b.png']]]);
    removeNew();
    removeNew(); // twice is harmless
    expect(dispatchDrop(['/c.png'])).toBe(false);
  });

  it('a handler that takes them stops older ones from seeing them', () => {
    const old = vi.fn();
    const offs = [pushDropHandler(old), pushDropHandler(() => undefined)];
    dispatchDrop(['/x.mp4']);
    expect(old).not.toHaveBeenCalled();
    offs.forEach((off) => off());
  });

  it('mark the page while files are dragged over it and a handler exists', () => {
    initFileDrop();
    initFileDrop(); // once per page
    expect(api.onFileDrop).toHaveBeenCalledTimes(1);
    const dragOver = () => {
      const e = new Event('dragover', { cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: { types: ['Files'] } });
      window.dispatchEvent(e);
      return e;
    };
    expect(dragOver().defaultPrevented).toBe(true);
    expect(document.body.classList.contains('dragging-files')).toBe(false);
    const off = pushDropHandler(() => true);
    dragOver();
    expect(document.body.classList.contains('dragging-files')).toBe(true);
    window.dispatchEvent(new Event('drop'));
    expect(document.body.classList.contains('dragging-files')).toBe(false);
    // The shell's drop reaches the handlers.
    const take = vi.fn(() => true);
    const offTake = pushDropHandler(take);
    api.onFileDrop.mock.calls[0][0]({ paths: ['/d.jpg'] });
    expect(take).toHaveBeenCalledWith(['/d.jpg']);
    offTake();
    off();
  });
});

describe('pickMediaFiles', () => {
  it('asks for several files with one filter of the wanted kinds', async () => {
    api.openFileDialog.mockResolvedValueOnce(['/x.png']);
    expect(await pickMediaFiles(['image', 'video'])).toEqual(['/x.png']);
    expect(api.openFileDialog).toHaveBeenLastCalledWith({
      multiple: true,
      filters: [{ name: 'Images, Videos', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'mp4', 'm4v', 'mov', 'webm'] }],
    });
  });
});
