import { describe, it, expect, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));
// The library import is the program's and the web view's work; here it hands back what a run
// of it would: the records that worked and the notes it made.
vi.mock('../../../ui/js/media/media.js', async (original) => ({
  ...(await original()),
  importFromPaths: vi.fn(),
  pickMediaFiles: vi.fn(),
}));

const media = await import('../../../ui/js/media/media.js');
const { importIntoLibrary, chooseAndImport, kindsNote, renderMediaRow, renderMediaCell } = await import('../../../ui/js/media/media-row.js');

const pic = { id: 1, kind: 'image', name: 'Sunrise', bytes: 2048, path: '/m/1.png', thumb: '/m/1-thumb.jpg' };
const clip = { id: 2, kind: 'video', name: 'Waves', bytes: 5242880, path: '/m/2.mp4', thumb: '/m/2-thumb.jpg' };
const song = { id: 3, kind: 'audio', name: 'Hymn', bytes: 4096, path: '/m/3.mp3', thumb: null };

function importing(records, notes = []) {
  media.importFromPaths.mockImplementationOnce(async (paths, store, onNote, onProgress) => {
    paths.forEach((p, index) => onProgress?.({ index, total: paths.length, name: p.slice(1) }));
    notes.forEach((n) => onNote(n));
    return records;
  });
}

describe('importIntoLibrary', () => {
  it.each([
    ['only wanted kinds', ['image', 'video'], [pic, clip], [], [pic, clip], ''],
    [
      'audio dropped into a background picker',
      ['image', 'video'],
      [pic, song],
      [],
      [pic],
      'Only images and videos can be used here. The others were added to the Media library.',
    ],
    ['pictures into a video picker', ['video'], [pic], [], [], 'Only videos can be used here. The others were added to the Media library.'],
    ['audio picker', ['audio'], [clip, song], [], [song], 'Only audio files can be used here. The others were added to the Media library.'],
    [
      'notes of failed files come first, joined by a space',
      ['image', 'video', 'audio'],
      [pic],
      ['"a.txt" is empty.', '"b.mp4" cannot be played by this app. Try an H.264 MP4 video.'],
      [pic],
      '"a.txt" is empty. "b.mp4" cannot be played by this app. Try an H.264 MP4 video.',
    ],
    [
      'both kinds of note',
      ['image'],
      [song],
      ['"x" is empty.'],
      [],
      '"x" is empty. Only images can be used here. The others were added to the Media library.',
    ],
  ])('%s', async (_, kinds, records, notes, kept, status) => {
    importing(records, notes);
    const onStatus = vi.fn();
    const got = await importIntoLibrary({ store: {}, paths: ['/a', '/b'], kinds, onStatus });
    expect(got).toEqual(kept);
    expect(onStatus).toHaveBeenLastCalledWith(status);
  });

  it('reports how far a long import is', async () => {
    importing([pic]);
    const onStatus = vi.fn();
    await importIntoLibrary({ store: {}, paths: ['/one.png', '/two.png'], onStatus });
    expect(onStatus.mock.calls.map((c) => c[0])).toEqual(['Importing 1 of 2: one.png…', 'Importing 2 of 2: two.png…', '']);
  });
});

describe('chooseAndImport', () => {
  it('clears the status, asks for files of the kinds and imports them', async () => {
    media.pickMediaFiles.mockResolvedValueOnce(['/c.mp4']);
    importing([clip]);
    const onStatus = vi.fn();
    expect(await chooseAndImport({ store: {}, kinds: ['video'], onStatus })).toEqual([clip]);
    expect(onStatus.mock.calls[0]).toEqual(['']);
    expect(media.pickMediaFiles).toHaveBeenLastCalledWith(['video']);
  });

  it('does nothing more when the chooser is cancelled', async () => {
    media.pickMediaFiles.mockResolvedValueOnce([]);
    media.importFromPaths.mockClear();
    expect(await chooseAndImport({ store: {}, kinds: ['image'] })).toEqual([]);
    expect(media.importFromPaths).not.toHaveBeenCalled();
  });
});

describe('rows and cards', () => {
  it('show a picture, or a music note for audio, with the name as text', () => {
    const row = document.createElement('div');
    renderMediaRow(row, { ...pic, name: '<b>Sunrise</b>' });
    expect(row.querySelector('img').getAttribute('src')).toBe('asset:/m/1-thumb.jpg');
    expect(row.querySelector('.media-name').textContent).toBe('<b>Sunrise</b>');
    expect(row.querySelector('b')).toBeNull();
    renderMediaRow(row, song);
    expect(row.querySelector('img')).toBeNull();
    expect(row.querySelector('.audio-art svg')).not.toBeNull();
    expect(row.querySelector('.media-meta').textContent).toBe('Audio · 4 KB');
  });

  it('give a video card a play badge and the name as tooltip', () => {
    const cell = document.createElement('div');
    renderMediaCell(cell, clip);
    expect(cell.title).toBe('Waves');
    expect(cell.querySelector('.media-badge')).not.toBeNull();
    renderMediaCell(cell, pic);
    expect(cell.querySelector('.media-badge')).toBeNull();
  });

  it('kindsNote is empty when nothing else came in', () => {
    expect(kindsNote(['image'], [])).toBe('');
  });
});
