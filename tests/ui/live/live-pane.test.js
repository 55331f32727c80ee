import { describe, expect, it } from 'vitest';
import { liveLine } from '../../../ui/js/live/live-pane.js';

const song = (index) => ({ kind: 'song', index, columns: [{ text: 'x', lang: 'en', ref: '' }] });
const verse = { kind: 'verse', index: 0, columns: [{ text: 'x', lang: 'en', ref: 'John 3:16' }] };

describe('the live line under a preview', () => {
  it.each([
    ['nothing live', { live: null, black: false }, null],
    ['the third song slide', { live: song(2), black: false }, { kind: 'live', text: 'Live \u00b7 slide 3' }],
    ['a verse by its reference', { live: verse, black: false }, { kind: 'live', text: 'Live \u00b7 John 3:16' }],
    ['black wins over what is live', { live: song(0), black: true }, { kind: 'black', text: 'Black screen' }],
    ['black with nothing live', { live: null, black: true }, { kind: 'black', text: 'Black screen' }],
    ['a live item without columns', { live: { kind: 'event', index: 1, columns: [] }, black: false }, { kind: 'live', text: 'Live \u00b7 slide 2' }],
  ])('%s', (_, state, want) => expect(liveLine(state)).toEqual(want));
});
