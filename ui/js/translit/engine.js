// Table-driven phonetic transliteration of abugida scripts into Latin letters.
// The engine holds no language data: a scheme (see ml.js, ta.js) supplies ordered maps and
// the engine runs a fixed series of replacement passes over the text. Order inside a map is
// meaningful: at any position the first key that matches wins, so longer conjuncts and sign
// sequences are listed before their parts.

const DEFAULT_BOUNDARY = ' ).;,"\'/%!';
const ZERO_WIDTH = /[\u200B\u200C\u200D\uFEFF]/g;
const compiled = new WeakMap();

/**
 * Turns "0D15+0D4D+0D15 kk; 0D16 kh" into [["\u0D15\u0D4D\u0D15", "kk"], ["\u0D16", "kh"]].
 * Schemes are written this way so each line reads as a code-point sequence and its Latin.
 */
export function table(text) {
  return text
    .split(';')
    .map((entry) => entry.trim())
    .filter(Boolean)
    .map((entry) => {
      const [points, latin = ''] = entry.split(/\s+/);
      const key = points.split('+').map((hex) => String.fromCodePoint(parseInt(hex, 16))).join('');
      return [key, latin];
    });
}

// The names a scheme text may use: three single values and the six ordered maps.
const VALUES = {
  virama: 'virama',
  'inherent-vowel': 'inherentVowel',
  'word-final-virama-vowel': 'wordFinalViramaVowel',
};
const TABLES = ['vowels', 'compounds', 'consonants', 'modifiers', 'finals', 'nasal'];

/**
 * Reads a scheme written as text (see ml.js): "name:" starts a field, whose value runs to
 * the next field; "#" starts a comment. The virama is written in hex code points, the two
 * vowels in Latin letters, the maps as for table(). The backend reads the same text with
 * the same rules, so the pages and the search index transliterate alike.
 */
export function parseScheme(text) {
  const fields = new Map();
  let current = null;
  for (const raw of text.split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const field = /^([a-z-]+):(.*)$/.exec(line);
    if (field) {
      current = field[1];
      if (!(current in VALUES) && !TABLES.includes(current)) throw new Error(`unknown scheme field "${current}"`);
      if (fields.has(current)) throw new Error(`scheme field "${current}" given twice`);
      fields.set(current, field[2].trim());
    } else if (current) {
      fields.set(current, `${fields.get(current)} ${line}`);
    } else {
      throw new Error(`scheme text before the first field: "${line}"`);
    }
  }
  const scheme = {};
  for (const [name, key] of Object.entries(VALUES)) {
    if (!fields.has(name)) continue;
    const value = fields.get(name);
    scheme[key] = name === 'virama' ? table(value).map(([points]) => points).join('') : value;
  }
  if (!scheme.virama) throw new Error('a scheme needs a virama');
  for (const name of TABLES) scheme[name] = table(fields.get(name) ?? '');
  return scheme;
}

function escape(text) {
  return text.replace(/[\\^$.*+?()[\]{}|/-]/g, '\\$&');
}

function alternation(pairs) {
  return pairs.map(([key]) => escape(key)).join('|');
}

function lookup(pairs) {
  return new Map(pairs);
}

// One set of regular expressions per scheme, made on first use and kept beside it.
function compile(scheme) {
  const virama = escape(scheme.virama);
  const boundary = escape(scheme.wordBoundaryChars ?? DEFAULT_BOUNDARY);
  const vowels = scheme.vowels ?? [];
  const compounds = scheme.compounds ?? [];
  const consonants = scheme.consonants ?? [];
  const modifiers = scheme.modifiers ?? [];
  const finals = scheme.finals ?? [];
  const nasal = scheme.nasal ?? [];
  const group = (pairs) => (pairs.length ? `(${alternation(pairs)})` : '(?!)');
  const consonantClass = consonants.length ? `(${alternation(consonants)})` : '(?!)';
  return {
    inherent: scheme.inherentVowel ?? 'a',
    finalVowel: scheme.wordFinalViramaVowel ?? '',
    latin: {
      vowels: lookup(vowels),
      compounds: lookup(compounds),
      consonants: lookup(consonants),
      modifiers: lookup(modifiers),
      finals: lookup(finals),
      nasal: lookup(nasal),
    },
    compoundSign: new RegExp(group(compounds) + group(modifiers), 'gu'),
    vowelSign: new RegExp(group(vowels) + group(modifiers), 'gu'),
    consonantSign: new RegExp(group(consonants) + group(modifiers), 'gu'),
    // Conjuncts go one by one in table order (an earlier conjunct claims its letters before
    // a later one that overlaps it); each gets its three forms.
    compounds: compounds.map(([key, latin]) => ({
      key,
      latin,
      beforeWord: new RegExp(`${escape(key)}${virama}(?=[A-Za-z0-9_])`, 'gu'),
      withVirama: new RegExp(`${escape(key)}${virama}`, 'gu'),
      bare: new RegExp(escape(key), 'gu'),
    })),
    // Consonants are single letters, so one pass over a class of all of them gives the same
    // result as one pass per consonant, at a fraction of the cost.
    consonantVowel: new RegExp(`${consonantClass}(?!${virama})`, 'gu'),
    consonantInWord: new RegExp(`${consonantClass}${virama}(?=[^\\s${boundary}])`, 'gu'),
    consonantWordEnd: new RegExp(`${consonantClass}${virama}(?=[\\s${boundary}]|$)`, 'gu'),
    consonantAny: new RegExp(consonantClass, 'gu'),
    vowelsAlone: new RegExp(group(vowels), 'gu'),
    finalsAlone: new RegExp(group(finals), 'gu'),
    nasalAlone: new RegExp(group(nasal), 'gu'),
    modifiersAlone: new RegExp(group(modifiers), 'gu'),
  };
}

function patterns(scheme) {
  let c = compiled.get(scheme);
  if (!c) {
    c = compile(scheme);
    compiled.set(scheme, c);
  }
  return c;
}

/** Runs the engine over `text` with `scheme`; anything the scheme does not know passes through. */
export function run(text, scheme) {
  let out = text == null ? '' : String(text);
  out = out.replace(ZERO_WIDTH, '');
  const p = patterns(scheme);
  const L = p.latin;
  out = out.replace(p.compoundSign, (_, c, m) => L.compounds.get(c) + L.modifiers.get(m));
  out = out.replace(p.vowelSign, (_, v, m) => L.vowels.get(v) + L.modifiers.get(m));
  out = out.replace(p.consonantSign, (_, c, m) => L.consonants.get(c) + L.modifiers.get(m));
  for (const c of p.compounds) {
    if (!out.includes(c.key)) continue;
    out = out.replace(c.beforeWord, c.latin);
    out = out.replace(c.withVirama, c.latin + p.finalVowel);
    out = out.replace(c.bare, c.latin + p.inherent);
  }
  out = out.replace(p.consonantVowel, (_, c) => L.consonants.get(c) + p.inherent);
  out = out.replace(p.consonantInWord, (_, c) => L.consonants.get(c));
  out = out.replace(p.consonantWordEnd, (_, c) => L.consonants.get(c) + p.finalVowel);
  out = out.replace(p.consonantAny, (c) => L.consonants.get(c));
  out = out.replace(p.vowelsAlone, (v) => L.vowels.get(v));
  out = out.replace(p.finalsAlone, (f) => L.finals.get(f));
  out = out.replace(p.nasalAlone, (n) => L.nasal.get(n));
  out = out.replace(p.modifiersAlone, (m) => L.modifiers.get(m));
  return out;
}
