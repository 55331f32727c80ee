// A transparent screen (a browser source over a stream's video) paints no ground of its own:
// not behind the stage, not in its background host, not in a background layer; a picture
// still draws, and an opaque screen keeps its black ground.
import { describe, it, expect, afterEach } from 'vitest';
import { createStage } from '../../../ui/js/stage/index.js';

let stage;
afterEach(() => {
  stage?.dispose();
  document.body.replaceChildren();
  document.body.removeAttribute('style');
});

function draw(state) {
  const el = document.createElement('div');
  const content = document.createElement('div');
  el.append(content);
  document.body.append(el);
  stage = createStage(el, content, document.body);
  stage.render(state);
  const layer = el.querySelector('.stage-bg .bg-layer:last-child');
  return { body: document.body.style.background, host: el.querySelector('.stage-bg').style.background, layer: layer.style.background, img: !!layer.querySelector('img') };
}

describe('the ground of a screen', () => {
  it.each([
    ['transparent, nothing behind the slide', { transparent: true, background: { kind: 'none' } }, { body: 'transparent', host: 'transparent', layer: 'transparent', img: false }],
    ['transparent, no background sent', { transparent: true }, { body: 'transparent', host: 'transparent', layer: 'transparent', img: false }],
    ['transparent, a picture', { transparent: true, background: { kind: 'image', url: 'x.png', color: '#000000' } }, { body: 'transparent', host: 'transparent', img: true }],
    ['opaque', { background: { kind: 'color', color: '#112233' } }, { body: '#000000', host: '', layer: '#112233', img: false }],
  ])('%s', (_, state, expected) => {
    const got = draw({ columns: [], display: {}, ...state });
    expect(got).toMatchObject(expected);
  });
});
