// Small real media files made with ffmpeg for a test, in a folder of its own: what churches
// actually bring (H.264/AAC MP4, WebM, MP3, M4A, WAV, PNG, JPEG) and a file named .mp4 that
// is no video. Nothing of this is kept in the repository.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const LAVFI_VIDEO = ['-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=15:duration=3'];
const LAVFI_AUDIO = ['-f', 'lavfi', '-i', 'sine=frequency=440:duration=3'];

const RECIPES = {
  'Sunrise clip.mp4': [...LAVFI_VIDEO, ...LAVFI_AUDIO, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', '-movflags', '+faststart'],
  'Waves.webm': [...LAVFI_VIDEO, ...LAVFI_AUDIO, '-c:v', 'libvpx', '-b:v', '300k', '-deadline', 'realtime', '-cpu-used', '8', '-c:a', 'libopus', '-shortest'],
  'Hymn tune.mp3': [...LAVFI_AUDIO, '-c:a', 'libmp3lame'],
  'Organ.m4a': [...LAVFI_AUDIO, '-c:a', 'aac'],
  'Bell.wav': [...LAVFI_AUDIO],
  'Cross.png': ['-f', 'lavfi', '-i', 'testsrc=size=640x360', '-frames:v', '1'],
  'Hills.jpg': ['-f', 'lavfi', '-i', 'smptebars=size=800x450', '-frames:v', '1'],
};

// Starts like an MP4 (so the program takes it as a video) but holds nothing a decoder can read.
function notAVideo(file) {
  const head = Buffer.from([0, 0, 0, 0x18, ...Buffer.from('ftypisom'), 0, 0, 2, 0, ...Buffer.from('isomiso2')]);
  fs.writeFileSync(file, Buffer.concat([head, Buffer.alloc(4096, 'this is not a video ')]));
}

/** Makes the files (all by default) in a new temporary folder; returns { dir, path(name), remove() }. */
export function makeMediaFiles(names = [...Object.keys(RECIPES), 'Broken.mp4']) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-media-'));
  for (const name of names) {
    if (name === 'Broken.mp4') notAVideo(path.join(dir, name));
    else execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...RECIPES[name], path.join(dir, name)]);
  }
  return {
    dir,
    path: (name) => path.join(dir, name),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}
