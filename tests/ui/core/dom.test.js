import { describe, expect, it, vi } from 'vitest';
import { createDisposables, h, listen } from '../../../ui/js/core/dom.js';

describe('h', () => {
  it('inserts strings as text, never as markup', () => {
    const el = h('p', { class: ['a', null, 'b'], 'aria-label': 'x', hidden: false }, '<b>bold</b>', 3, null, [h('i', {}, 'y')]);
    expect(el.className).toBe('a b');
    expect(el.getAttribute('aria-label')).toBe('x');
    expect(el.hasAttribute('hidden')).toBe(false);
    expect(el.querySelector('b')).toBeNull();
    expect(el.textContent).toBe('<b>bold</b>3y');
  });

  it('sets properties, data and style', () => {
    const input = h('input', { value: 'v', disabled: true, dataset: { id: 7 }, style: { width: '10px', '--k': 2 } });
    expect(input.value).toBe('v');
    expect(input.disabled).toBe(true);
    expect(input.dataset.id).toBe('7');
    expect(input.style.width).toBe('10px');
    expect(input.style.getPropertyValue('--k')).toBe('2');
  });
});

describe('createDisposables', () => {
  it('undoes everything once, newest first, and undoes late additions at once', () => {
    const bag = createDisposables();
    const order = [];
    bag.add(() => order.push(1));
    bag.add({ dispose: () => order.push(2) });
    const button = h('button');
    const fn = vi.fn();
    bag.add(listen(button, 'click', fn));
    bag.dispose();
    bag.dispose();
    button.click();
    expect(fn).not.toHaveBeenCalled();
    expect(order).toEqual([2, 1]);
    bag.add(() => order.push(3));
    expect(order).toEqual([2, 1, 3]);
  });
});
