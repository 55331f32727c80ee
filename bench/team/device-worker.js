// A share of the benchmark's team devices, in a worker thread of its own so that reading
// 200 streams does not wait behind the browser driver (or each other) on one thread. Each
// device is one event stream (GET /team/events) on Node's http, read as a phone's page
// would be; a device notes when a team:state with a new slide arrives, on the wall clock
// (performance.timeOrigin + performance.now()), at the moment its bytes are handed over.
//
// workerData: { port, tokens }. Messages in: { type: 'reset' } forgets what has arrived;
// { type: 'wait', n } is answered with { type: 'all', n } once every device here has had
// slide n since the last reset; { type: 'report' } with { type: 'report', arrivals: [[n, t],
// …] per device, frames, bytes }. Out on start: { type: 'clock', offset }, then
// { type: 'open' } once every stream has answered 200, or { type: 'failed', error }.
import http from 'node:http';
import { parentPort, workerData } from 'node:worker_threads';

const { port, tokens } = workerData;
// The slide a state holds: the first step mark after its "slide" key (whatever order the
// keys come in, the slide's own text is the first after it).
const SLIDE = '"slide":{';
const MARK = /Light step (\d+) /;
const HEAD = 'data: {"event":"team:state"';
const now = () => performance.timeOrigin + performance.now();

function clockOffset() {
  const offsets = [];
  for (let i = 0; i < 21; i += 1) offsets.push(now() - Date.now());
  return offsets.sort((x, y) => x - y)[10];
}

const devices = tokens.map(() => ({ buffer: '', arrivals: new Map() }));
const waits = new Map(); // slide → true while someone waits for it
let frames = 0;
let bytes = 0;

function check(n) {
  if (!waits.has(n)) return;
  if (devices.every((d) => d.arrivals.has(n))) {
    waits.delete(n);
    parentPort.postMessage({ type: 'all', n });
  }
}

function received(device, chunk, at) {
  bytes += chunk.length;
  device.buffer += chunk;
  for (;;) {
    const end = device.buffer.indexOf('\n\n');
    if (end < 0) return;
    const frame = device.buffer.slice(0, end);
    device.buffer = device.buffer.slice(end + 2);
    if (!frame.startsWith(HEAD)) continue; // a ping
    frames += 1;
    const from = frame.indexOf(SLIDE);
    const m = from < 0 ? null : MARK.exec(frame.slice(from, from + 4096));
    if (!m) continue;
    const n = Number(m[1]);
    if (!device.arrivals.has(n)) {
      device.arrivals.set(n, at);
      check(n);
    }
  }
}

function open(i) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: `/team/events?token=${tokens[i]}&view=chords`, agent: false }, (res) => {
      if (res.statusCode !== 200) {
        reject(new Error(`device ${i}: its event stream was answered ${res.statusCode}`));
        res.resume();
        return;
      }
      res.setEncoding('utf8');
      res.on('data', (chunk) => received(devices[i], chunk, now()));
      res.on('end', () => parentPort.postMessage({ type: 'failed', error: `device ${i}: its event stream ended` }));
      resolve();
    });
    req.on('error', reject);
  });
}

parentPort.on('message', (m) => {
  if (m.type === 'reset') for (const d of devices) d.arrivals.clear();
  else if (m.type === 'wait') {
    waits.set(m.n, true);
    check(m.n);
  } else if (m.type === 'report')
    parentPort.postMessage({ type: 'report', arrivals: devices.map((d) => [...d.arrivals]), frames, bytes });
});

parentPort.postMessage({ type: 'clock', offset: clockOffset() });
try {
  // One at a time: a crowd of phones has as many addresses, this one has one, and the
  // server lets one address open only so many connections at once.
  for (let i = 0; i < tokens.length; i += 1) await open(i);
  parentPort.postMessage({ type: 'open' });
} catch (error) {
  parentPort.postMessage({ type: 'failed', error: String(error) });
}
