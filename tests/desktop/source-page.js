// Runs inside the console page of the real desktop window (CANDLEWICK_TEST_SCRIPT) for
// source.sh: a screen that is only a browser source, made transparent on the Screens tab's
// own setting, with a song's first slide live. It only uses the page's bridge and its
// controls; source.sh opens the address it logs in headless Chromium.
(async () => {
  const log = (text) => console.info(`[source] ${text}`);
  try {
    const until = async (check, tries = 300) => {
      for (let i = 0; i < tries && !check(); i += 1) await new Promise((resolve) => setTimeout(resolve, 100));
      return check();
    };
    // The screens' choices are read when the console starts: made here, then once more.
    if (localStorage.getItem('source-check') !== 'set') {
      localStorage.setItem('screens', JSON.stringify({ 'source:src-1': { transparent: true } }));
      localStorage.setItem('source-check', 'set');
      location.reload();
      return;
    }
    const api = await import(new URL('/js/core/api.js', location.href).href);
    if (!(await until(() => document.body.dataset.ready === 'true'))) throw new Error('the console did not start');
    // A free port of its own at the first start, kept from then on: the usual one may be held
    // by another copy of the program on this machine, now or by the time of the restart.
    let sources = await api.invoke('browser_sources');
    if (!sources.sources.length || !sources.listening) sources = await api.invoke('set_browser_source_port', { port: 0 });
    const added = sources.sources.length ? sources.sources[0] : await api.invoke('add_browser_source', { width: 1280, height: 720 });
    await api.invoke('create_song', { song: { title: 'Lanterns Hymn', lang: 'en', body: '#Verse 1\nAmazing grace how sweet the sound' } });
    document.getElementById('tab-songs').click();
    const search = document.querySelector('#view-songs [aria-label="Search songs"]');
    search.value = 'lantern';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    const hit = () => [...document.querySelectorAll('#view-songs .song-list .row')].find((r) => r.textContent.includes('Lanterns Hymn'));
    if (!(await until(() => hit()))) throw new Error('the song was not found');
    hit().click();
    const slide = () => document.querySelector('#view-songs .slide-list .row');
    if (!(await until(() => slide()))) throw new Error('the song has no slides');
    slide().click();
    const { url } = await api.invoke('browser_source_url', { label: added.label });
    log(`url ${url}`);
  } catch (error) {
    log(`FAILED ${error?.message ?? error}`);
  }
})();
