import { describe, expect, it } from 'vitest';
import { fromSongSlide, renderSlideRow, slidesHaveChords, tagKind } from '../../../ui/js/live/slide-view.js';
import { kindOfLabel } from '../../../ui/js/songs/song-cards.js';

describe('tagKind', () => {
  it.each([
    ['Verse', 'verse'], ['Verse 1', 'verse'], ['Verse 1 (2)', 'verse'], ['verse', 'verse'],
    ['Chorus', 'chorus'], ['Chorus (2)', 'chorus'], ['Chorus 2', 'chorus'],
    ['Pre-Chorus', 'prechorus'], ['prechorus', 'prechorus'], ['Pre-Chorus (2)', 'custom'],
    ['Bridge', 'bridge'], ['Bridge (2)', 'custom'], ['Tag', 'tag'],
    ['Intro', 'ends'], ['Outro', 'ends'], ['Ending', 'ends'],
    ['Interlude', 'custom'], ['Final chorus', 'custom'], ['', 'custom'], [null, 'custom'],
  ])('%j is %s', (label, kind) => expect(tagKind(label)).toBe(kind));
});

describe('kindOfLabel', () => {
  it.each([
    [null, { kind: 'none', name: '' }],
    ['Verse', { kind: 'verse', name: '' }],
    ['Verse 12', { kind: 'verse', name: '' }],
    ['verse 2', { kind: 'verse', name: '' }],
    ['Verse two', { kind: 'custom', name: 'Verse two' }],
    ['Verse 1 (2)', { kind: 'custom', name: 'Verse 1 (2)' }],
    ['Pre-Chorus', { kind: 'prechorus', name: '' }],
    ['PreChorus', { kind: 'prechorus', name: '' }],
    ['Chorus', { kind: 'chorus', name: '' }],
    ['Bridge', { kind: 'bridge', name: '' }],
    ['Tag', { kind: 'tag', name: '' }],
    ['Intro', { kind: 'intro', name: '' }],
    ['Outro', { kind: 'outro', name: '' }],
    ['Ending', { kind: 'ending', name: '' }],
    ['Interlude', { kind: 'custom', name: 'Interlude' }],
    ['Chorus 2', { kind: 'custom', name: 'Chorus 2' }],
  ])('%j', (label, want) => expect(kindOfLabel(label)).toEqual(want));
});

const seg = (chord, text) => ({ chord, text });
const chorded = {
  label: 'Chorus',
  key: 'c',
  text: 'Amazing grace\nHow sweet',
  translit: null,
  lines: [
    { text: 'Amazing grace', segments: [seg('G', 'Amazing '), seg('D', 'grace')] },
    { text: '', segments: [seg('C', '')] },
    { text: 'How sweet', segments: [seg(null, 'How sweet')] },
  ],
};
const plain = { label: null, key: null, text: 'ദൈവം\nസ്നേഹം', translit: null, lines: [{ text: 'ദൈവം', segments: [seg(null, 'ദൈവം')] }, { text: 'സ്നേഹം', segments: [seg(null, 'സ്നേഹം')] }] };

function row(slide, lang, display, showChords, index = 0) {
  const el = document.createElement('div');
  renderSlideRow(el, fromSongSlide(slide, lang), index, display, showChords);
  return el;
}

describe('slide rows', () => {
  it('shows the tag, its colour kind and the hotkey hint', () => {
    const el = row(chorded, 'en', { translit: 'off' }, false);
    const tag = el.querySelector('.tag');
    expect(tag.textContent).toBe('Chorus');
    expect(tag.classList.contains('tag-chorus')).toBe(true);
    expect(el.querySelector('.key-hint').textContent).toBe('[c]');
    expect(el.querySelector('.key-hint').title).toBe('Press c to show this slide');
    expect(el.querySelector('.chord')).toBeNull();
    expect([...el.querySelectorAll('.line')].map((l) => l.textContent)).toEqual(['Amazing grace', 'How sweet']);
  });

  it('shows the position without a label and no hint without a key', () => {
    const el = row(plain, 'ml', { translit: 'off' }, false, 2);
    expect(el.querySelector('.tag')).toBeNull();
    expect(el.querySelector('.slide-num').textContent).toBe('3');
    expect(el.querySelector('.key-hint')).toBeNull();
    expect(el.querySelector('.line').getAttribute('lang')).toBe('ml');
  });

  it.each([
    ['off', true, 3],
    ['both', true, 3],
    ['only', true, 0],
    ['off', false, 0],
  ])('mode %s with the chords switch %s draws %i chord lines', (mode, showChords, count) => {
    const el = row(chorded, 'en', { translit: mode }, showChords);
    expect(el.querySelectorAll('.chord-line').length).toBe(count);
  });

  it('draws chords over their syllables', () => {
    const el = row(chorded, 'en', { translit: 'off' }, true);
    const cells = [...el.querySelector('.chord-line').querySelectorAll('.chord-cell')];
    expect(cells.map((c) => [c.querySelector('.chord').textContent, c.querySelector('.chord-text').textContent])).toEqual([
      ['G', 'Amazing '],
      ['D', 'grace'],
    ]);
  });

  it('keeps each Latin line level with its Malayalam line in mode both', () => {
    const el = row(plain, 'ml', { translit: 'both' }, false);
    const lyrics = [...el.querySelectorAll('.pair-lyric')].map((c) => c.textContent);
    const latin = [...el.querySelectorAll('.pair-latin')].map((c) => c.textContent);
    expect(lyrics).toEqual(['ദൈവം', 'സ്നേഹം']);
    expect(latin).toHaveLength(2);
    expect(latin.every((t) => /^[A-Za-z]/.test(t))).toBe(true);
  });

  it('uses a hand-written transliteration over the automatic one', () => {
    const el = row({ ...plain, translit: 'daivam\nsneham' }, 'ml', { translit: 'only' }, true);
    expect([...el.querySelectorAll('.line')].map((l) => l.textContent)).toEqual(['daivam', 'sneham']);
  });

  it('tells whether any slide has chords', () => {
    expect(slidesHaveChords([plain, chorded])).toBe(true);
    expect(slidesHaveChords([fromSongSlide(plain, 'ml')])).toBe(false);
    expect(slidesHaveChords([fromSongSlide(chorded, 'en')])).toBe(true);
    expect(slidesHaveChords([])).toBe(false);
  });
});
