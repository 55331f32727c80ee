// Runs inside the console page of the real desktop window (CANDLEWICK_TEST_SCRIPT). It
// only uses the page's own bridge; smoke.sh watches the window system and the trace the
// bridge writes, and answers with key presses. smoke.sh puts the media folder's path in
// window.__smokeMedia ahead of this script.
(async () => {
  const log = (text) => console.info(`[smoke] ${text}`);
  try {
    const api = await import(new URL('/js/core/api.js', location.href).href);
    const version = await api.invoke('get_app_version');
    log(`version ${version}`);
    // Conditions are polled for a while; a condition that never holds is reported by smoke.sh.
    const until = async (check, tries = 150) => {
      for (let i = 0; i < tries && !check(); i += 1) await new Promise((resolve) => setTimeout(resolve, 100));
      return check();
    };
    if (await until(() => document.body.dataset.ready === 'true')) log('console ready');
    document.getElementById('tab-songs').click();
    const rows = () => document.querySelectorAll('#view-songs .song-list .row').length;
    if (await until(() => rows() > 0)) log(`songs listed ${document.getElementById('songs-count').textContent}`);
    // smoke.sh presses Ctrl+N later; the menu's event opens the song editor.
    until(() => document.querySelector('[role="dialog"][aria-label="New song"]') !== null, 600).then((open) => {
      if (open) log('new song dialog open');
    });
    // Real media through WebKitGTK: a PNG and an H.264/AAC MP4 must give thumbnails and an
    // MP3 its length (the last two need the GStreamer plug-ins).
    const smokeFiles = window.__smokeImport;
    if (smokeFiles) {
      (async () => {
        const media = await import(new URL('/js/media/media.js', location.href).href);
        const notes = [];
        const store = { get: () => ({}), set: () => {} };
        const done = await media.importFromPaths(smokeFiles, store, (note) => notes.push(note));
        const listed = await api.invoke('list_media');
        const clip = listed.find((m) => m.kind === 'video');
        const tune = listed.find((m) => m.kind === 'audio');
        const picture = listed.find((m) => m.kind === 'image');
        log(`media notes ${JSON.stringify(notes)}`);
        log(`media image thumb ${!!picture?.thumb}`);
        log(`media video thumb ${!!clip?.thumb}`);
        log(`media audio kept ${!!tune} (${done.length} of ${smokeFiles.length})`);
      })().catch((error) => log(`FAILED media ${error}`));
    }
    let step = 'open';
    api.listen('screen:closed', async (label) => {
      log(`heard screen:closed ${label}`);
      if (step !== 'open') return;
      step = 'identify';
      await api.invoke('identify_screens');
      log('identify shown');
    });
    // Media show through the media server, and only from the media folder.
    const loads = (url) =>
      new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(true);
        img.onerror = () => resolve(false);
        img.src = url;
      });
    const probe = window.__smokeMedia;
    if (probe) {
      log(`asset inside ${await loads(api.convertFileSrc(`${probe}/probe.png`))}`);
      log(`asset outside ${await loads(api.convertFileSrc(`${probe}/../outside.png`))}`);
      log(`asset link out ${await loads(api.convertFileSrc(`${probe}/link.png`))}`);
    }

    const displays = await api.invoke('list_monitors');
    log(`displays ${JSON.stringify(displays)}`);
    const d = displays[0];
    await api.invoke('open_screen', { label: `out-${d.index}`, x: d.x, y: d.y });
    log(`opened out-${d.index}`);
    await api.invoke('open_stream_window');
    log('opened stream');
  } catch (error) {
    log(`FAILED ${error}`);
  }
})();
