// Sample content for the theme editor's preview, so a theme can be judged with songs, one
// to three Bible versions and transliteration without anything being live.
import { buildColumn } from '../live/columns.js';

const JOHN_EN = 'For God so loved the world, that he gave his one and only Son, that whoever believes in him should not perish, but have eternal life.';
const JOHN_ML = 'തന്റെ ഏകജാതനായ പുത്രനിൽ വിശ്വസിക്കുന്ന ഏവനും നശിച്ചുപോകാതെ നിത്യജീവൻ പ്രാപിക്കേണ്ടതിന്നു ദൈവം അവനെ നല്കുവാൻ തക്കവണ്ണം ലോകത്തെ സ്നേഹിച്ചു.';
const JOHN_TA = 'தேவன், தம்முடைய ஒரேபேறான குமாரனை விசுவாசிக்கிறவன் எவனோ அவன் கெட்டுப்போகாமல் நித்தியஜீவனை அடையும்படிக்கு, அவரைத் தந்தருளி, இவ்வளவாய் உலகத்தில் அன்புகூர்ந்தார்.';

export const SAMPLES = [
  {
    id: 'song',
    label: 'Song lyrics',
    columns: [{ text: 'Amazing grace, how sweet the sound\nThat saved a wretch like me\nI once was lost, but now am found', lang: 'en', ref: '' }],
  },
  { id: 'verse', label: 'Bible verse', columns: [{ text: JOHN_EN, lang: 'en', ref: 'John 3:16' }] },
  {
    id: 'two',
    label: 'Bible, two versions',
    columns: [
      { text: JOHN_ML, lang: 'ml', ref: 'യോഹന്നാൻ 3:16' },
      { text: 'For God so loved the world, that he gave his one and only Son.', lang: 'en', ref: 'John 3:16' },
    ],
  },
  {
    id: 'three',
    label: 'Bible, three versions',
    columns: [
      { text: JOHN_ML, lang: 'ml', ref: 'യോഹന്നാൻ 3:16' },
      { text: JOHN_TA, lang: 'ta', ref: 'யோவான் 3:16' },
      { text: JOHN_EN, lang: 'en', ref: 'John 3:16' },
    ],
  },
  {
    id: 'translit',
    label: 'Song with transliteration',
    translit: 'both', // shown whatever the display's own choice, so the layer can be judged
    columns: [{ text: 'യേശുവേ നീ എൻ ആശ്രയം', lang: 'ml', ref: '', translit: 'Yēśuvē nī en āśrayaṁ' }],
  },
];

/** The preview's stand-in for the live information: title, event, next slide and a stopped timer. */
export const SAMPLE_INFO = Object.freeze({
  title: 'Amazing Grace',
  eventName: 'Sunday service',
  next: { lines: [{ text: 'How sweet the sound', lang: 'en' }, { text: 'That saved a wretch like me', lang: 'en' }] },
  timer: { type: 'timer', mode: 'down', running: false, remainingMs: 272000 },
  // A one-slide song, so a copyright layer shows whichever slides it is set for (but never).
  song: { ccli: '22025', copyright: 'Public domain' },
  slide: { index: 0, count: 1 },
  licence: '1234567',
});

/** The display columns of a sample, as the stage draws them. */
export function sampleColumns(id, translitMode) {
  const sample = SAMPLES.find((s) => s.id === id) ?? SAMPLES[0];
  return sample.columns.map((c) => {
    const built = buildColumn(c, sample.translit ?? translitMode);
    return { ref: built.ref, lines: built.lines.map((l) => ({ text: l.text, lang: l.lang, tl: !!l.tl, first: !!l.first })) };
  });
}
