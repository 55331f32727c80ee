/** @vitest-environment node */
// A frame that leaves out parts of the state (the whole song's slides, the run sheet, the
// stage screen's theme) is completed from the state the page holds, and only when that is
// the state the frame names; otherwise the page must ask for the whole state (null), never
// show what it has, which may be another song's.
import { describe, expect, it } from 'vitest';
import { stateOf } from '../../../ui/js/team/frames.js';

const SLIDES = [{ label: 'Verse 1', text: 'Amazing grace' }, { label: 'Verse 2', text: 'Twas grace' }];
const THEME = { id: 5, layers: [{ kind: 'lyrics' }] };
const HELD = {
  seq: 7,
  version: 4,
  song: { id: 2 },
  index: 0,
  slides: SLIDES,
  sheet: { name: 'Sunday', items: [] },
  stage: { theme: THEME, columns: [{ text: 'Amazing grace' }] },
  device: { id: 'd1' },
};

describe('stateOf', () => {
  it('takes a whole state as it is', () => {
    const whole = { seq: 9, version: 1, slides: [SLIDES[1]], device: { id: 'd1' } };
    expect(stateOf(null, whole)).toEqual(whole);
    expect(stateOf(HELD, whole)).toEqual(whole);
  });

  it('completes the parts left out from the state they belong to', () => {
    const frame = {
      seq: 8,
      index: 1,
      song: { id: 2 },
      stage: { columns: [{ text: 'Twas grace' }] },
      kept: ['slides', 'sheet', 'stage.theme'],
      base: 4,
      version: 5,
      device: { id: 'd1' },
    };
    const got = stateOf(HELD, frame);
    expect(got).toEqual({
      seq: 8,
      index: 1,
      song: { id: 2 },
      stage: { columns: [{ text: 'Twas grace' }], theme: THEME },
      version: 5,
      device: { id: 'd1' },
      slides: SLIDES,
      sheet: HELD.sheet,
    });
    expect(HELD.stage.columns[0].text, 'the state held is not changed').toBe('Amazing grace');
    // The next frame builds on the one just completed.
    expect(stateOf(got, { seq: 9, index: 0, kept: ['slides'], base: 5, version: 6 }).slides).toBe(SLIDES);
  });

  const refused = [
    ['the page holds no state yet', null, { kept: ['slides'], base: 4, version: 5 }],
    ['the parts are of another state', HELD, { kept: ['slides'], base: 3, version: 5 }],
    ['the page holds a state from before the program restarted', { ...HELD, version: undefined }, { kept: ['slides'], base: 4 }],
    ['a frame without the state it refers to', HELD, { kept: ['slides'], version: 5 }],
    ['a name deeper than a member of a part', HELD, { kept: ['sheet.items.x'], base: 4 }],
    ['a kept part the held state lacks', (({ sheet, ...rest }) => rest)(HELD), { kept: ['sheet'], base: 4 }],
    ['a member of a part the new state does not have', HELD, { kept: ['stage.theme'], base: 4 }],
    ['a member the held part lacks', { ...HELD, stage: { columns: [] } }, { stage: {}, kept: ['stage.theme'], base: 4 }],
    ['kept that is not a list', HELD, { kept: 'slides', base: 4 }],
    ['a payload that is not an object', HELD, 'slides'],
  ];
  it.each(refused)('asks for the whole state when %s', (_what, held, frame) => {
    expect(stateOf(held, frame)).toBeNull();
  });
});
