// The recorder's GIF as a browser plays it: Chromium's own decoder, through
// ImageDecoder, gives every frame at least 20 ms and the whole the show's
// time and the hold asked for, and its last frame is the screenshot the
// same run wrote.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { QUARVEL, launchBrowser, removeScratchDirs, scratchDir, serve } from './support.mjs';

let browser, dir, server;

before(async () => {
  browser = await launchBrowser();
  dir = scratchDir();
  writeFileSync(join(dir, 'index.html'), '<!doctype html><title>recording</title>');
  server = await serve(dir);
});

after(async () => {
  await browser?.close();
  await server?.close();
  removeScratchDirs();
});

test('the GIF plays in the show\'s own time in Chromium and ends on the screenshot', async () => {
  // The finished screen held for a while of its own, so that the hold is
  // seen apart from the show.
  const holdSeconds = 2;
  const run = spawnSync(QUARVEL, ['--display', 'none', '--record', join(dir, 'show.gif'), '--record-hold',
    String(holdSeconds), '--screenshot', join(dir, 'shot.png')], { encoding: 'latin1' });
  assert.equal(run.status, 0, run.stderr);
  const said = run.stderr;
  const ticks = Number(/recorded (\d+) frames/.exec(said)?.[1]);
  assert.ok(ticks > 0, said);
  const page = await browser.newPage();
  await page.goto(server.url);
  const played = await page.evaluate(async () => {
    const pixels = async (source) => {
      const canvas = new OffscreenCanvas(640, 480);
      const context = canvas.getContext('2d');
      context.drawImage(source, 0, 0);
      return context.getImageData(0, 0, 640, 480).data;
    };
    const decoder = new ImageDecoder({ data: await (await fetch('show.gif')).arrayBuffer(), type: 'image/gif' });
    await decoder.tracks.ready;
    await decoder.completed;
    const frames = decoder.tracks.selectedTrack.frameCount;
    let total = 0, shortest = Infinity, last = null;
    for (let i = 0; i < frames; i++) {
      const { image } = await decoder.decode({ frameIndex: i });
      total += image.duration;
      shortest = Math.min(shortest, image.duration);
      if (i === frames - 1) last = await pixels(image);
      image.close();
    }
    const shot = await pixels(await createImageBitmap(await (await fetch('shot.png')).blob()));
    let differing = 0;
    for (let i = 0; i < shot.length; i += 4)
      if (shot[i] !== last[i] || shot[i + 1] !== last[i + 1] || shot[i + 2] !== last[i + 2]) differing++;
    return { frames, total, shortest, differing };
  });
  await page.close();
  assert.ok(played.frames > 1, JSON.stringify(played));
  console.log(`Chromium plays ${played.frames} frames in ${played.total / 1e6} s`);
  assert.ok(played.shortest >= 20000, `a frame of ${played.shortest} µs, which players stretch to 100 ms`);
  // 1/60 s frames, gathered into hundredths: the recording's time to the
  // hundredth, and the hold after it.
  assert.equal(played.total, Math.floor((10 * ticks + 3) / 6) * 10000 + holdSeconds * 1e6);
  assert.equal(played.differing, 0);
});
