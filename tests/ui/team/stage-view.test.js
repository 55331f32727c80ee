/** @vitest-environment-options {"settings": {"disableCSSFileLoading": true}} */
// The Stage view draws the stage screen from the state the program sends: the theme's
// layers with the live slide, the next lines and the clock, at the screen's aspect, with the
// renderer's style sheet on the page only while the view is; and it leaves nothing behind.
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

import { createStageView } from '../../../ui/js/team/stage-view.js';
import { teamStage } from '../../../ui/js/live/team-stage.js';
import { watchLeaks } from '../leaks.js';

const STAGE_THEME = {
  font: 'sans',
  background: { mode: 'color', color: '#102030' },
  layers: [
    { id: 't1', kind: 'lyrics', x: 4, y: 14, w: 92, h: 58 },
    { id: 'n1', kind: 'next', text: 'Next', x: 4, y: 74, w: 92, h: 22 },
    { id: 'l1', kind: 'title', x: 28, y: 3, w: 44, h: 8 },
    { id: 'l2', kind: 'clock', x: 78, y: 3, w: 19, h: 8 },
  ],
};

// The console's state as the feed reads it, made into what a phone hears.
function heard({ text = 'യേശു നല്ലവൻ', next = 'അവൻ എന്നെ', black = false } = {}) {
  const rows = [{ id: 5, name: 'Stage display', theme: STAGE_THEME }];
  const state = {
    live: { kind: 'song', title: 'Nalla Yesu', columns: [{ text, lang: 'ml' }], next: { lines: [{ text: next, lang: 'ml' }] } },
    black,
    display: { bg: '#000000', translit: 'off' },
    media: {},
    themes: { 5: rows[0] },
    themeList: rows,
  };
  return { seq: 1, slide: { text }, stage: teamStage(state, { settings: { themeId: 5, bgMode: 'follow', shows: 'live' }, aspect: 4 / 3 }) };
}

const sheets = () => [...document.head.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href'));

afterEach(() => {
  document.head.replaceChildren();
  document.body.replaceChildren();
});

describe('the Stage view', () => {
  it('draws the stage theme’s layers with the live slide, the next lines and the title, at the screen’s aspect', () => {
    const host = document.createElement('main');
    document.body.append(host);
    const view = createStageView(host);
    view.render(heard());
    const layer = (kind) => host.querySelector(`.layer-${kind}`);
    expect(layer('lyrics').textContent).toContain('യേശു നല്ലവൻ');
    expect(layer('lyrics').querySelector('[lang="ml"]')).not.toBeNull();
    expect(layer('next').textContent).toContain('അവൻ എന്നെ');
    expect(layer('title').textContent).toBe('Nalla Yesu');
    expect(layer('clock').textContent).toMatch(/^\d{1,2}:\d{2}/);
    expect(host.querySelector('.stage-view').style.getPropertyValue('--stage-aspect')).toBe(String(4 / 3));
    expect(sheets()).toContain('/css/stage.css');

    view.render(heard({ text: 'அவர் நல்லவர்', next: '' }));
    expect(layer('lyrics').textContent).toContain('அவர் நல்லவர்');
    view.dispose();
  });

  it.each([
    ['nothing is heard yet', null, 'Waiting for the program…'],
    ['the program sent no stage screen', { seq: 1, slide: null }, 'The program has sent nothing for the stage screen yet.'],
  ])('when %s it says so in place of the screen', (_what, state, text) => {
    const host = document.createElement('main');
    const view = createStageView(host);
    view.render(state);
    expect(host.querySelector('.empty').textContent).toBe(text);
    expect(host.querySelector('.empty').hidden).toBe(false);
    expect(host.querySelector('.stage-frame').hidden).toBe(true);
    view.render(heard());
    expect(host.querySelector('.empty').hidden).toBe(true);
    expect(host.querySelector('.stage-frame').hidden).toBe(false);
    view.dispose();
  });

  it('Black on the program blacks the stage here too', () => {
    const host = document.createElement('main');
    const view = createStageView(host);
    view.render(heard({ black: true }));
    expect(host.querySelector('.team-stage').classList.contains('hidden')).toBe(true);
    view.dispose();
  });

  it('dispose takes down the renderer, its listeners and its style sheet', () => {
    const host = document.createElement('main');
    document.body.append(host);
    const leaks = watchLeaks();
    const view = createStageView(host);
    view.render(heard());
    view.dispose();
    leaks.assertNone();
    expect(host.children).toHaveLength(0);
    expect(sheets()).not.toContain('/css/stage.css');
  });
});
