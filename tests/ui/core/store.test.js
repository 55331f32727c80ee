import { describe, it, expect, vi } from 'vitest';
import { createStore } from '../../../ui/js/core/store.js';

describe('createStore', () => {
  it('replaces the state object on change and never mutates the old one', () => {
    const initial = { tab: 'events', black: false };
    const store = createStore(initial);
    const before = store.get();
    store.set({ tab: 'bible' });
    expect(store.get()).not.toBe(before);
    expect(before).toEqual({ tab: 'events', black: false });
    expect(initial).toEqual({ tab: 'events', black: false });
    expect(store.get()).toEqual({ tab: 'bible', black: false });
  });

  it.each([
    ['an empty patch', {}],
    ['the current tab again', { tab: 'events' }],
    ['the same object again', 'same-object'],
  ])('calls no subscriber for %s', (_, patch) => {
    const obj = { a: 1 };
    const store = createStore({ tab: 'events', obj });
    const fn = vi.fn();
    store.subscribe(fn);
    const before = store.get();
    store.set(patch === 'same-object' ? { obj } : patch);
    expect(fn).not.toHaveBeenCalled();
    expect(store.get()).toBe(before);
  });

  it('reports only the keys whose values changed by identity', () => {
    const store = createStore({ tab: 'events', black: false, display: { bg: '#000000' } });
    const fn = vi.fn();
    store.subscribe(fn);
    store.set({ tab: 'bible', black: false });
    expect(fn).toHaveBeenCalledTimes(1);
    expect(fn.mock.calls[0][0]).toBe(store.get());
    expect(fn.mock.calls[0][1]).toEqual(['tab']);
    // An equal but new object is a change.
    store.set({ display: { bg: '#000000' } });
    expect(fn.mock.calls[1][1]).toEqual(['display']);
  });

  it('new keys in a patch count as changes', () => {
    const store = createStore({});
    const fn = vi.fn();
    store.subscribe(fn);
    store.set({ live: null });
    // undefined → null is a change of identity.
    expect(fn.mock.calls[0][1]).toEqual(['live']);
  });

  it('the function returned by subscribe removes only its own subscriber', () => {
    const store = createStore({ n: 0 });
    const a = vi.fn();
    const b = vi.fn();
    const offA = store.subscribe(a);
    store.subscribe(b);
    // The same function subscribed twice: each subscription is removed on its own.
    const offB2 = store.subscribe(b);
    offA();
    offB2();
    store.set({ n: 1 });
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledTimes(1);
  });

  it('a subscriber that unsubscribes during a notification does not stop the others', () => {
    const store = createStore({ n: 0 });
    const seen = [];
    const off = store.subscribe(() => {
      seen.push('first');
      off();
    });
    store.subscribe((s) => seen.push(`second ${s.n}`));
    store.set({ n: 1 });
    store.set({ n: 2 });
    expect(seen).toEqual(['first', 'second 1', 'second 2']);
  });
});
