// The picture maker's memory in Debian's headless Chromium (run by hand
// after scripts/web --build-only and npm ci in tests/web):
//   node bench/web/maker_memory.mjs [PAIRS]
// Pairs of 8000 x 6000 JPEG photographs (made beforehand by another
// browser's encoder, so that their making leaves nothing in this one) are
// chosen one pair after another (default six): the resident memory summed
// over the renderer processes (where the page's workers run too) is
// sampled every few milliseconds meanwhile. Printed: before the first
// pair, the peak while each pair is made, and what is left once it is.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { blobFromPage, launchBrowser, openPage, removeScratchDirs, scratchDir, serve } from '../../tests/web/support.mjs';

const pairs = Number(process.argv[2] ?? 6);
const dir = scratchDir();

// Four photographs, two pairs taken in turn.
{
  const maker = await launchBrowser();
  const page = await maker.newPage();
  for (let k = 0; k < 4; k++) {
    const bytes = await blobFromPage(page, (k) => {
      const canvas = new OffscreenCanvas(8000, 6000);
      const context = canvas.getContext('2d');
      const gradient = context.createLinearGradient(0, 0, 8000, 6000);
      gradient.addColorStop(0, `hsl(${k * 90}, 80%, 50%)`);
      gradient.addColorStop(1, '#123');
      context.fillStyle = gradient;
      context.fillRect(0, 0, 8000, 6000);
      for (let i = 0; i < 400; i++) {
        context.fillStyle = `hsl(${(i * 37 + k * 11) % 360}, 70%, ${30 + (i % 40)}%)`;
        context.fillRect((i * 7919) % 8000, (i * 104729) % 6000, 300, 200);
      }
      return canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    }, k);
    writeFileSync(join(dir, `photo-${k}.jpg`), bytes);
  }
  await maker.close();
}

const server = await serve();
const browser = await launchBrowser();

// The renderers: the browser's descendants started as one.
function renderers() {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,args=']).toString().trim().split('\n')
    .map((line) => line.trim().split(/\s+/)).map(([pid, parent, ...args]) => ({ pid, parent, args: args.join(' ') }));
  const family = new Set([String(browser.process().pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows) if (family.has(row.parent) && !family.has(row.pid)) { family.add(row.pid); grew = true; }
  }
  return rows.filter((row) => family.has(row.pid) && row.args.includes('--type=renderer')).map((row) => row.pid);
}

function residentMb(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // A renderer that has ended holds nothing.
    }
  }
  return kb / 1024;
}

const { page } = await openPage(browser, `${server.url}?turbo`);
await page.waitForFunction(() => document.body.dataset.state === 'key-wait', { timeout: 60000 });
const settle = async () => {
  const session = await page.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  await session.detach();
  await page.evaluate(() => new Promise((done) => setTimeout(done, 1000)));
};
await settle();
const before = residentMb(renderers());
console.log(`renderers before: ${before.toFixed(0)} MB`);
const after = [];
for (let pair = 0; pair < pairs; pair++) {
  const files = [0, 1].map((k) => join(dir, `photo-${(pair % 2) * 2 + k}.jpg`));
  await page.evaluate(() => { window.quarvelPageStats.importMs = null; });
  let peak = 0, sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, residentMb(renderers()));
      await new Promise((done) => setTimeout(done, 5));
    }
  })();
  await (await page.$('#slot-0 input')).uploadFile(...files);
  await page.waitForFunction(() => window.quarvelPageStats.importMs !== null, { timeout: 120000, polling: 100 });
  sampling = false;
  await sampler;
  const ms = await page.evaluate(() => window.quarvelPageStats.importMs);
  await settle();
  after.push(residentMb(renderers()));
  console.log(`pair ${pair + 1}: peak ${peak.toFixed(0)} MB while made (${ms.toFixed(0)} ms), ${after.at(-1).toFixed(0)} MB after`);
}
console.log(`after ${pairs} pairs: ${(after.at(-1) - after[0]).toFixed(0)} MB more than after the first`);
await browser.close();
await server.close();
removeScratchDirs();
