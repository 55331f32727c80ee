#!/usr/bin/env node
// Stage and transliteration benchmark in Chromium.
//
//   node bench/ui/stage-bench.js [--slides 200] [--runs 3]
//
// Renders successive lyric slides through createStage on a 1920×1080 stage and reports the
// time from the render() call until layout is complete (median and p95), once with the
// fitted size of the previous slide as the guess (warm, the normal case) and once without
// (cold: every slide's layers get fresh ids, so nothing is remembered). Then measures the
// transliteration engine over the Malayalam 1910 and Tamil 1957 Bibles, in lines per second.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright';
import { sharedDataMissing, sharedDataPath } from '../../tests/shared-data.js';

const root = fileURLToPath(new URL('../..', import.meta.url));
const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const SLIDES = opt('slides', 200);
const RUNS = opt('runs', 3);
const PORT = 4600 + Math.floor(Math.random() * 300);

function verses(id) {
  const why = sharedDataMissing('bibles', id, 'verses.tsv');
  if (why) throw new Error(`stage-bench needs the Bibles: ${why}`);
  return readFileSync(sharedDataPath('bibles', id, 'verses.tsv'), 'utf8')
    .split('\n')
    .slice(1)
    .filter(Boolean)
    .map((line) => line.split('\t')[3]);
}

// The stanzas of the seed song library's English hymns (tools/songs/library), in turn.
function hymnStanzas(count) {
  const dir = `${root}/tools/songs/library/en`;
  const all = [];
  for (const file of readdirSync(dir).sort()) {
    const body = readFileSync(`${dir}/${file}`, 'utf8').split('\n---\n')[1] ?? '';
    for (const block of body.split(/\n\s*\n/)) {
      const lines = block.split('\n').filter((l) => l.trim() && !l.startsWith('#') && !l.trim().startsWith('~'));
      if (lines.length) all.push(lines.map((l) => l.replace(/\[[^\]]*\]/g, '')).join('\n'));
    }
  }
  return Array.from({ length: count }, (_, i) => all[i % all.length]);
}

// Malayalam slides shaped like song stanzas: consecutive Psalms verses cut into half-verse
// lines at the semicolons, four lines a slide.
function malayalamStanzas(verseTexts, count) {
  const lines = verseTexts.flatMap((v) => v.split(/;\s*/).map((l) => l.trim()).filter(Boolean));
  const out = [];
  for (let i = 0; out.length < count; i += 4) out.push(lines.slice(i, i + 4).join('\n'));
  return out;
}

async function waitForServer(url) {
  for (let i = 0; i < 100; i += 1) {
    try {
      const res = await fetch(url);
      if (res.ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`server did not start at ${url}`);
}

if (!existsSync(`${root}/ui/fonts/icons.js`)) {
  await new Promise((resolve, reject) => {
    spawn(process.execPath, [`${root}/scripts/copy-ui-assets`], { stdio: 'inherit' }).on('exit', (c) => (c === 0 ? resolve() : reject(new Error('copy-ui-assets failed'))));
  });
}

const server = spawn(process.execPath, [`${root}/tests/browser/server.js`, String(PORT)], { stdio: 'ignore' });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

try {
  await waitForServer(`http://127.0.0.1:${PORT}/dev/harness.html`);
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`http://127.0.0.1:${PORT}/dev/harness.html`);

  // Psalms start near verse 14,000 in both Bibles.
  const psalmsMl = verses('mal1910').slice(14000, 14000 + SLIDES * 4);
  const sets = [
    { name: 'English hymns, Default', theme: 'Default', lang: 'en', mode: 'off', slides: hymnStanzas(SLIDES) },
    { name: 'English hymns, Boxed', theme: 'Boxed', lang: 'en', mode: 'off', slides: hymnStanzas(SLIDES) },
    { name: 'Malayalam + Latin, Songs with translit.', theme: 'Songs with transliteration', lang: 'ml', mode: 'both', slides: malayalamStanzas(psalmsMl, SLIDES) },
  ];

  const results = await page.evaluate(
    async ({ sets, runs }) => {
      const R = await import('/js/stage/index.js');
      const S = await import('/dev/samples.js');
      const stageEl = document.createElement('div');
      stageEl.className = 'stage';
      Object.assign(stageEl.style, { position: 'absolute', left: '0px', top: '0px', width: '1920px', height: '1080px' });
      const content = document.createElement('div');
      content.className = 'content';
      stageEl.append(content);
      document.body.append(stageEl);
      const stage = R.createStage(stageEl, content, document.body, {});

      // Fresh layer ids: nothing remembered from the previous slide.
      const renamed = (theme, n) => ({
        ...theme,
        layers: theme.layers.map((l) => ({ ...l, id: `${l.id}-${n}`, children: (l.children ?? []).map((c) => ({ ...c, id: `${c.id}-${n}` })) })),
      });
      const pct = (xs, p) => {
        const s = [...xs].sort((a, b) => a - b);
        return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
      };

      // Load the fonts first: the benchmark measures drawing, not downloads.
      for (const set of sets) stage.render(S.makeState({ theme: S.themeNamed(set.theme), columns: [{ text: set.slides[0], lang: set.lang, ref: '' }], mode: set.mode }));
      await document.fonts.ready;

      const out = [];
      for (const set of sets) {
        const theme = S.themeNamed(set.theme);
        for (const warm of [true, false]) {
          const times = [];
          const trials = [];
          // Sizes tried per slide (each one a layout of the text): font-size writes on the
          // top-level layers once they are on the page.
          const host = stageEl.querySelector('.layer-host');
          const observer = new MutationObserver(() => {});
          const countTrials = (records) => records.filter((r) => r.target.parentElement === host).length;
          for (let run = 0; run < runs; run += 1) {
            for (let i = 0; i < set.slides.length; i += 1) {
              const state = S.makeState({ theme: warm ? theme : renamed(theme, `${run}-${i}`), columns: [{ text: set.slides[i], lang: set.lang, ref: '' }], mode: set.mode });
              observer.observe(host, { attributes: true, attributeFilter: ['style'], subtree: true });
              const t0 = performance.now();
              stage.render(state, { animate: true });
              void stageEl.offsetHeight; // layout complete
              times.push(performance.now() - t0);
              trials.push(countTrials(observer.takeRecords()));
              observer.disconnect();
              // Let the frame (and the transition's first tick) happen, as between real slides.
              await new Promise((r) => requestAnimationFrame(() => r()));
            }
          }
          out.push({ set: set.name, guess: warm ? 'warm' : 'cold', slides: times.length, median: pct(times, 50), p95: pct(times, 95), max: Math.max(...times), trials: pct(trials, 50), trialsMean: trials.reduce((a, b) => a + b, 0) / trials.length });
        }
      }
      return out;
    },
    { sets, runs: RUNS },
  );

  const corpus = { ml: verses('mal1910'), ta: verses('tamov1957') };
  const translit = await page.evaluate(async (corpus) => {
    const { transliterate } = await import('/js/translit/index.js');
    const out = [];
    for (const [code, lines] of Object.entries(corpus)) {
      transliterate(lines[0], code); // compile the scheme
      let chars = 0;
      const t0 = performance.now();
      for (const line of lines) chars += transliterate(line, code).length;
      const ms = performance.now() - t0;
      out.push({ code, lines: lines.length, ms, linesPerSecond: Math.round((lines.length / ms) * 1000), chars });
    }
    return out;
  }, corpus);

  const f = (x) => x.toFixed(2).padStart(7);
  console.log(`Chromium ${browser.version()}, ${SLIDES} slides × ${RUNS} runs, 1920×1080, animate on`);
  console.log('set                                      guess   median      p95      max (ms)   sizes tried (median, mean)');
  for (const r of results) console.log(`${r.set.padEnd(41)}${r.guess.padEnd(6)}${f(r.median)}  ${f(r.p95)}  ${f(r.max)}        ${r.trials}, ${r.trialsMean.toFixed(1)}`);
  console.log('\ntransliteration (whole Bible, one verse per line)');
  for (const t of translit) console.log(`${t.code}: ${t.lines} lines in ${t.ms.toFixed(0)} ms = ${t.linesPerSecond} lines/s`);
} finally {
  await browser.close();
  server.kill();
}
