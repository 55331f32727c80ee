// A screen as a browser source for streaming software (/source/<label>?key=…): the same
// stage as the screen's output window, drawing what the console sends that screen. The
// page hears it on an event stream of its own server, which answers nothing else but this
// screen's page and the media it shows now: it can call no command and see no other
// screen. Everything here lives as long as the page, so nothing is taken down.
import { createStage } from '../stage/index.js';

const label = decodeURIComponent(location.pathname.split('/')[2] ?? '');
const key = new URLSearchParams(location.search).get('key') ?? '';
const root = document.documentElement;

const stageEl = document.getElementById('stage');
const stage = createStage(stageEl, document.getElementById('content'), document.body);
new ResizeObserver(() => stage.refit()).observe(stageEl);

// How many states have been drawn: a test or a benchmark waits for the next one.
let drawn = 0;
// Until the first state arrives (and after the address stops working) nothing shows.
const blank = () => stage.render({ black: true, transparent: true });
blank();

const RETRY_MS = 2000;

function connect() {
  const events = new EventSource(`/source/${encodeURIComponent(label)}/events?key=${encodeURIComponent(key)}`);
  events.onopen = () => {
    root.dataset.connected = 'true';
  };
  events.onmessage = (e) => {
    let message;
    try {
      message = JSON.parse(e.data);
    } catch {
      return;
    }
    if (message?.event === 'output:state') {
      stage.render(message.payload ?? {}, { animate: true });
      root.dataset.drawn = String(++drawn);
    } else if (message?.event === 'output:video') {
      stage.control(message.payload);
    } else if (message?.event === 'shell:close') {
      // The key was replaced or the program is stopping. Once it runs again with this key
      // the page comes back by itself (a streaming program keeps the page open for hours);
      // a replaced key is refused, which ends the stream for good.
      events.close();
      root.dataset.connected = 'false';
      blank();
      setTimeout(connect, RETRY_MS);
    }
  };
  events.onerror = () => {
    // Refused (a wrong or replaced key): the browser gives up on the stream; a program that
    // went away is tried again by the browser itself.
    if (events.readyState === EventSource.CLOSED) {
      root.dataset.connected = 'false';
      blank();
    }
  };
}

connect();
