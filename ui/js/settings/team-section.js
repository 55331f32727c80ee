// Settings › Team devices: the band's phones and tablets on this computer's network. Sharing
// is off until the operator turns it on; then the section shows the addresses, a QR code of
// the join address, the join code, the devices that joined (each with Remove) and the PIN
// that remote control needs.
//
//   createTeamSection() → { el, refresh(), dispose() }
//   lastSeenText(ms, now) → "just now", "5 minutes ago", …
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';

const VIEWS = { chords: 'Chords', lyrics: 'Lyrics', remote: 'Remote', stage: 'Stage', song: 'Whole song' };

export const SHARING_NOTE =
  'Anyone on this network who has the join code can see what is on the screens. ' +
  'A device that joined stays joined until you remove it or stop sharing. ' +
  'Stepping the service from a device needs the remote control PIN as well.';

export function lastSeenText(ms, now = Date.now()) {
  if (!ms) return 'never';
  const minutes = Math.floor((now - ms) / 60000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} minute${minutes === 1 ? '' : 's'} ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} hour${hours === 1 ? '' : 's'} ago`;
  return new Date(ms).toLocaleDateString();
}

// The QR code's rows ("0101…") drawn with a quiet zone of four modules.
function drawQr(canvas, rows) {
  const n = rows.length + 8;
  const scale = Math.max(2, Math.floor(200 / n));
  canvas.width = n * scale;
  canvas.height = n * scale;
  const ctx = canvas.getContext?.('2d');
  if (!ctx) return;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = '#000000';
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length; x += 1) if (row[x] === '1') ctx.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale);
  });
}

export function createTeamSection() {
  const bag = createDisposables();
  const toggle = h('input', { type: 'checkbox', id: 'team-share' });
  const status = h('p', { class: 'settings-status', role: 'status' });
  const details = h('div', { class: 'team-details' });
  const devices = h('ul', { class: 'team-devices', 'aria-label': 'Joined devices' });
  const pinInput = h('input', { type: 'password', inputmode: 'numeric', id: 'team-pin', autocomplete: 'off', maxlength: '12', placeholder: '4 to 12 digits' });
  const pinSet = h('button', { type: 'button', class: 'btn' }, 'Set PIN');
  const pinOff = h('button', { type: 'button', class: 'btn' }, 'Turn off remote control');
  const pinState = h('span', { class: 'settings-hint' });
  let current = null;
  // The Remove buttons of one drawing of the list; gone with it.
  let rows = createDisposables();
  bag.add(() => rows.dispose());

  const el = h(
    'section',
    { class: 'settings-section team-section' },
    h('h3', {}, 'Team devices'),
    h('p', { class: 'settings-hint team-note' }, SHARING_NOTE),
    h('label', { class: 'settings-toggle' }, toggle, h('span', {}, 'Share on this network')),
    details,
    status,
  );

  function render(st) {
    current = st;
    toggle.checked = !!st.enabled;
    details.replaceChildren();
    if (!st.enabled) {
      details.append(h('p', { class: 'settings-hint' }, 'Sharing is off: nothing on the network can reach this computer.'));
      return;
    }
    const urls = st.join_urls ?? [];
    const qr = h('canvas', { class: 'team-qr', 'aria-label': urls[0] ? `QR code of ${urls[0]}` : 'QR code' });
    if (Array.isArray(st.qr)) drawQr(qr, st.qr);
    details.append(
      h(
        'div',
        { class: 'team-join' },
        st.qr ? qr : null,
        h(
          'div',
          {},
          h('h4', {}, 'Join address'),
          urls.length
            ? h('ul', { class: 'team-addresses' }, urls.map((u) => h('li', {}, h('code', {}, u))))
            : h('p', { class: 'settings-hint' }, 'This computer has no network address a phone can reach. Connect it to the network first.'),
          h('h4', {}, 'Join code'),
          h('p', { class: 'team-code', id: 'team-join-code' }, st.join_code ?? ''),
          h('p', { class: 'settings-hint' }, 'Open the address on the phone (or scan the code), then enter the join code once.'),
        ),
      ),
      h('h4', {}, 'Joined devices'),
    );
    rows.dispose();
    rows = createDisposables();
    devices.replaceChildren();
    if (!st.devices?.length) devices.append(h('li', { class: 'settings-hint' }, 'No device has joined yet.'));
    for (const d of st.devices ?? []) {
      const remove = h('button', { type: 'button', class: 'btn', 'aria-label': `Remove ${d.name}` }, 'Remove');
      rows.add(listen(remove, 'click', () => run(() => invoke('remove_team_device', { id: d.id }), `${d.name} was removed.`)));
      devices.append(
        h(
          'li',
          { class: 'team-device', dataset: { id: d.id } },
          h('span', { class: 'grow' }, h('strong', {}, d.name), ' · ', VIEWS[d.view] ?? 'Not yet viewing', ' · ', `seen ${lastSeenText(d.last_seen)}`),
          remove,
        ),
      );
    }
    pinState.textContent = st.remote ? 'Remote control is on.' : 'Remote control is off.';
    pinOff.hidden = !st.remote;
    details.append(
      devices,
      h('h4', {}, 'Allow remote control'),
      h('p', { class: 'settings-hint' }, 'A device steps the service only after its player enters this PIN. Five wrong PINs lock that device out for a minute.'),
      h('div', { class: 'settings-buttons' }, pinInput, pinSet, pinOff, pinState),
    );
  }

  async function refresh() {
    try {
      render(await invoke('team_sharing'));
    } catch (e) {
      status.textContent = String(e?.message ?? e);
    }
  }

  async function run(action, done) {
    try {
      await action();
      status.textContent = done ?? '';
    } catch (e) {
      status.textContent = String(e?.message ?? e);
    }
    await refresh();
  }

  bag.add(
    listen(toggle, 'change', () =>
      run(() => invoke('set_team_sharing', { enabled: toggle.checked }), toggle.checked ? 'Sharing is on.' : 'Sharing is off; every device was removed.'),
    ),
  );
  bag.add(
    listen(pinSet, 'click', () =>
      run(async () => {
        await invoke('set_remote_pin', { pin: pinInput.value.trim() });
        pinInput.value = '';
      }, 'The PIN is set. Each device asks for it once.'),
    ),
  );
  bag.add(listen(pinOff, 'click', () => run(() => invoke('set_remote_pin', { pin: '' }), 'Remote control is off.')));
  // Devices join and go while the page is open: "last seen" and the list stay current.
  const timer = setInterval(() => {
    if (current?.enabled) refresh();
  }, 5000);
  bag.add(() => clearInterval(timer));
  refresh();
  return { el, refresh, dispose: () => bag.dispose() };
}
