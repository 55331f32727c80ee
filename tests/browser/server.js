// A tiny static file server for the browser tests: serves ui/ on 127.0.0.1 with the same
// content-security policy the shells send, so a page that breaks it fails here too.
import http from 'node:http';
import fs from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui');
const port = Number(process.env.PORT || process.argv[2] || 4517);

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webm': 'video/webm',
  '.mp4': 'video/mp4',
  '.txt': 'text/plain; charset=utf-8',
};

const CSP = [
  "default-src 'self'",
  "style-src 'self'",
  "font-src 'self'",
  "img-src 'self' data:",
  "media-src 'self'",
  "connect-src 'self'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// A short looping clip, made at start (kept in memory), for the stage's video tests:
// /__media/stall-once/<key>.webm answers the first request for a key with a part of the
// file and then holds the connection open without sending more (a player stuck in the
// middle of its file while it says it plays); later requests for the key get the file,
// with byte ranges. Nothing is written to disk.
const clip = (() => {
  const made = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=30:duration=4',
    '-c:v', 'libvpx', '-deadline', 'realtime', '-b:v', '400k', '-an', '-f', 'webm', 'pipe:1'], { maxBuffer: 64 << 20 });
  return made.status === 0 && made.stdout.length > 0 ? made.stdout : null;
})();
const stalledKeys = new Set();

function serveClip(req, res, key) {
  if (!clip) {
    res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' }).end('no clip: ffmpeg is missing');
    return;
  }
  const headers = { 'content-type': 'video/webm', 'accept-ranges': 'bytes', 'cache-control': 'no-store' };
  if (!stalledKeys.has(key)) {
    stalledKeys.add(key);
    res.writeHead(200, { ...headers, 'content-length': clip.length });
    res.write(clip.subarray(0, Math.floor(clip.length * 0.4)));
    return;
  }
  const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
  if (!range) {
    res.writeHead(200, { ...headers, 'content-length': clip.length }).end(clip);
    return;
  }
  const first = Number(range[1]);
  const last = Math.min(range[2] ? Number(range[2]) : clip.length - 1, clip.length - 1);
  if (first > last) {
    res.writeHead(416, { ...headers, 'content-range': `bytes */${clip.length}` }).end();
    return;
  }
  res.writeHead(206, { ...headers, 'content-length': last - first + 1, 'content-range': `bytes ${first}-${last}/${clip.length}` });
  res.end(clip.subarray(first, last + 1));
}

const server = http.createServer((req, res) => {
  const stall = /^\/__media\/stall-once\/([\w-]+)\.webm$/.exec(new URL(req.url, 'http://localhost').pathname);
  if (stall) {
    serveClip(req, res, stall[1]);
    return;
  }
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (rel === '/favicon.ico') {
    res.writeHead(204).end();
    return;
  }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.resolve(root, `.${rel}`);
  // Only files below ui/.
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  fs.readFile(file, (err, data) => {
    if (err) {
      res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' }).end('not found');
      return;
    }
    res.writeHead(200, {
      'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'content-security-policy': CSP,
      'cache-control': 'no-store',
    });
    res.end(data);
  });
});

server.listen(port, '127.0.0.1', () => {
  console.log(`ui server on http://127.0.0.1:${port}/`);
});
