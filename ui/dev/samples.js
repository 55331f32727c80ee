// Sample themes and live states for the gallery and the browser tests. The themes follow the
// shapes of the eight built-in themes; the backend owns the real ones.
import { COPYRIGHT_LAYER, blankLayer } from '../js/stage/index.js';
import { buildColumn } from '../js/live/columns.js';

const THEME = {
  font: 'sans',
  weight: 500,
  color: '#ffffff',
  align: 'center',
  shadow: 'soft',
  line_height: 1.5,
  transition: 'fade',
  transition_ms: 250,
  background: { mode: 'inherit', color: '#000000', color2: '#16427a', angle: 180, media_id: null, fit: 'cover', dim: 0 },
};

function plain(id, kind, extra = {}) {
  const base = { fill_mode: 'none', size_mode: 'auto' };
  if (kind === 'translit') Object.assign(base, { opacity: 80, scale: 62 });
  if (kind === 'reference') Object.assign(base, { opacity: 85, scale: 50 });
  return blankLayer(id, kind, { ...base, ...extra });
}

function group([x, y, w, h], children, extra = {}) {
  return blankLayer('g1', 'group', { name: 'Text', fill_mode: 'none', size_mode: 'auto', x, y, w, h, children, ...extra });
}

function box(fill, fill2, angle, fillOpacity, radius) {
  return blankLayer('b1', 'shape', {
    name: 'Box',
    shape: 'rectangle',
    box_shadow: 'soft',
    fill,
    fill2: fill2 ?? '#0b1d3a',
    fill_mode: fill2 ? 'gradient' : 'solid',
    angle: angle ?? 180,
    fill_opacity: fillOpacity,
    radius,
  });
}

const standard = () => [plain('t1', 'lyrics'), plain('t2', 'translit'), plain('t3', 'reference')];

const lowerThird = {
  ...THEME,
  align: 'left',
  shadow: 'none',
  layers: [
    group(
      [4, 66, 92, 28],
      [
        plain('t3', 'reference', { color: '#ffe066', opacity: 100, scale: 45 }),
        plain('t1', 'lyrics'),
        plain('t2', 'translit'),
        box('#0b1d3a', '#16427a', 90, 92, 14),
      ],
      { pad: 2.5 },
    ),
  ],
};

const single = (id, kind, [x, y, w, h], extra) =>
  blankLayer(id, kind, { fill_mode: 'none', size_mode: 'fixed', x, y, w, h, ...extra });

export const THEMES = [
  { id: 1, name: 'Default', theme: { ...THEME, layers: [group([5, 4, 90, 92], standard())] } },
  {
    id: 2,
    name: 'Boxed',
    theme: {
      ...THEME,
      layers: [group([8, 12, 84, 76], [...standard(), box('#000000', null, 180, 55, 30)], { pad: 4 })],
    },
  },
  { id: 3, name: 'Lower third', theme: lowerThird },
  {
    id: 4,
    name: 'Lower third on green screen',
    theme: { ...lowerThird, background: { ...THEME.background, mode: 'color', color: '#00b140' } },
  },
  {
    id: 5,
    name: 'Side panel',
    theme: {
      ...THEME,
      align: 'left',
      layers: [group([3, 6, 42, 88], [...standard(), box('#000000', '#1b2a49', 160, 78, 20)], { pad: 3 })],
    },
  },
  {
    id: 6,
    name: 'Bible, two versions',
    theme: {
      ...THEME,
      layers: [
        group([4, 8, 92, 84], [plain('t1', 'lyrics'), plain('t3', 'reference'), box('#000000', '#101c36', 180, 70, 24)], {
          pad: 3,
        }),
      ],
    },
  },
  {
    id: 7,
    name: 'Songs with transliteration',
    theme: {
      ...THEME,
      layers: [
        group([5, 6, 90, 88], [
          plain('t1', 'lyrics'),
          plain('t2', 'translit', { color: '#ffe066', scale: 60, opacity: 100 }),
          plain('t3', 'reference'),
        ]),
      ],
    },
  },
  {
    id: 8,
    name: 'Stage display',
    theme: {
      ...THEME,
      layers: [
        { ...group([4, 14, 92, 58], [plain('t1', 'lyrics'), plain('t2', 'translit')]), name: 'Lyrics' },
        single('n1', 'next', [4, 74, 92, 22], { weight: 400, size: 4, align: 'left', valign: 'top', text: 'Next' }),
        single('l1', 'title', [28, 3, 44, 8], { weight: 500, size: 3.5, align: 'center' }),
        single('l2', 'clock', [78, 3, 19, 8], { weight: 700, size: 5, align: 'right' }),
        single('l3', 'timer', [3, 3, 20, 8], { weight: 700, size: 5, align: 'left' }),
      ],
    },
  },
];

// Every theme for the congregation ends with the song's copyright line, as the built-ins do.
for (const t of THEMES) {
  if (t.name !== 'Stage display') t.theme = { ...t.theme, layers: [...t.theme.layers, { ...COPYRIGHT_LAYER, children: [] }] };
}

export const themeNamed = (name) => THEMES.find((t) => t.name === name).theme;

/** The live information of a song's last slide with its copyright line. */
export const SONG_RIGHTS_INFO = Object.freeze({
  title: 'Amazing Grace',
  song: { ccli: '22025', copyright: 'Words: John Newton (1779). Public domain' },
  slide: { index: 3, count: 4 },
  licence: '1234567',
});

export const ENGLISH_STANZA =
  'Amazing grace! How sweet the sound\nThat saved a wretch like me!\nI once was lost, but now am found;\nWas blind, but now I see.';

export const MALAYALAM_STANZA =
  'യഹോവ എന്റെ ഇടയനാകുന്നു; എനിക്കു മുട്ടുണ്ടാകയില്ല.\nപച്ചയായ പുല്പുറങ്ങളിൽ അവൻ എന്നെ കിടത്തുന്നു;\nസ്വസ്ഥതയുള്ള വെള്ളത്തിന്നരികത്തേക്കു എന്നെ നടത്തുന്നു.';

export const TAMIL_LINE = 'கர்த்தர் என் மேய்ப்பராயிருக்கிறார்; நான் தாழ்ச்சியடையேன்.';

export const JOHN_3_16 = [
  {
    lang: 'ml',
    ref: 'യോഹന്നാൻ 3:16',
    text: 'തന്റെ ഏകജാതനായ പുത്രനിൽ വിശ്വസിക്കുന്ന ഏവനും നശിച്ചുപോകാതെ നിത്യജീവൻ പ്രാപിക്കേണ്ടതിന്നു ദൈവം അവനെ നല്കുവാൻ തക്കവണ്ണം ലോകത്തെ സ്നേഹിച്ചു.',
  },
  {
    lang: 'ta',
    ref: 'யோவான் 3:16',
    text: 'தேவன், தம்முடைய ஒரேபேறான குமாரனை விசுவாசிக்கிறவன் எவனோ அவன் கெட்டுப்போகாமல் நித்தியஜீவனை அடையும்படிக்கு, அவரைத் தந்தருளி, இவ்வளவாய் உலகத்தில் அன்பு கூர்ந்தார்.',
  },
  {
    lang: 'en',
    ref: 'John 3:16',
    text: 'For God so loved the world, that he gave his one and only Son, that whoever believes in him should not perish, but have eternal life.',
  },
];

const DISPLAY = { bg: '#0b1d3a', langFonts: {}, translit: 'off', bgTransition: 'fade', bgTransitionMs: 400 };

/** An output state as the console builds it (Part of the live path), from plain columns. */
export function makeState({ theme, columns = [], mode = 'off', widget = null, black = false, info = {}, background, display } = {}) {
  return {
    columns: columns.map((c) => buildColumn(c, mode)),
    widget,
    background: background ?? { kind: 'color', color: '#0b1d3a' },
    transition: null,
    theme,
    info: { title: '', eventName: '', next: null, timer: null, ...info },
    black,
    display: { ...DISPLAY, ...display },
  };
}

/** The sample states the gallery shows, one per built-in theme shape and special case. */
export function sampleStates(now = Date.now()) {
  const song = [{ text: ENGLISH_STANZA, lang: 'en', ref: '' }];
  const malayalam = [{ text: MALAYALAM_STANZA, lang: 'ml', ref: 'സങ്കീർത്തനങ്ങൾ 23:1-2' }];
  const countdown = { type: 'timer', mode: 'down', title: 'Service starts in', running: true, endsAt: now + 4 * 60000 + 30000, remainingMs: 300000 };
  return [
    { label: 'Default: lyrics in English', state: makeState({ theme: themeNamed('Default'), columns: song }) },
    { label: 'Boxed: Malayalam with transliteration', state: makeState({ theme: themeNamed('Boxed'), columns: malayalam, mode: 'both' }) },
    { label: 'Default: Malayalam with Latin under each line', state: makeState({ theme: themeNamed('Default'), columns: malayalam, mode: 'under' }) },
    {
      label: 'Lower third: a verse',
      state: makeState({ theme: themeNamed('Lower third'), columns: [JOHN_3_16[2]] }),
    },
    {
      label: 'Lower third on green screen: Tamil with transliteration',
      state: makeState({ theme: themeNamed('Lower third on green screen'), columns: [{ text: TAMIL_LINE, lang: 'ta', ref: 'சங்கீதம் 23:1' }], mode: 'both' }),
    },
    { label: 'Side panel: lyrics in English', state: makeState({ theme: themeNamed('Side panel'), columns: song }) },
    { label: 'Bible, two versions: three Bible columns', state: makeState({ theme: themeNamed('Bible, two versions'), columns: JOHN_3_16 }) },
    {
      label: 'Songs with transliteration: Malayalam, Latin only',
      state: makeState({ theme: themeNamed('Songs with transliteration'), columns: malayalam, mode: 'only' }),
    },
    {
      label: 'Stage display: lyrics, next, title, clock, timer',
      state: makeState({
        theme: themeNamed('Stage display'),
        columns: song,
        info: {
          title: 'Amazing Grace',
          next: { lines: [{ text: "'Twas grace that taught my heart to fear,", lang: 'en' }, { text: 'And grace my fears relieved;', lang: 'en' }] },
          timer: { ...countdown, title: undefined },
        },
      }),
    },
    {
      label: 'Default: the last slide of a song, with its copyright line',
      state: makeState({ theme: themeNamed('Default'), columns: song, info: SONG_RIGHTS_INFO }),
    },
    {
      label: 'Lower third: copyright line under the band',
      state: makeState({ theme: themeNamed('Lower third'), columns: song, info: SONG_RIGHTS_INFO }),
    },
    { label: 'Countdown widget', state: makeState({ theme: themeNamed('Boxed'), widget: countdown }) },
    { label: 'Black', state: makeState({ theme: themeNamed('Default'), columns: song, black: true }) },
  ];
}
