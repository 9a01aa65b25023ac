// Run in DOSBox, in Debian's headless Chromium: nothing of the engine is
// fetched before the button, and all of it from the page's own folder;
// the default show and a show of the maker's, run as QUARVEL /VESA on
// DOSBox in WebAssembly, give the native build's screen at the key wait,
// to the pixel, and its credits; without VESA the program says so, then
// gives the credits; the keys go to DOSBox while its canvas has the
// focus, Tab leaves, a tap is the key; a click on the credits goes back
// to the page's show, which stands still meanwhile; the file run is the
// one the stage shows, not one the maker could not finish; an engine that
// cannot load is said where the button was, and the page goes on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  MKQUARVEL, QUARVEL_EXE, launchBrowser, nativeRun, openPage, pngFile, removeScratchDirs, scratchDir, serve, sha256,
  waitForState,
} from './support.mjs';

const DOSBOX_TIMEOUT_MS = 120000;
let server, browser, native;

before(async () => {
  server = await serve();
  browser = await launchBrowser();
  native = nativeRun();
});

after(async () => {
  await browser?.close();
  await server?.close();
  removeScratchDirs();
});

// Every request the page makes, and the bytes of each as the network
// counted them.
async function watchRequests(page) {
  const requests = new Map();
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', { cacheDisabled: true });
  session.on('Network.requestWillBeSent', ({ requestId, request }) => requests.set(requestId, { url: request.url, bytes: 0 }));
  session.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    if (requests.has(requestId)) requests.get(requestId).bytes = encodedDataLength;
  });
  return requests;
}

const isEngine = (url) => /\/dosbox(\/|_)/.test(new URL(url).pathname);
const dosboxStats = (page) => page.evaluate(() => ({ ...window.quarvelPageStats.dosbox }));
const report = (page) => page.$eval('#dosbox-check', (div) => (div.hidden ? '' : div.textContent));

async function keyWait(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait' && document.body.dataset.screenSha256,
    { timeout: 60000 });
}

// DOSBox's canvas at five bits a level against the native build's screen
// words: the pixels that differ, counted here, not by the page.
async function pixelsOff(page, words) {
  const levels = Buffer.from(await page.$eval('#dosbox-screen', (canvas) => {
    const rgba = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    const out = new Uint8Array(640 * 480 * 3);
    for (let i = 0; i < 640 * 480; i++) for (let c = 0; c < 3; c++) out[3 * i + c] = rgba[4 * i + c] >> 3;
    let text = '';
    for (let i = 0; i < out.length; i += 0x8000) text += String.fromCharCode(...out.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  let off = 0;
  for (let i = 0; i < 640 * 480; i++) {
    const word = words[i];
    if (levels[3 * i] !== (word >> 10 & 31) || levels[3 * i + 1] !== (word >> 5 & 31) || levels[3 * i + 2] !== (word & 31)) off++;
  }
  return off;
}

// Presses Run in DOSBox and waits until its screen and credits are
// checked; returns DOSBox's figures.
async function runInDosbox(page, t) {
  await page.click('#dosbox');
  await page.waitForFunction(() => document.body.dataset.dosbox === 'key-wait' && window.quarvelPageStats.dosbox.creditsEqual !== null,
    { timeout: DOSBOX_TIMEOUT_MS, polling: 200 });
  const stats = await dosboxStats(page);
  t.diagnostic(`DOSBox's key wait ${(stats.keyWaitMs / 1000).toFixed(2)} s after the button (seen at rest ${(stats.restMs / 1000).toFixed(2)} s), its files ${stats.bytes} bytes`);
  return stats;
}

// Back to the page's show: the key that ends DOSBox's show (or a tap),
// then a click on the credits.
async function creditsAndBack(page, { tap = false } = {}) {
  if (tap) {
    await page.tap('#dosbox-screen');
  } else {
    await page.focus('#dosbox-screen');
    await page.keyboard.press('Space');
  }
  await page.waitForFunction(() => document.body.dataset.dosbox === 'credits', { timeout: 30000 });
  assert.match(await report(page), /Click DOSBox's screen to go back to our show\.$/);
  await page.click('#dosbox-screen');
  await page.waitForFunction(() => document.body.dataset.dosbox === undefined);
  assert.deepEqual(await page.evaluate(() => [getComputedStyle(document.querySelector('#dosbox-screen')).display,
    document.querySelector('#screen').style.visibility, document.querySelector('#dosbox').textContent]), ['none', '', 'Run in DOSBox']);
}

describe('Run in DOSBox', () => {
  test('the default show: nothing of DOSBox before the button, then the native screen at the key wait and the native credits', async (t) => {
    let requests;
    const { page, problems } = await openPage(browser, `${server.url}?turbo`, { before: async (p) => { requests = await watchRequests(p); } });
    await keyWait(page);
    assert.deepEqual([...requests.values()].filter(({ url }) => isEngine(url)), []);
    const stats = await runInDosbox(page, t);
    assert.equal(stats.exeSha256, sha256(readFileSync(QUARVEL_EXE)));
    assert.equal(stats.differing, 0);
    assert.equal(await pixelsOff(page, native.screen), 0);
    assert.equal(stats.creditsEqual, true);
    assert.equal(stats.credits, native.written);
    assert.match(await report(page), /^DOSBox shows the same 307,200 pixels at its key wait, [\d.]+ s after the button, and the same credits\.$/);
    assert.equal(await page.$eval('#dosbox-check canvas', (c) => c.hidden), true);
    const engine = [...requests.values()].filter(({ url }) => isEngine(url));
    t.diagnostic(`fetched for DOSBox: ${engine.length} files, ${engine.reduce((sum, { bytes }) => sum + bytes, 0)} bytes`);
    assert.ok([...requests.values()].every(({ url }) => url.startsWith(server.url)), 'a request went elsewhere');
    // The keys go to DOSBox while its canvas has the focus; Tab is the browser's.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dosbox-screen');
    assert.equal(await page.$eval('#focus-hint', (p) => (p.hidden ? '' : p.textContent)), 'Keys go to DOSBox · Tab leaves');
    await page.keyboard.press('Tab');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'dosbox-screen');
    assert.equal(await page.$eval('#focus-hint', (p) => p.hidden), true);
    await creditsAndBack(page);
    // The page's show is as it was, and goes on.
    assert.equal(await page.$eval('#focus-hint', (p) => p.textContent), 'Keys go to the PC · Tab leaves');
    assert.equal(await page.$eval('body', (b) => b.dataset.screenSha256), native.screenSha256);
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.equal(await page.$eval('#console', (pre) => pre.textContent), native.console);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a maker show: the file the maker could not finish is not run, the one it made gives the native screen and credits', async (t) => {
    const dir = scratchDir();
    const first = join(dir, 'first.png'), second = join(dir, 'second.png');
    writeFileSync(first, pngFile(320, 200, (x, y) => [(x * 5) % 256, (y * 3) % 256, 128]));
    writeFileSync(second, pngFile(200, 320, (x, y) => [255 - (y % 256), (x * y) % 256, (x * 2) % 256]));
    const drive = join(dir, 'drive');
    execFileSync('mkdir', [drive]);
    execFileSync(MKQUARVEL, ['-o', join(drive, 'QUARVEL.EXE'), '--exe', QUARVEL_EXE, first, second]);
    const made = nativeRun(['--drive', drive]);
    const { page, problems } = await openPage(browser, `${server.url}?turbo`,
      { viewport: { width: 800, height: 600, hasTouch: true } });
    await keyWait(page);
    // One picture: the maker waits for the other, and the stage still shows the built file.
    await (await page.$('#slot-0 input')).uploadFile(first);
    await page.waitForFunction(() => document.querySelector('#slot-0').classList.contains('filled'));
    await page.click('#dosbox');
    await page.waitForFunction(() => window.quarvelPageStats.dosbox?.exeSha256);
    assert.equal((await dosboxStats(page)).exeSha256, sha256(readFileSync(QUARVEL_EXE)));
    // Back at once, while DOSBox still loads.
    await page.click('#dosbox');
    await page.waitForFunction(() => document.body.dataset.dosbox === undefined);
    await (await page.$('#slot-1 input')).uploadFile(second);
    await page.waitForFunction(() => !document.querySelector('#download').disabled, { timeout: 30000 });
    await page.waitForFunction((hash) => document.body.dataset.state === 'key-wait' && document.body.dataset.screenSha256 === hash,
      { timeout: 60000 }, made.screenSha256);
    const stats = await runInDosbox(page, t);
    assert.equal(stats.exeSha256, sha256(readFileSync(join(drive, 'QUARVEL.EXE'))));
    assert.equal(stats.differing, 0);
    assert.equal(await pixelsOff(page, made.screen), 0);
    assert.equal(stats.credits, made.written);
    assert.equal(stats.creditsEqual, true);
    await creditsAndBack(page, { tap: true });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('without VESA, DOSBox\'s plain VGA: the program says that mode 110h is not there, then gives the native credits', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    await page.click('#dosbox-vga');
    await page.click('#dosbox');
    await page.waitForFunction(() => document.body.dataset.dosbox === 'credits', { timeout: DOSBOX_TIMEOUT_MS, polling: 200 });
    const stats = await dosboxStats(page);
    assert.equal(stats.credits, `VESA video Mode 110h not supported by this Adapter\r\n${native.written}`);
    assert.equal(stats.creditsEqual, true);
    assert.equal(await report(page), 'DOSBox says "VESA video Mode 110h not supported by this Adapter", then gives the same'
      + ' credits as ours. Click DOSBox\'s screen to go back to our show.');
    await page.click('#dosbox-screen');
    await page.waitForFunction(() => document.body.dataset.dosbox === undefined);
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'key-wait');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the page\'s show stands still while DOSBox runs, and goes on after', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=1`);
    await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 100 && document.body.dataset.state === 'running');
    await page.click('#dosbox');
    await waitForState(page, 'paused');
    assert.equal(await page.$eval('#dosbox', (b) => b.textContent), 'Back to our show');
    await page.click('#dosbox');
    await waitForState(page, 'running');
    await page.waitForFunction(() => document.body.dataset.dosbox === undefined);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an engine that cannot load is said where the button was, and the page goes on', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`, {
      before: async (p) => {
        await p.setRequestInterception(true);
        p.on('request', (request) => (request.url().endsWith('/dosbox/wdosbox.wasm') ? request.abort() : request.continue()));
      },
    });
    await keyWait(page);
    await page.click('#dosbox');
    await page.waitForFunction(() => document.body.dataset.dosbox === 'failed', { timeout: 30000 });
    assert.equal(await page.$('#dosbox'), null);
    assert.match(await page.$eval('#dosbox-failed', (s) => s.textContent), /^DOSBox could not be loaded \(.+\)\.$/);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#dosbox-screen')).display), 'none');
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.equal(await page.$eval('#console', (pre) => pre.textContent), native.console);
    // The refused request, and the browser's own note of it.
    assert.deepEqual(problems.filter((problem) => !problem.includes('wdosbox.wasm') && !problem.endsWith('net::ERR_FAILED')), []);
    await page.close();
  });
});
