// What a visitor meets beyond the layout, measured in Debian's headless
// Chromium (run by hand after scripts/web --build-only and npm ci in
// tests/web; QUARVEL_PAGE_DIR names another build of the page to compare):
//   node bench/web/visitor_figures.mjs
// a failed load, Play while loading, the introduction once playing, the
// chapter labels on a small phone, the GIF button across Start again, a
// hidden page, ?t=, og:image, and the maker: the words differing from
// mkquarvel's file for partly transparent, huge and unreadable pictures,
// and a slot after a damaged file.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  MKQUARVEL, QUARVEL_EXE, blobFromPage, flatJpeg, launchBrowser, openPage, pngFile, removeScratchDirs, scratchDir, serve, waitForDownload,
} from '../../tests/web/support.mjs';

const server = await serve();
const browser = await launchBrowser();
const dir = scratchDir();
const keyWait = (page) => page.waitForFunction(() => document.body.dataset.state === 'key-wait', { timeout: 60000 });
const text = (page, selector) => page.$eval(selector, (e) => (e.hidden ? '(hidden)' : e.textContent)).catch(() => '(none)');

{
  const failing = await serve();
  failing.refuse('quarvel.wasm');
  const { page } = await openPage(browser, failing.url, { viewport: { width: 1366, height: 768 } });
  await page.waitForFunction(() => document.body.dataset.state !== 'loading' || !document.querySelector('#message').hidden, { timeout: 20000 });
  const seen = await page.evaluate(() => {
    const said = [...document.querySelectorAll('#door-message, #message')].find((e) => !e.hidden);
    const box = said?.getBoundingClientRect();
    return { state: document.body.dataset.state, bar: document.querySelector('#loaded').value,
      play: getComputedStyle(document.querySelector('#play')).display !== 'none',
      said: said?.textContent, at: box && `y ${Math.round(box.top)}-${Math.round(box.bottom)} of ${innerHeight}` };
  });
  console.log(`quarvel.wasm refused: ${JSON.stringify(seen)}`);
  await page.close();
  await failing.close();
}

{
  const release = server.hold('quarvel.wasm');
  const { page } = await openPage(browser, server.url);
  await page.$eval('#play', (b) => b.click());
  const heard = [await text(page, '#play'), await text(page, '#status')];
  release();
  await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 0);
  const intro = await page.$eval('header p, #intro', (p) => p.innerText);
  console.log(`Play while loading: the button says '${heard[0]}', the status '${heard[1]}'; playing, the introduction ${/Press Play/.test(intro) ? 'still asks for Play' : 'no longer asks for Play'}`);
  await page.close();
}

{
  const { page } = await openPage(browser, `${server.url}?turbo`, { viewport: { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
  await keyWait(page);
  const labels = await page.$$eval('#chapters > span', (spans) => spans.map((s) => `${s.innerText}${s.scrollWidth > s.clientWidth ? '(cut)' : ''}`));
  console.log(`chapter labels at 360 px: ${labels.join(' | ')}`);
  await page.close();
}

{
  const { page } = await openPage(browser, `${server.url}?turbo`);
  await keyWait(page);
  await page.$eval('#gif', (b) => b.click());
  await page.select('#speed', '1');
  await page.$eval('#again', (b) => b.click());
  await page.waitForFunction(() => window.quarvelPageStats.gifMs !== null, { timeout: 120000 });
  const after = await page.evaluate(() => [document.body.dataset.state, document.querySelector('#gif').disabled ? 'disabled' : 'enabled', document.querySelector('#status').textContent]);
  console.log(`GIF made while Start again's run plays: state ${after[0]}, the button ${after[1]}, the status '${after[2]}'`);
  await page.close();
}

{
  const { page } = await openPage(browser, `${server.url}?speed=1`);
  const poll = { polling: 50, timeout: 30000 };
  await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 300, poll);
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => window.quarvelPageStats.emulatedMs);
  await other.evaluate(() => new Promise((done) => setTimeout(done, 2000)));
  const later = await page.evaluate(() => [window.quarvelPageStats.emulatedMs, document.body.dataset.state]);
  console.log(`hidden for 2 s at speed 1: the show went from ${hidden.toFixed(0)} to ${later[0].toFixed(0)} ms (${later[1]})`);
  await other.close();
  await page.close();
}

{
  const { page } = await openPage(browser, `${server.url}?speed=1&t=4`);
  await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 0);
  const first = await page.evaluate(() => window.quarvelPageStats.emulatedMs);
  const og = await page.$eval('meta[property="og:image"]', (m) => m.content);
  console.log(`?t=4: the first moment shown is ${first.toFixed(0)} ms; og:image is '${og}'`);
  await page.close();
}

// The maker: words that differ from mkquarvel's file.
const words = (a, b) => {
  let n = 0;
  for (let i = a.length - 2 * 640 * 480 * 2; i < a.length; i += 2) if (a.readUInt16LE(i) !== b.readUInt16LE(i)) n++;
  return n;
};
async function differing(files, timeout = 60000) {
  const expected = join(dir, 'expected.exe');
  execFileSync(MKQUARVEL, ['-o', expected, '--exe', QUARVEL_EXE, ...files]);
  const { page, downloads } = await openPage(browser, `${server.url}?turbo`);
  await keyWait(page);
  await (await page.$('#slot-0 input')).uploadFile(...files);
  try {
    await page.waitForFunction(() => !document.querySelector('#download').disabled || !document.querySelector('#message').hidden, { timeout });
  } catch {
    return 'no file made';
  }
  const said = await text(page, '#message');
  if (said !== '(hidden)') return `refused: ${said}`;
  await page.click('#download');
  const made = await waitForDownload(downloads, 'QUARVEL.EXE');
  await page.close();
  return `${words(made, readFileSync(expected))} of 614,400 words differ`;
}

const translucent = join(dir, 'translucent.png');
writeFileSync(translucent, pngFile(640, 480, (x, y) => [(x * 3) % 256, (y * 5) % 256, (x * y) % 253, (x + 2 * y) % 256]));
console.log(`two partly transparent 640 x 480 PNGs: ${await differing([translucent, translucent])}`);
{
  const maker = await openPage(browser, `${server.url}?turbo`);
  const bytes = await blobFromPage(maker.page, () => {
    const canvas = new OffscreenCanvas(12000, 9000);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, 12000, 9000);
    gradient.addColorStop(0, '#f20');
    gradient.addColorStop(1, '#14c');
    context.fillStyle = gradient;
    context.fillRect(0, 0, 12000, 9000);
    return canvas.convertToBlob({ type: 'image/jpeg', quality: 0.8 });
  });
  await maker.page.close();
  const large = join(dir, 'large.jpg');
  writeFileSync(large, bytes);
  console.log(`two 12000 x 9000 JPEGs: ${await differing([large, large])}`);
  const tall = join(dir, 'tall.png');
  writeFileSync(tall, pngFile(20000, 100, (x) => [x % 256, 90, 40]));
  console.log(`a 20000 x 100 PNG and a partly transparent one: ${await differing([tall, translucent])}`);
}

{
  const heic = join(dir, 'IMG_0001.HEIC'), damaged = join(dir, 'damaged.jpg'), good = join(dir, 'good.png');
  writeFileSync(heic, Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypheic\0\0\0\0mif1heic', 'latin1'), Buffer.alloc(300, 7)]));
  writeFileSync(good, pngFile(320, 240, (x, y) => [x % 256, y % 256, 60]));
  const { page } = await openPage(browser, `${server.url}?turbo`);
  await keyWait(page);
  // A JPEG cut short: the browser reads its size, and decodes what there is.
  const jpeg = await flatJpeg(page, 800, 600, '#4a8');
  writeFileSync(damaged, jpeg.subarray(0, Math.floor(jpeg.length / 2)));
  await (await page.$('#slot-0 input')).uploadFile(heic);
  await page.waitForFunction(() => !document.querySelector('#message').hidden, { timeout: 20000 });
  console.log(`an iPhone HEIC: '${await text(page, '#message')}'`);
  await (await page.$('#slot-0 input')).uploadFile(good, good);
  await page.waitForFunction(() => !document.querySelector('#download').disabled, { timeout: 20000 });
  await page.evaluate(() => { document.querySelector('#message').hidden = true; });
  await (await page.$('#slot-1 input')).uploadFile(damaged);
  await page.waitForFunction(() => !document.querySelector('#message').hidden, { timeout: 20000 });
  const slot = await page.evaluate(() => {
    const c = document.querySelector('#slot-1 canvas');
    const centre = [...c.getContext('2d').getImageData(320, 240, 1, 1).data.slice(0, 3)];
    return `${document.querySelector('#slot-1 .slot-file').textContent}; its preview's centre ${centre.join(',')}`;
  });
  console.log(`a JPEG cut short in a filled slot: '${await text(page, '#message')}'; the slot says '${slot}'`);
  await page.close();
}

await browser.close();
await server.close();
removeScratchDirs();
