// The web page's figures in headless Chromium, run by hand after
// scripts/web --build-only (and npm ci in tests/web):
//   node bench/web/page_bench.mjs [RUNS]
// the bytes transferred (as served, and gzip-compressed as a server that
// compresses would send them), when the first picture starts drawing after
// navigation, the frames a second at speed 1, ?turbo's show up to the key
// wait, and the import of two 4000 x 3000 photographs. Each time figure is
// the median of RUNS page loads (default 5).
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PAGE_DIR, launchBrowser, openPage, scratchDir, serve, waitForState } from '../../tests/web/support.mjs';

const runs = Number(process.argv[2] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const server = await serve();
const browser = await launchBrowser();

async function load(query) {
  const opened = await openPage(browser, server.url + query);
  return opened;
}

// Transferred: every response of a load up to the key wait.
{
  const page = await browser.newPage();
  const files = new Map();
  page.on('response', async (response) => {
    const name = new URL(response.url()).pathname.replace(/^\//, '') || 'index.html';
    files.set(name, readFileSync(join(PAGE_DIR, name)));
  });
  await page.goto(`${server.url}?turbo`);
  await page.waitForFunction(() => document.body.dataset.screenSha256, { timeout: 120000 });
  let plain = 0, compressed = 0;
  for (const [name, bytes] of [...files].sort()) {
    const gz = gzipSync(bytes, { level: 9 }).length;
    plain += bytes.length;
    compressed += gz;
    console.log(`  ${name.padEnd(24)} ${String(bytes.length).padStart(9)} bytes, gzip ${String(gz).padStart(9)}`);
  }
  console.log(`transferred up to the key wait: ${files.size} files, ${plain} bytes as served, ${compressed} gzip-compressed`);
  // The picture maker's worker comes only when a picture is chosen.
  const all = readdirSync(PAGE_DIR, { recursive: true }).filter((name) => statSync(join(PAGE_DIR, name)).isFile());
  const bytes = all.map((name) => readFileSync(join(PAGE_DIR, name)));
  const sum = (list) => list.reduce((a, b) => a + b, 0);
  console.log(`all the page's files: ${all.length}, ${sum(bytes.map((b) => b.length))} bytes, ${sum(bytes.map((b) => gzipSync(b, { level: 9 }).length))} gzip-compressed`);
  await page.close();
}

// First picture, and frames a second at speed 1 over two seconds of the show.
{
  const first = [], fps = [];
  for (let i = 0; i < runs; i++) {
    const { page } = await load('');
    await page.waitForFunction(() => window.quarvelPageStats?.firstPictureMs !== null, { timeout: 60000 });
    first.push(await page.evaluate(() => window.quarvelPageStats.firstPictureMs));
    const before = await page.evaluate(() => [performance.now(), window.quarvelPageStats.framesPresented]);
    await new Promise((done) => setTimeout(done, 2000));
    const later = await page.evaluate(() => [performance.now(), window.quarvelPageStats.framesPresented]);
    fps.push((later[1] - before[1]) / ((later[0] - before[0]) / 1000));
    await page.close();
  }
  console.log(`first picture starts drawing: ${median(first).toFixed(0)} ms after navigation (median of ${runs}; all: ${first.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`speed 1: ${median(fps).toFixed(1)} frames a second (median of ${runs}; all: ${fps.map((v) => v.toFixed(1)).join(', ')})`);
}

// ?turbo: from the run's start to the key wait.
{
  const times = [];
  for (let i = 0; i < runs; i++) {
    const { page } = await load('?turbo');
    await waitForState(page, 'key-wait', 120000);
    times.push(await page.evaluate(() => window.quarvelPageStats.keyWaitMs));
    await page.close();
  }
  console.log(`?turbo to the key wait: ${median(times).toFixed(0)} ms (median of ${runs}; all: ${times.map((v) => v.toFixed(0)).join(', ')})`);
}

// Two 4000 x 3000 photographs (JPEG, made by the browser from a noisy
// gradient), from choosing them to the new QUARVEL.EXE.
{
  const dir = scratchDir();
  const { page } = await load('?turbo');
  const photos = [];
  for (let k = 0; k < 2; k++) {
    const base64 = await page.evaluate(async (seed) => {
      const canvas = new OffscreenCanvas(4000, 3000);
      const context = canvas.getContext('2d');
      const image = context.createImageData(4000, 3000);
      let s = seed * 7919 + 1;
      for (let i = 0; i < image.data.length; i += 4) {
        s = (s * 1103515245 + 12345) & 0x7fffffff;
        const x = (i / 4) % 4000, y = Math.floor(i / 16000);
        image.data[i] = (x / 16 + (s & 31)) & 255;
        image.data[i + 1] = (y / 12 + ((s >> 5) & 31)) & 255;
        image.data[i + 2] = ((x + y) / 28 + seed * 90) & 255;
        image.data[i + 3] = 255;
      }
      context.putImageData(image, 0, 0);
      const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, k);
    const file = join(dir, `photo-${k}.jpg`);
    writeFileSync(file, Buffer.from(base64, 'base64'));
    photos.push(file);
  }
  const times = [];
  for (let i = 0; i < runs; i++) {
    await page.evaluate(() => { window.quarvelPageStats.importMs = null; });
    await (await page.$('#slot-0 input')).uploadFile(...photos);
    await page.waitForFunction(() => window.quarvelPageStats.importMs !== null, { timeout: 60000 });
    times.push(await page.evaluate(() => window.quarvelPageStats.importMs));
  }
  console.log(`two 4000 x 3000 photographs to QUARVEL.EXE: ${median(times).toFixed(0)} ms (median of ${runs}; all: ${times.map((v) => v.toFixed(0)).join(', ')})`);
  await page.close();
}

await browser.close();
await server.close();
