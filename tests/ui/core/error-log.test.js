import { describe, it, expect, vi, beforeEach } from 'vitest';

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { invoke } = await import('../../../ui/js/core/api.js');
const { initErrorLog, report } = await import('../../../ui/js/core/error-log.js');

describe('error-log', () => {
  beforeEach(() => {
    invoke.mockClear();
    invoke.mockImplementation(() => Promise.resolve(null));
  });

  it.each([
    ['an error event with its place', { message: 'boom', filename: 'app://localhost/js/main.js?v=1', lineno: 12 }, 'boom', 'main.js:12'],
    ['an error event without a place', { message: 'x' }, 'x', ':0'],
  ])('reports %s', (_name, init, message, source) => {
    const target = new EventTarget();
    const stop = initErrorLog(target);
    const e = new Event('error');
    Object.assign(e, init);
    target.dispatchEvent(e);
    expect(invoke).toHaveBeenCalledWith('log_frontend_error', { message, source });
    stop();
    target.dispatchEvent(e);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('reports a rejection by its stack, or the reason itself', () => {
    const target = new EventTarget();
    const stop = initErrorLog(target);
    for (const reason of [Object.assign(new Error('no'), { stack: 'Error: no\n at f' }), 'plain reason']) {
      const e = new Event('unhandledrejection');
      e.reason = reason;
      target.dispatchEvent(e);
    }
    expect(invoke.mock.calls.map((c) => c[1])).toEqual([
      { message: 'Error: no\n at f', source: 'unhandled promise' },
      { message: 'plain reason', source: 'unhandled promise' },
    ]);
    stop();
  });

  it('cuts long messages and swallows a rejected report', async () => {
    invoke.mockImplementation(() => Promise.reject(new Error('bridge down')));
    expect(() => report('m'.repeat(5000), null)).not.toThrow();
    expect(invoke.mock.calls[0][1].message).toHaveLength(4000);
    await new Promise((r) => setTimeout(r, 0));
  });

  it('swallows a bridge that throws at once', () => {
    invoke.mockImplementation(() => {
      throw new Error('bridge gone');
    });
    report({ toString: () => 'obj' });
    expect(invoke).toHaveBeenCalledWith('log_frontend_error', { message: 'obj', source: null });
  });
});
