// Runs inside the console page of the real desktop window for scripts/desktop-screenshots: imports a
// picture, a video and a tune (then reloads, so the console lists them), and walks the
// views in light and dark. Before each picture it logs "[shots] ready NAME".
(async () => {
  const log = (text) => console.info(`[shots] ${text}`);
  const until = async (check, tries = 300) => {
    for (let i = 0; i < tries && !check(); i += 1) await new Promise((resolve) => setTimeout(resolve, 100));
    return check();
  };
  // desktop-screenshots takes the picture as soon as it reads the line; the page holds still
  // for a moment meanwhile (a picture tool, not a test: nothing is asserted on it).
  const shot = async (name) => {
    log(`ready ${name}`);
    await new Promise((resolve) => setTimeout(resolve, 2500));
  };
  const button = (root, name) =>
    [...root.querySelectorAll('button, [role="tab"]')].find(
      (b) => b.getAttribute('aria-label') === name || b.textContent.trim() === name,
    );
  const click = async (root, name) => {
    await until(() => button(root, name));
    button(root, name)?.click();
  };
  try {
    const files = window.__shotImport;
    if (files && !sessionStorage.getItem('shotsImported')) {
      const media = await import(new URL('/js/media/media.js', location.href).href);
      await media.importFromPaths(files, { get: () => ({}), set: () => {} }, () => {});
      sessionStorage.setItem('shotsImported', '1');
      location.reload();
      return;
    }
    await until(() => document.body.dataset.ready === 'true');
    for (const theme of ['light', 'dark']) {
      document.documentElement.dataset.theme = theme;

      document.getElementById('tab-songs').click();
      await until(() => document.querySelector('#view-songs .song-list .row'));
      const song = document.querySelector('#view-songs .song-list .row');
      song.click();
      song.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      // The chorus put live (auto-live is on), so the preview shows the song.
      await until(() => document.querySelectorAll('#view-songs .slide-list .row').length > 1);
      document.querySelectorAll('#view-songs .slide-list .row')[1].click();
      await until(() => /slide 2/.test(document.querySelector('#view-songs .live-line')?.textContent ?? ''));
      await shot(`songs-${theme}`);

      // The song editor on the shown song, then closed unchanged.
      document.getElementById('btn-song-edit').click();
      await until(() => document.querySelector('[role="dialog"][aria-label="Edit song"]'));
      await shot(`song-editor-${theme}`);
      await click(document.querySelector('[role="dialog"][aria-label="Edit song"]'), 'Cancel');
      await until(() => !document.querySelector('[role="dialog"]'));

      // The keyboard shortcuts list ("?").
      document.dispatchEvent(new KeyboardEvent('keydown', { key: '?', shiftKey: true, bubbles: true }));
      await until(() => document.querySelector('[role="dialog"][aria-label="Keyboard shortcuts"]'));
      await shot(`shortcuts-${theme}`);
      await click(document.querySelector('[role="dialog"][aria-label="Keyboard shortcuts"]'), 'Close');
      await until(() => !document.querySelector('[role="dialog"]'));

      // New event, with its day.
      document.getElementById('tab-events').click();
      await click(document.getElementById('view-events'), 'New');
      await until(() => document.querySelector('[role="dialog"][aria-label="New event"]'));
      await click(document.querySelector('[role="dialog"][aria-label="New event"]'), 'Next Sunday');
      await shot(`new-event-${theme}`);
      await click(document.querySelector('[role="dialog"][aria-label="New event"]'), 'Cancel');
      await until(() => !document.querySelector('[role="dialog"]'));

      // Settings › Output with the logo choice.
      document.getElementById('btn-settings').click();
      await until(() => document.querySelector('[role="dialog"][aria-label="Settings"]'));
      await click(document.querySelector('[role="dialog"][aria-label="Settings"]'), 'Output');
      await until(() => document.querySelector('.settings-logo'));
      await shot(`settings-output-${theme}`);
      // Settings › Team devices with sharing on: the QR code, the join code, the PIN.
      await click(document.querySelector('[role="dialog"][aria-label="Settings"]'), 'Team devices');
      await until(() => document.getElementById('team-share'));
      if (!document.getElementById('team-share').checked) document.getElementById('team-share').click();
      await until(() => document.getElementById('team-join-code')?.textContent);
      await shot(`settings-team-${theme}`);
      document.getElementById('team-share').click();
      await until(() => !document.getElementById('team-join-code'));
      await click(document.querySelector('[role="dialog"][aria-label="Settings"]'), 'Close');
      await until(() => !document.querySelector('[role="dialog"]'));

      document.getElementById('tab-media').click();
      const view = document.getElementById('view-media');
      await until(() => view.querySelectorAll('.media-list .row').length >= 3);
      [...view.querySelectorAll('.media-list .row')].find((r) => /clip/i.test(r.textContent))?.click();
      await until(() => view.querySelector('.media-preview video'));
      await shot(`media-list-${theme}`);
      await click(view, 'Grid');
      await until(() => view.querySelector('.media-grid .cell img'));
      await shot(`media-grid-${theme}`);
      await click(view, 'List');

      document.getElementById('tab-songs').click();
      const pane = document.getElementById('songs-live-slot');
      await click(pane, 'Display settings');
      await click(pane, 'Background');
      await until(() => document.querySelector('[role="dialog"][aria-label="Default background"]'));
      const dialog = document.querySelector('[role="dialog"][aria-label="Default background"]');
      await click(dialog, 'Image / video');
      await until(() => dialog.querySelector('.media-picker-list .row'));
      await shot(`background-picker-${theme}`);
      await click(dialog, 'Cancel');
      await until(() => !document.querySelector('[role="dialog"][aria-label="Default background"]'));
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));

      // The Bible tab: Malayalam and English side by side with a verse live, the word
      // search popup, and the Bibles dialog.
      document.getElementById('tab-bible').click();
      const bible = document.getElementById('view-bible');
      await until(() => bible.querySelector('#verses-body .verse-row'));
      if (!bible.querySelector('#verses-body .verse-row[data-cols="2"]')) {
        await click(bible, 'Bible versions (choose up to three)');
        await until(() => document.querySelector('.select-popup [role="option"]'));
        [...document.querySelectorAll('.select-popup [role="option"]')]
          .find((o) => o.querySelector('.grow')?.textContent.trim() === 'WEB')
          ?.click();
        document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        await until(() => bible.querySelector('#verses-body .verse-row[data-cols="2"]'));
      }
      const box = document.getElementById('search');
      const enter = (target) => target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      box.value = 'John 3:16';
      box.dispatchEvent(new Event('input', { bubbles: true }));
      enter(box);
      await until(() => bible.querySelector('#verses-body [aria-selected="true"] .verse-num')?.textContent === '16');
      enter(document.activeElement);
      await until(() => bible.querySelector('.monitor-stage .layer-col'));
      await shot(`bible-verse-live-${theme}`);
      box.value = 'കൃപ';
      box.dispatchEvent(new Event('input', { bubbles: true }));
      enter(box);
      await until(() => document.querySelector('.bible-search-popup [role="option"]'));
      await shot(`bible-search-${theme}`);
      box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await until(() => !document.querySelector('.bible-search-popup'));
      document.getElementById('btn-settings').click();
      await until(() => document.querySelector('[role="dialog"][aria-label="Settings"]'));
      const settings = document.querySelector('[role="dialog"][aria-label="Settings"]');
      await click(settings, 'Bibles');
      await click(settings, 'Manage Bibles');
      await until(() => document.querySelector('[role="dialog"][aria-label="Bibles"] .bible-row'));
      await shot(`bibles-dialog-${theme}`);
      const bibles = document.querySelector('[role="dialog"][aria-label="Bibles"]');
      await click(bibles, 'Close');
      await until(() => !document.querySelector('[role="dialog"][aria-label="Bibles"]'));
      await click(settings, 'Close');
      await until(() => !document.querySelector('[role="dialog"]'));

      for (const tab of ['events', 'themes', 'screens']) {
        document.getElementById(`tab-${tab}`)?.click();
        await until(() => document.getElementById(`view-${tab}`)?.offsetParent !== null, 50);
        await shot(`${tab}-${theme}`);
      }
    }
    log('done');
  } catch (error) {
    log(`FAILED ${error}`);
  }
})();
