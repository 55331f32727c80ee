import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCanvasEditor } from '../../../ui/js/themes/canvas-editor.js';
import { watchLeaks } from '../leaks.js';

// A 1000 × 500 pixel overlay: 10 pixels are 1 % across and 2 % down.
function setup(items = [{ id: 'a', label: 'A', x: 10, y: 10, w: 20, h: 20 }]) {
  const box = document.createElement('div');
  document.body.append(box);
  const calls = { change: [], commit: 0, select: [], other: [] };
  const editor = createCanvasEditor({
    box,
    getItems: () => items,
    onChange: (id, rect) => {
      calls.change.push([id, rect]);
      Object.assign(items.find((it) => it.id === id), rect);
    },
    onCommit: () => (calls.commit += 1),
    onSelect: (id) => calls.select.push(id),
    onDelete: (id) => calls.other.push(['delete', id]),
    onDuplicate: (id) => calls.other.push(['duplicate', id]),
    onUndo: () => calls.other.push(['undo']),
    onRedo: () => calls.other.push(['redo']),
  });
  Object.defineProperty(editor.el, 'clientWidth', { value: 1000 });
  Object.defineProperty(editor.el, 'clientHeight', { value: 500 });
  return { box, editor, calls, items };
}

const pointer = (target, type, x, y, extra = {}) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, pointerId: 1, clientX: x, clientY: y, ...extra }));
const key = (target, type, k, extra = {}) => target.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, key: k, ...extra }));

afterEach(() => {
  document.body.replaceChildren();
});

describe('canvas editor', () => {
  it('a click selects without changing or committing; a drag changes and commits once', () => {
    const { editor, calls, items } = setup();
    const box = editor.el.querySelector('.canvas-item[data-id="a"]');
    pointer(box, 'pointerdown', 100, 100);
    pointer(editor.el, 'pointermove', 101, 101); // under the 3 px a drag needs
    pointer(editor.el, 'pointerup', 101, 101);
    expect(calls.select).toEqual(['a']);
    expect(calls.change).toEqual([]);
    expect(calls.commit).toBe(0);
    expect(box.classList.contains('selected')).toBe(true);
    expect(box.querySelectorAll('.canvas-handle')).toHaveLength(8);

    pointer(box, 'pointerdown', 100, 100);
    pointer(editor.el, 'pointermove', 150, 100, { altKey: true });
    pointer(editor.el, 'pointermove', 1000, 100, { altKey: true }); // against the right edge
    pointer(editor.el, 'pointerup', 1000, 100);
    expect(items[0]).toMatchObject({ x: 80, y: 10 });
    expect(calls.commit).toBe(1);
    editor.dispose();
  });

  it('resizes from the west handle no narrower than 1.5 %', () => {
    const { editor, items } = setup();
    editor.select('a');
    const handle = editor.el.querySelector('.canvas-item[data-id="a"] .canvas-handle.w');
    pointer(handle, 'pointerdown', 100, 150);
    pointer(editor.el, 'pointermove', 900, 150, { altKey: true });
    pointer(editor.el, 'pointerup', 900, 150);
    expect(items[0]).toMatchObject({ x: 28.5, w: 1.5, y: 10, h: 20 });
    editor.dispose();
  });

  it('a run of arrow presses is one commit; Escape is only taken with a selection', () => {
    const { editor, calls, items } = setup();
    editor.select('a', false);
    for (let i = 0; i < 8; i += 1) key(editor.el, 'keydown', 'ArrowRight', { repeat: i > 0 });
    key(editor.el, 'keyup', 'ArrowRight');
    expect(items[0].x).toBe(12);
    expect(calls.change).toHaveLength(8);
    expect(calls.commit).toBe(1);

    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    key(editor.el, 'keydown', 'Escape');
    expect(editor.selected).toBeNull();
    expect(outside).not.toHaveBeenCalled();
    key(editor.el, 'keydown', 'Escape'); // nothing selected: the console's Escape runs
    expect(outside).toHaveBeenCalledTimes(1);
    document.removeEventListener('keydown', outside);
    editor.dispose();
  });

  it.each([
    [{ key: 'z', ctrlKey: true }, ['undo']],
    [{ key: 'Z', ctrlKey: true, shiftKey: true }, ['redo']],
    [{ key: 'y', metaKey: true }, ['redo']],
    [{ key: 'd', ctrlKey: true }, ['duplicate', 'a']],
    [{ key: 'Delete' }, ['delete', 'a']],
  ])('keys %j', (event, expected) => {
    const { editor, calls } = setup();
    editor.select('a', false);
    key(editor.el, 'keydown', event.key, event);
    expect(calls.other).toEqual([expected]);
    editor.dispose();
  });

  it('drops boxes of vanished items and their selection; leaves nothing behind', () => {
    const leaks = watchLeaks();
    const { editor, items } = setup([
      { id: 'a', label: 'A', x: 0, y: 0, w: 10, h: 10 },
      { id: 'b', label: 'B', x: 50, y: 50, w: 10, h: 10 },
    ]);
    editor.select('b', false);
    items.pop();
    editor.refresh();
    expect([...editor.el.querySelectorAll('.canvas-item')].map((el) => el.dataset.id)).toEqual(['a']);
    expect(editor.selected).toBeNull();
    const box = editor.el.querySelector('.canvas-item');
    pointer(box, 'pointerdown', 10, 10); // a drag left running at dispose is ended too
    editor.dispose();
    leaks.assertNone();
  });
});
