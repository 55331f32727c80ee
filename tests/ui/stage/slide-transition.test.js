// What a new slide's transition moves: a fade moves only the texts of the layers that change
// with the slide (what the web engine then paints each frame), unless a group paints a
// backdrop under its text; a slide or zoom moves the whole layer.
import { describe, it, expect, afterEach, onTestFinished } from 'vitest';
import { createStage, FALLBACK_THEME } from '../../../ui/js/stage/index.js';

let stage;
afterEach(() => {
  stage?.dispose();
  stage = null;
  document.body.replaceChildren();
});

// Runs `draws` on a fresh stage with Element.animate recorded: [which element, last keyframe].
function animated(draws) {
  const calls = [];
  const animate = Object.getOwnPropertyDescriptor(Element.prototype, 'animate');
  Element.prototype.animate = function record(frames) {
    const part = this.classList.contains('layer-text') ? `${this.parentElement.classList[1]} text` : this.classList[1];
    calls.push([part, frames.at(-1).opacity]);
    return new EventTarget();
  };
  onTestFinished(() => {
    if (animate) Object.defineProperty(Element.prototype, 'animate', animate);
    else delete Element.prototype.animate;
  });
  const el = document.createElement('div');
  const content = document.createElement('div');
  el.append(content);
  document.body.append(el);
  stage = createStage(el, content, document.body);
  for (const state of draws) stage.render({ display: {}, background: { kind: 'color', color: '#000000' }, ...state }, { animate: true });
  return calls;
}

const lines = (n) => [{ lines: [{ text: `Line ${n}`, lang: 'en' }, { text: `Lain ${n}`, lang: 'en', tl: true }], ref: `Ref ${n}` }];
const text = (id, kind, extra = {}) => ({ id, kind, fill_mode: 'none', size_mode: 'auto', ...extra });
const group = (children, extra = {}) => ({ ...FALLBACK_THEME.layers[0], children, ...extra });
const members = [text('t1', 'lyrics'), text('t2', 'translit', { opacity: 80 }), text('t3', 'reference')];

describe('a new slide’s transition', () => {
  it.each([
    ['the Default theme fades each text of its group', { ...FALLBACK_THEME }, [
      ['layer-lyrics text', 1],
      ['layer-translit text', 1],
      ['layer-reference text', 1],
    ]],
    ['a group with a box behind its text fades as one', { ...FALLBACK_THEME, layers: [group([...members, { id: 'b1', kind: 'shape', fill: '#000000' }])] }, [['layer-group', 1]]],
    ['a faint group keeps its own opacity while its texts fade in', { ...FALLBACK_THEME, layers: [group(members, { opacity: 60 })] }, [
      ['layer-lyrics text', 1],
      ['layer-translit text', 1],
      ['layer-reference text', 1],
    ]],
    ['a text layer of its own fades its text', { ...FALLBACK_THEME, layers: [{ ...text('t1', 'lyrics'), x: 5, y: 5, w: 90, h: 60, opacity: 70 }] }, [['layer-lyrics text', 1]]],
    ['a zoom moves the whole group', { ...FALLBACK_THEME, transition: 'zoom' }, [['layer-group', 1]]],
    ['a slide moves the whole group', { ...FALLBACK_THEME, transition: 'slide' }, [['layer-group', 1]]],
  ])('%s', (_, theme, expected) => {
    const calls = animated([{ theme, columns: lines(1) }, { theme, columns: lines(2) }]);
    // The first slide fades in too; the second moves the same parts again.
    expect(calls).toEqual([...expected, ...expected]);
  });

  it('the same slide again moves nothing', () => {
    expect(animated([{ columns: lines(1) }, { columns: lines(1) }])).toHaveLength(3);
  });
});
