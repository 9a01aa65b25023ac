// The page's figures, measured in Debian's headless Chromium (run by hand:
// node tests/web/figures.mjs [names...]): when the show reaches its key
// wait at 1x on screens of 60, 120 and 144 Hz and at 0.5x, the canvas's size
// on a phone and a laptop, the first picture at 2 Mbit/s, the renderer's
// memory after three pairs of 8000 x 6000 photographs, the time to make
// the page's GIF, what a first visit fetches, the page's weight, and Run in
// DOSBox's time to its key wait and the bytes it fetches.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PAGE_DIR, launchBrowser, openPage, refreshAt, removeScratchDirs, serve } from './support.mjs';

const asked = process.argv.slice(2);
const wanted = (name) => asked.length === 0 || asked.includes(name);
const server = await serve();
const browser = await launchBrowser();

async function keyWaitSeconds(query, rate) {
  const page = await browser.newPage();
  if (rate) await page.evaluateOnNewDocument(refreshAt(rate));
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.quarvelPageStats?.keyWaitMs != null, { timeout: 120000, polling: 200 });
  const { keyWaitMs, pace } = await page.evaluate(() => window.quarvelPageStats);
  await page.close();
  return `${(keyWaitMs / 1000).toFixed(2)}${pace?.lostMs ? ` (${(pace.lostMs / 1000).toFixed(2)} s lost by a busy host)` : ''}`;
}

if (wanted('pace')) {
  const cases = [['1x, 60 Hz', '?speed=1', 60], ['1x, 120 Hz', '?speed=1', 120], ['1x, 144 Hz', '?speed=1', 144],
    ['0.5x, 60 Hz', '?speed=0.5', 60], ['turbo', '?turbo', 0]];
  const results = await Promise.all(cases.map(([, query, rate]) => keyWaitSeconds(query, rate)));
  cases.forEach(([name], i) => console.log(`key wait at ${name}: ${results[i]} s`));
}

if (wanted('canvas')) {
  for (const [name, viewport] of [['phone 390 x 844 at 3x', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
    ['laptop 1536 x 730 at 1.25x', { width: 1536, height: 730, deviceScaleFactor: 1.25 }]]) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(`${server.url}?turbo`);
    await page.waitForFunction(() => ['key-wait', 'ready'].includes(document.body.dataset.state), { timeout: 60000 });
    const box = await page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return [r.width, r.height]; });
    console.log(`canvas on the ${name}: ${box[0].toFixed(0)} x ${box[1].toFixed(0)} CSS px`);
    await page.close();
  }
}

if (wanted('slow')) {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', { cacheDisabled: true });
  await session.send('Network.emulateNetworkConditions',
    { offline: false, latency: 40, downloadThroughput: 2e6 / 8, uploadThroughput: 2e6 / 8 });
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  const shot = '/dev/null';
  await new Promise((done) => setTimeout(done, 3000));
  const meanwhile = await page.evaluate(() => ({ state: document.body.dataset.state,
    heading: document.querySelector('h1')?.textContent ?? null,
    progress: document.querySelector('progress')?.value ?? null }));
  await page.screenshot({ path: process.env.QUARVEL_FIGURES_SHOT ?? shot });
  await page.waitForFunction(() => window.quarvelPageStats?.firstPictureMs != null, { timeout: 120000, polling: 100 });
  const ms = await page.evaluate(() => window.quarvelPageStats.firstPictureMs);
  console.log(`first picture at 2 Mbit/s: ${(ms / 1000).toFixed(2)} s after navigation; at 3 s the visitor sees ${JSON.stringify(meanwhile)}`);
  await page.close();
}

// The resident memory of the browser's renderer processes (where the
// page's workers run too), in MB: every descendant of the browser that is one.
function rendererMb() {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=,args=']).toString().trim().split('\n')
    .map((line) => line.trim().split(/\s+/)).map(([pid, parent, rss, ...args]) => ({ pid, parent, rss: Number(rss), args: args.join(' ') }));
  const family = new Set([String(browser.process().pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows) if (family.has(row.parent) && !family.has(row.pid)) { family.add(row.pid); grew = true; }
  }
  const kb = rows.filter((row) => family.has(row.pid) && row.args.includes('--type=renderer')).reduce((sum, row) => sum + row.rss, 0);
  return Math.round(kb / 1024);
}

if (wanted('memory')) {
  const { page } = await openPage(browser, `${server.url}?turbo`);
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait', { timeout: 60000 });
  const before = rendererMb();
  const made = [];
  for (let pair = 0; pair < 3; pair++) {
    // Two noisy 8000 x 6000 JPEGs, made by the browser's own encoder.
    await page.evaluate(async (pair) => {
      const files = [];
      for (let k = 0; k < 2; k++) {
        const canvas = new OffscreenCanvas(8000, 6000);
        const context = canvas.getContext('2d');
        const gradient = context.createLinearGradient(0, 0, 8000, 6000);
        gradient.addColorStop(0, `hsl(${pair * 90 + k * 40}, 80%, 50%)`);
        gradient.addColorStop(1, '#123');
        context.fillStyle = gradient;
        context.fillRect(0, 0, 8000, 6000);
        for (let i = 0; i < 400; i++) {
          context.fillStyle = `hsl(${(i * 37) % 360}, 70%, ${30 + (i % 40)}%)`;
          context.fillRect((i * 7919) % 8000, (i * 104729) % 6000, 300, 200);
        }
        files.push(new File([await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })], `photo-${pair}-${k}.jpg`, { type: 'image/jpeg' }));
      }
      const input = document.querySelector('#slot-0 input');
      const transfer = new DataTransfer();
      files.forEach((file) => transfer.items.add(file));
      window.quarvelPageStats.importMs = null;
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, pair);
    await page.waitForFunction(() => window.quarvelPageStats.importMs != null, { timeout: 120000, polling: 200 });
    made.push(await page.evaluate(() => Math.round(window.quarvelPageStats.importMs)));
  }
  // The photographs this script made in the page are its own garbage, not the page's.
  const session = await page.createCDPSession();
  await session.send('HeapProfiler.enable');
  await session.send('HeapProfiler.collectGarbage');
  await page.evaluate(() => new Promise((done) => setTimeout(done, 2000)));
  console.log(`renderer memory: ${before} MB before, ${rendererMb()} MB after three pairs of 8000 x 6000 JPEGs (imports took ${made.join(', ')} ms)`);
  await page.close();
}

if (wanted('gif')) {
  const { page } = await openPage(browser, `${server.url}?turbo`);
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait', { timeout: 60000 });
  if (await page.$('#gif')) {
    await page.click('#gif');
    await page.waitForFunction(() => window.quarvelPageStats.gifMs != null, { timeout: 300000, polling: 200 });
    console.log(`the page's GIF made in ${(await page.evaluate(() => window.quarvelPageStats.gifMs) / 1000).toFixed(2)} s`);
  } else {
    console.log('the page makes no GIF');
  }
  await page.close();
}

// What a first visit fetches, up to the show's key wait, counted by the
// browser's own network events: the page's weight as a visitor pays it.
if (wanted('first-visit')) {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', { cacheDisabled: true });
  const sizes = new Map();
  session.on('Network.responseReceived', ({ requestId, response }) => sizes.set(requestId, { url: response.url, bytes: 0 }));
  session.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    if (sizes.has(requestId)) sizes.get(requestId).bytes = encodedDataLength;
  });
  await page.goto(`${server.url}?turbo`);
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait', { timeout: 60000 });
  const fetched = [...sizes.values()];
  const total = fetched.reduce((sum, { bytes }) => sum + bytes, 0);
  console.log(`first visit: ${fetched.length} files, ${(total / 1e6).toFixed(3)} MB fetched up to the key wait`);
  await page.close();
}

// Run in DOSBox: from the button to DOSBox's key wait (its last frame
// before the screen rests) and what it fetched.
if (wanted('dosbox')) {
  const page = await browser.newPage();
  await page.goto(`${server.url}?turbo`);
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait', { timeout: 60000 });
  await page.click('#dosbox');
  await page.waitForFunction(() => window.quarvelPageStats.dosbox?.creditsEqual != null, { timeout: 180000, polling: 200 });
  const { keyWaitMs, restMs, bytes, differing, creditsEqual } = await page.evaluate(() => window.quarvelPageStats.dosbox);
  console.log(`Run in DOSBox: its key wait ${(keyWaitMs / 1000).toFixed(2)} s after the button (at rest ${(restMs / 1000).toFixed(2)} s),`
    + ` ${(bytes / 1e6).toFixed(3)} MB of engine fetched; ${differing} pixels off, credits ${creditsEqual ? 'equal' : 'other'}`);
  await page.close();
}

if (wanted('weight')) {
  let plain = 0, packed = 0;
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else {
        const bytes = readFileSync(path);
        plain += bytes.length;
        packed += gzipSync(bytes, { level: 9 }).length;
      }
    }
  };
  walk(PAGE_DIR);
  console.log(`page weight: ${(plain / 1e6).toFixed(2)} MB, ${(packed / 1e6).toFixed(2)} MB gzipped`);
}

await browser.close();
await server.close();
removeScratchDirs();
