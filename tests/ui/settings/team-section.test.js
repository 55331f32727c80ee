import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { bridge } = await import('../fake-api.js');
const { watchLeaks } = await import('../leaks.js');
const { createTeamSection, lastSeenText, SHARING_NOTE } = await import('../../../ui/js/settings/team-section.js');

const NOW = Date.parse('2027-01-03T09:30:00Z');
const OFF = { enabled: false, join_urls: [], devices: [], remote: false };
const ON = {
  enabled: true,
  port: 7342,
  join_code: '482913',
  join_urls: ['http://192.168.1.20:7342/team/', 'http://10.0.0.5:7342/team/'],
  qr: ['1010111', '0101010', '1110001', '0001110', '1010101', '0110110', '1100011'],
  devices: [
    { id: 'd1', name: 'Bass', view: 'chords', last_seen: NOW - 5 * 60000 },
    { id: 'd2', name: 'Alto', view: 'lyrics', last_seen: NOW },
  ],
  remote: false,
};

let section;
const mount = async () => {
  section = createTeamSection();
  document.body.append(section.el);
  await vi.waitFor(() => expect(bridge.calls.some(([cmd]) => cmd === 'team_sharing')).toBe(true));
  return section;
};
const $ = (sel) => document.querySelector(sel);
const text = () => section.el.textContent;
const button = (name) => [...section.el.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name);
const status = () => section.el.querySelector('.settings-status[role="status"]').textContent;
const called = (cmd) => bridge.calls.filter(([c]) => c === cmd).map(([, args]) => args);

beforeEach(() => {
  bridge.reset();
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
});
afterEach(() => {
  section?.dispose();
  section = null;
  document.body.replaceChildren();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('how long ago a device was seen', () => {
  it.each([
    [0, 'never'],
    [NOW - 30_000, 'just now'],
    [NOW - 60_000, '1 minute ago'],
    [NOW - 59 * 60_000, '59 minutes ago'],
    [NOW - 60 * 60_000, '1 hour ago'],
    [NOW - 23 * 3600_000, '23 hours ago'],
  ])('%d ms since the epoch → %s', (ms, words) => expect(lastSeenText(ms, NOW)).toBe(words));
});

describe('Settings › Team devices', () => {
  it('says what sharing means, and while it is off shows no address or code', async () => {
    bridge.handle('team_sharing', OFF);
    await mount();
    await vi.waitFor(() => expect(text()).toContain('Sharing is off: nothing on the network can reach this computer.'));
    expect(text()).toContain('Anyone on this network who has the join code can see what is on the screens.');
    expect(text()).toContain(SHARING_NOTE);
    expect($('#team-share').checked).toBe(false);
    expect($('#team-join-code')).toBeNull();
    expect($('.team-qr')).toBeNull();
  });

  it('turning sharing on shows the addresses, the QR code and the join code; off again says every device went', async () => {
    let sharing = OFF;
    bridge.handle({ team_sharing: () => sharing, set_team_sharing: ({ enabled }) => (sharing = enabled ? ON : OFF) });
    await mount();
    const toggle = $('#team-share');
    toggle.checked = true;
    toggle.dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect($('#team-join-code')?.textContent).toBe('482913'));
    expect(called('set_team_sharing')).toEqual([{ enabled: true }]);
    expect([...section.el.querySelectorAll('.team-addresses code')].map((c) => c.textContent)).toEqual(ON.join_urls);
    expect($('.team-qr').getAttribute('aria-label')).toBe('QR code of http://192.168.1.20:7342/team/');
    expect(status()).toBe('Sharing is on.');

    toggle.checked = false;
    toggle.dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(status()).toBe('Sharing is off; every device was removed.'));
    expect(called('set_team_sharing')).toEqual([{ enabled: true }, { enabled: false }]);
    expect($('#team-join-code')).toBeNull();
  });

  it('a computer with no reachable address says so instead of listing none', async () => {
    bridge.handle('team_sharing', { ...ON, join_urls: [], qr: null });
    await mount();
    await vi.waitFor(() => expect(text()).toContain('This computer has no network address a phone can reach.'));
    expect($('.team-qr')).toBeNull();
  });

  it('lists each device with its view and when it was seen, and Remove takes that one away', async () => {
    let devices = ON.devices;
    bridge.handle({
      team_sharing: () => ({ ...ON, devices }),
      remove_team_device: ({ id }) => {
        devices = devices.filter((d) => d.id !== id);
      },
    });
    await mount();
    await vi.waitFor(() => expect(section.el.querySelectorAll('.team-device')).toHaveLength(2));
    const rows = [...section.el.querySelectorAll('.team-device')].map((r) => r.textContent);
    expect(rows[0]).toContain('Bass · Chords · seen 5 minutes ago');
    expect(rows[1]).toContain('Alto · Lyrics · seen just now');

    button('Remove Bass').click();
    await vi.waitFor(() => expect(section.el.querySelectorAll('.team-device')).toHaveLength(1));
    expect(called('remove_team_device')).toEqual([{ id: 'd1' }]);
    expect(status()).toBe('Bass was removed.');
    expect(text()).not.toContain('Bass ·');
  });

  it('sets the PIN, shows the program’s refusal of a bad one, and turns remote control off', async () => {
    let remote = false;
    bridge.handle({
      team_sharing: () => ({ ...ON, remote }),
      set_remote_pin: ({ pin }) => {
        if (pin && !/^\d{4,12}$/.test(pin)) return Promise.reject('A remote control PIN is 4 to 12 digits.');
        remote = !!pin;
        return null;
      },
    });
    await mount();
    await vi.waitFor(() => expect(text()).toContain('Remote control is off.'));
    expect(button('Turn off remote control').hidden).toBe(true);

    const pin = $('#team-pin');
    pin.value = '12';
    button('Set PIN').click();
    await vi.waitFor(() => expect(status()).toBe('A remote control PIN is 4 to 12 digits.'));
    expect(pin.value).toBe('12'); // kept, so the operator can mend it

    pin.value = ' 2468 ';
    button('Set PIN').click();
    await vi.waitFor(() => expect(status()).toBe('The PIN is set. Each device asks for it once.'));
    expect(called('set_remote_pin').at(-1)).toEqual({ pin: '2468' });
    expect(pin.value).toBe('');
    await vi.waitFor(() => expect(text()).toContain('Remote control is on.'));

    button('Turn off remote control').click();
    await vi.waitFor(() => expect(text()).toContain('Remote control is off.'));
    expect(called('set_remote_pin').at(-1)).toEqual({ pin: '' });
  });

  it('keeps the list current while sharing is on, asks nothing while it is off, and leaves nothing behind', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const leaks = watchLeaks();
    let sharing = ON;
    bridge.handle('team_sharing', () => sharing);
    await mount();
    await vi.waitFor(() => expect(section.el.querySelectorAll('.team-device')).toHaveLength(2));
    sharing = { ...ON, devices: [...ON.devices, { id: 'd3', name: 'Keys', view: 'remote', last_seen: NOW }] };
    vi.advanceTimersByTime(5000);
    await vi.waitFor(() => expect(section.el.querySelectorAll('.team-device')).toHaveLength(3));
    expect(text()).toContain('Keys · Remote');

    sharing = OFF;
    vi.advanceTimersByTime(5000);
    await vi.waitFor(() => expect($('#team-share').checked).toBe(false));
    const asked = called('team_sharing').length;
    vi.advanceTimersByTime(15000);
    expect(called('team_sharing')).toHaveLength(asked);

    section.dispose();
    section = null;
    leaks.assertNone();
  });
});
