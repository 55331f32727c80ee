import { describe, it, expect, afterEach } from 'vitest';
import { fontStack, renderLines, setLanguageStyles, languageStylesKey, blankLayer, FALLBACK_THEME } from '../../../ui/js/stage/index.js';

const SANS = '"Inter", "Noto Sans Malayalam", "Noto Sans Tamil", sans-serif';

afterEach(() => setLanguageStyles(null));

describe('fontStack', () => {
  it.each([
    [null, SANS],
    [undefined, SANS],
    ['sans', SANS],
    ['serif', SANS],
    ['Manjari', `"Manjari", ${SANS}`],
    ['Bad"Font\\Name', `"BadFontName", ${SANS}`],
  ])('%s → %s', (name, expected) => expect(fontStack(name)).toBe(expected));
});

describe('renderLines', () => {
  const lines = [
    { text: 'കി', lang: 'ml' },
    { text: 'ki', lang: 'en', tl: true, first: true },
    { text: 'ka', lang: 'en', tl: true, first: false },
    { text: '<b>x</b>', lang: 'ml-IN' },
  ];

  it('makes one block per line with classes, language and text', () => {
    const box = document.createElement('div');
    renderLines(box, lines);
    expect([...box.children].map((c) => [c.className, c.getAttribute('lang'), c.textContent])).toEqual([
      ['line', 'ml', 'കി'],
      ['line tl tl-first', 'en', 'ki'],
      ['line tl', 'en', 'ka'],
      ['line', 'ml-IN', '<b>x</b>'],
    ]);
    expect(box.querySelector('b')).toBeNull();
  });

  it('applies the style of the primary language; a preview keeps its line height and size', () => {
    setLanguageStyles({ ml: { font: 'Manjari', weight: 700, line_height: 1.3, scale: 120 }, en: { scale: 100 } });
    const full = document.createElement('div');
    renderLines(full, lines);
    const ml = full.children[3];
    expect([ml.style.fontFamily.includes('Manjari'), ml.style.fontWeight, ml.style.lineHeight, ml.style.fontSize]).toEqual([true, '700', '1.3', '1.2em']);
    expect(full.children[1].style.fontSize).toBe('');
    const preview = document.createElement('div');
    renderLines(preview, lines, { preview: true });
    const p = preview.children[0];
    expect([p.style.fontWeight, p.style.lineHeight, p.style.fontSize]).toEqual(['700', '', '']);
  });

  it('languageStylesKey follows setLanguageStyles', () => {
    expect(languageStylesKey()).toBe('null');
    setLanguageStyles({ ta: { scale: 90 } });
    expect(JSON.parse(languageStylesKey())).toEqual({ ta: { scale: 90 } });
  });
});

describe('blankLayer and FALLBACK_THEME', () => {
  it('a blank layer has every field at its default, overridden by extra', () => {
    const layer = blankLayer('t9', 'text', { size: 12 });
    expect(layer).toMatchObject({ id: 't9', kind: 'text', size: 12, size_mode: 'fixed', hide_when_empty: true, fill: '#1c6dd0', children: [] });
    expect(Object.keys(layer)).toEqual(
      ('id name kind visible locked x y w h opacity rotation font weight color align valign shadow line_height ' +
        'size_mode size shrink scale fill_mode fill fill2 angle fill_opacity radius border_color border_width ' +
        'border_style box_shadow pad text layout hide_when_empty shape media_id fit clock_format show_seconds ' +
        'source next_lines copyright_on direction gap grow children').split(' '),
    );
    // Each blank layer owns its children array.
    expect(blankLayer('a', 'group').children).not.toBe(blankLayer('b', 'group').children);
  });

  it('the fallback theme is the Default theme', () => {
    const [group] = FALLBACK_THEME.layers;
    expect(FALLBACK_THEME).toMatchObject({ font: 'sans', weight: 500, color: '#ffffff', align: 'center', shadow: 'soft', line_height: 1.5, transition: 'fade', transition_ms: 250 });
    expect(FALLBACK_THEME.background.mode).toBe('inherit');
    expect([group.id, group.name, group.kind, group.x, group.y, group.w, group.h, group.fill_mode, group.size_mode]).toEqual(['g1', 'Text', 'group', 5, 4, 90, 92, 'none', 'auto']);
    expect(group.children.map((c) => [c.id, c.kind, c.opacity, c.scale])).toEqual([
      ['t1', 'lyrics', 100, 100],
      ['t2', 'translit', 80, 62],
      ['t3', 'reference', 85, 50],
    ]);
  });
});
