// The leak helper must see every kind of leftover it claims to, and nothing that was
// cleaned up; otherwise the component leak tests would pass for the wrong reason.
import { describe, expect, it } from 'vitest';
import { watchLeaks, expectNoLeaks } from '../leaks.js';
import { frame, interval, listen, timeout } from '../../../ui/js/core/dom.js';

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('watchLeaks', () => {
  it.each([
    ['a document listener', () => listen(document, 'keydown', () => {}), 'document keydown'],
    ['a window listener', () => listen(window, 'resize', () => {}), 'window resize'],
    ['an element listener', () => listen(document.createElement('div'), 'click', () => {}), '<div> click'],
    ['a capture listener', () => listen(document, 'mousedown', () => {}, true), 'document mousedown'],
    ['a timeout', () => timeout(() => {}, 60_000), 'timeout'],
    ['an interval', () => interval(() => {}, 60_000), 'interval'],
    ['an animation frame', () => frame(() => {}), 'animation frame'],
    [
      'an observer',
      () => {
        const o = new ResizeObserver(() => {});
        o.observe(document.body);
        return () => o.disconnect();
      },
      'ResizeObserver on <body>',
    ],
  ])('reports %s left live, and nothing once it is undone', (_, add, what) => {
    const watch = watchLeaks();
    const undo = add();
    expect(watch.leaks().join('\n')).toContain(what);
    undo();
    expect(watch.leaks()).toEqual([]);
    watch.assertNone();
  });

  it('matches removal by type, function and capture, as the DOM does', () => {
    const watch = watchLeaks();
    const fn = () => {};
    document.addEventListener('keyup', fn, true);
    document.removeEventListener('keyup', fn); // not the capture registration
    expect(watch.leaks()).toHaveLength(1);
    document.removeEventListener('keyup', fn, { capture: true });
    watch.assertNone();
  });

  it('does not count a timeout that has already fired, nor what existed before the watch', async () => {
    const before = listen(document, 'keydown', () => {});
    const watch = watchLeaks();
    timeout(() => {}, 0);
    await nextTask();
    watch.assertNone();
    before();
  });

  it('counts growth of a named registry, and names the leftovers in its error', () => {
    const registry = new Set();
    const watch = watchLeaks({ counters: { 'shortcut handlers': () => registry.size } });
    registry.add(1);
    listen(document.body, 'focus', () => {});
    expect(() => watch.assertNone()).toThrow(/<body> focus[\s\S]*1 more shortcut handlers/);
  });

  it('expectNoLeaks fails a scenario that leaves a listener', async () => {
    let off;
    await expect(expectNoLeaks(() => { off = listen(window, 'blur', () => {}); })).rejects.toThrow(/window blur/);
    off();
    await expectNoLeaks(() => listen(window, 'blur', () => {})());
  });
});

describe('watchLeaks and abort signals', () => {
  it('a listener removed through its abort signal is not a leak', () => {
    const watch = watchLeaks();
    const stop = new AbortController();
    document.addEventListener('keydown', () => {}, { signal: stop.signal });
    expect(watch.leaks()).toHaveLength(1);
    stop.abort();
    watch.assertNone();
  });
});
