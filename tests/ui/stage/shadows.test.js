// Text shadows are black, so the stage leaves them out where everything under the text is
// black (they would change no pixel there, and cost a blur of every line on a machine without
// a GPU), and keeps them wherever anything else could show through around the letters.
import { describe, it, expect, afterEach, onTestFinished, vi } from 'vitest';
import { createStage, FALLBACK_THEME } from '../../../ui/js/stage/index.js';
import { TEXT_SHADOWS } from '../../../ui/js/stage/paint.js';

let stage;
afterEach(() => {
  stage?.dispose();
  stage = null;
  document.body.replaceChildren();
  vi.useRealTimers();
});

function makeStage() {
  const el = document.createElement('div');
  const content = document.createElement('div');
  el.append(content);
  document.body.append(el);
  stage = createStage(el, content, document.body);
  return el;
}

const slide = (n = 1) => [{ lines: [{ text: `Line ${n}`, lang: 'en' }] }];
const group = (children) => ({ ...FALLBACK_THEME.layers[0], children });
const text = (extra = {}) => ({ id: 't1', kind: 'lyrics', fill_mode: 'none', size_mode: 'auto', ...extra });
const themeOf = (layers, extra = {}) => ({ ...FALLBACK_THEME, layers, ...extra });
const black = { kind: 'color', color: '#000000' };

// What the stage drew: the shadow every text inherits, and the lyrics layer's own.
function shadowsOf(el) {
  return {
    host: el.querySelector('.layer-host').style.textShadow,
    lyrics: el.querySelector('.layer-lyrics')?.style.textShadow ?? null,
  };
}

describe('text shadows and the ground under the text', () => {
  const soft = TEXT_SHADOWS.soft;
  it.each([
    ['black ground, the Default theme', {}, 'none'],
    ['black written short', { background: { kind: 'color', color: '#000' } }, 'none'],
    ['black by name', { background: { kind: 'color', color: 'Black' } }, 'none'],
    ['no background sent: the display colour, black', { background: undefined, display: { bg: '#000000' } }, 'none'],
    ['another colour', { background: { kind: 'color', color: '#010000' } }, soft],
    ['a gradient', { background: { kind: 'gradient', css: 'linear-gradient(#000000, #000000)' } }, soft],
    ['a picture', { background: { kind: 'image', url: 'x.png', color: '#000000' } }, soft],
    ['a video', { background: { kind: 'video', url: 'x.mp4', color: '#000000' } }, soft],
    ['a transparent screen over a stream', { transparent: true, background: { kind: 'none' } }, soft],
    ['a box behind the text in its group', { theme: themeOf([group([text(), { id: 'b1', kind: 'shape', fill: '#000000' }])]) }, soft],
    ['a picture layer of its own', { theme: themeOf([group([text()]), { id: 'i1', kind: 'image', url: 'logo.png' }]) }, soft],
    ['a layer of no kind (drawn as a shape)', { theme: themeOf([group([text()]), { id: 's1' }]) }, soft],
    ['a hidden shape', { theme: themeOf([group([text()]), { id: 's1', kind: 'shape', visible: false }]) }, 'none'],
    ['the theme\'s own background colour, blue', { theme: themeOf(FALLBACK_THEME.layers, { background: { mode: 'color', color: '#16427a' } }) }, soft],
    ['the theme\'s own background colour, black', { theme: themeOf(FALLBACK_THEME.layers, { background: { mode: 'color', color: '#000000' } }), background: { kind: 'image', url: 'x.png' } }, 'none'],
  ])('%s', (_, extra, expected) => {
    const el = makeStage();
    stage.render({ columns: slide(), display: {}, background: black, ...extra });
    expect(shadowsOf(el).host).toBe(expected);
  });

  it('a layer\'s own shadow follows the same rule', () => {
    const theme = themeOf([group([text({ shadow: 'strong' })])]);
    const el = makeStage();
    stage.render({ columns: slide(), display: {}, background: black, theme });
    expect(shadowsOf(el)).toEqual({ host: 'none', lyrics: 'none' });
    stage.render({ columns: slide(), display: {}, background: { kind: 'color', color: '#203040' }, theme });
    expect(shadowsOf(el)).toEqual({ host: TEXT_SHADOWS.soft, lyrics: TEXT_SHADOWS.strong });
  });

  it('the same slide is drawn again when the ground turns black, and keeps its shadow while a picture fades out', () => {
    vi.useFakeTimers();
    // A cross-fade that never finishes by itself: the background's own backstop ends it.
    const animate = Object.getOwnPropertyDescriptor(Element.prototype, 'animate');
    Element.prototype.animate = () => new EventTarget();
    onTestFinished(() => {
      if (animate) Object.defineProperty(Element.prototype, 'animate', animate);
      else delete Element.prototype.animate;
    });
    const el = makeStage();
    const picture = { kind: 'image', url: 'x.png', color: '#000000' };
    stage.render({ columns: slide(1), display: {}, background: picture });
    expect(shadowsOf(el).host).toBe(TEXT_SHADOWS.soft);
    // The picture still shows under the black that fades in over it.
    stage.render({ columns: slide(1), display: {}, background: black });
    expect(el.querySelectorAll('.stage-bg .bg-layer')).toHaveLength(2);
    expect(shadowsOf(el).host).toBe(TEXT_SHADOWS.soft);
    vi.advanceTimersByTime(1000);
    expect(el.querySelectorAll('.stage-bg .bg-layer')).toHaveLength(1);
    stage.render({ columns: slide(1), display: {}, background: black });
    expect(shadowsOf(el).host).toBe('none');
    // And back: a picture brings the shadows back at once, under the same slide.
    stage.render({ columns: slide(1), display: {}, background: picture });
    expect(shadowsOf(el).host).toBe(TEXT_SHADOWS.soft);
  });
});
