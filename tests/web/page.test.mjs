// The web page in Debian's headless Chromium, compared with the native
// build: the show's final screen, the credits, keys, the pace, pausing and
// seeking, the GIF, the picture maker's QUARVEL.EXE, bad picture files,
// the controls, the page's accessibility; and nothing logged as an error
// along the way.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  MKQUARVEL, PAGE_DIR, QUARVEL, QUARVEL_EXE, blackPng, launchBrowser, nativeRun, openPage, pngFile, quarvelExeSize,
  refreshAt, removeScratchDirs, scratchDir, serve, sha256, waitForDownload, waitForState,
} from './support.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let server, browser, native, nativeBreak;

before(async () => {
  server = await serve();
  browser = await launchBrowser();
  native = nativeRun();
  nativeBreak = nativeRun(['--keys', '\\x03']);
});

after(async () => {
  await browser?.close();
  await server?.close();
  removeScratchDirs();
});

const screenHash = (page) => page.$eval('body', (body) => body.dataset.screenSha256);
const consoleText = (page) => page.$eval('#console', (pre) => pre.textContent);
const message = (page) => page.$eval('#message', (p) => (p.hidden ? '' : p.textContent));

async function keyWait(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait' && document.body.dataset.screenSha256,
    { timeout: 60000 });
}

const stats = (page) => page.evaluate(() => ({ ...window.quarvelPageStats }));
// The SHA-256 of what the canvas shows now.
const canvasHash = (page) => page.$eval('#screen', async (c) => {
  const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', pixels));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
});
// Resolves after the page has had count animation frames.
const frames = (page, count) => page.evaluate((count) => new Promise((done) => {
  const next = (left) => (left === 0 ? done() : requestAnimationFrame(() => next(left - 1)));
  next(count);
}), count);

// From now on the page keeps each state the run reports, with the bus
// clock the report gave, the clock read at that moment, and the SHA-256
// of the canvas then.
const watchReports = (page) => page.evaluate(() => {
  window.quarvelReports = [];
  const canvas = document.querySelector('#screen');
  new MutationObserver(() => {
    const { state, emulatedMs } = window.quarvelPageStats.reported;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const report = { state, ms: emulatedMs, clockMs: window.quarvelPageClockMs(), screen: null };
    window.quarvelReports.push(report);
    crypto.subtle.digest('SHA-256', pixels).then((digest) => {
      report.screen = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
    });
  }).observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
});
// The reports so far.
async function reports(page) {
  await page.waitForFunction(() => window.quarvelReports.every((report) => report.screen !== null));
  return page.evaluate(() => window.quarvelReports);
}
// The bus clock and the canvas's SHA-256 now.
const clockAndScreen = async (page) => ({ ms: await page.evaluate(() => window.quarvelPageClockMs()), screen: await canvasHash(page) });

describe('the show', () => {
  test('reaches the key wait with the native build\'s final screen, and a key gives the native credits', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    assert.equal(await screenHash(page), native.screenSha256);
    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.equal(await consoleText(page), native.console);
    assert.deepEqual(problems, []);
    await page.close();
  });

  // Keys typed ahead, as --keys gives them, and keys from the keyboard
  // and the touch screen at the key wait, as DOS delivers them.
  const KEY_CASES = [
    { name: '?keys= types ahead: the show goes by its key wait', query: '?turbo&keys=%20', credits: true },
    { name: '?keys= escapes: \\x03 is Ctrl-C, DOS\'s break ends the program', query: '?turbo&keys=%5Cx03', credits: false },
    { name: 'Ctrl+C at the key wait is DOS\'s break', query: '?turbo', press: ['Control', 'c'], credits: false },
    { name: 'Alt+X at the key wait is a key (zero, then its scan code)', query: '?turbo', press: ['Alt', 'x'], credits: true },
    { name: 'F1 at the key wait is a key', query: '?turbo', press: ['F1'], credits: true },
    { name: 'a tap on the screen is a key', query: '?turbo', tap: true, credits: true },
  ];
  for (const c of KEY_CASES)
    test(c.name, async () => {
      const { page, problems } = await openPage(browser, server.url + c.query);
      if (c.press || c.tap) {
        await keyWait(page);
        if (c.tap) {
          await page.tap('#screen');
        } else {
          for (const key of c.press) await page.keyboard.down(key);
          for (const key of c.press.reverse()) await page.keyboard.up(key);
        }
      }
      await waitForState(page, 'ended');
      assert.equal(await screenHash(page), native.screenSha256);
      assert.equal(await consoleText(page), c.credits ? native.console : nativeBreak.console);
      assert.deepEqual(problems, []);
      await page.close();
    });

  test('Start again runs the show afresh, even twice at once, and a bad ?speed= is said and ignored', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=fast`);
    assert.match(await message(page), /The speed in the address must be a number from 0\.01 to 1000, not 'fast'/);
    await page.select('#speed', 'turbo');
    await keyWait(page);
    // The new run clears the screen's hash and sets it again when it waits
    // for a key. A fast run may do both between two looks at the page, so
    // the page itself counts the changes.
    await page.evaluate(() => {
      window.hashChanges = 0;
      new MutationObserver((records) => { window.hashChanges += records.length; })
        .observe(document.body, { attributes: true, attributeFilter: ['data-screen-sha256'] });
    });
    // Twice at once: the first new run gives way to the second, and only
    // that one begins and shows: the hash is cleared once and set once.
    const begun = (await stats(page)).runsBegun;
    await page.$eval('#again', (button) => { button.click(); button.click(); });
    await page.waitForFunction(() => window.hashChanges >= 2);
    await keyWait(page);
    assert.equal((await stats(page)).runsBegun, begun + 1);
    assert.equal(await page.evaluate(() => window.hashChanges), 2);
    assert.equal(await screenHash(page), native.screenSha256);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the controls', () => {
  // The stage's box in CSS pixels, and the room the window gives it.
  const stageBox = (page) => page.evaluate(() => {
    const box = document.querySelector('#screen').getBoundingClientRect();
    const below = ['#focus-hint', '#timeline-box', '#controls'].reduce((sum, s) => sum + document.querySelector(s).offsetHeight, 0);
    return { width: box.width, height: box.height, room: [document.documentElement.clientWidth, innerHeight - below] };
  });

  const VIEWPORTS = [
    { name: 'desktop 800 x 600', viewport: { width: 800, height: 600 } },
    { name: 'large 2000 x 1600', viewport: { width: 2000, height: 1600 } },
    { name: 'laptop 1536 x 730 at 1.25', viewport: { width: 1536, height: 730, deviceScaleFactor: 1.25 } },
    { name: 'phone 390 x 844 at 3', viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, minWidth: 370 },
  ];
  test('the stage is as large as the window allows at 4:3; sharp pixels take a whole factor', async () => {
    for (const { name, viewport, minWidth } of VIEWPORTS) {
      const { page, problems } = await openPage(browser, `${server.url}?turbo`, { viewport });
      await keyWait(page);
      const { width, height, room } = await stageBox(page);
      assert.ok(Math.abs(width - Math.min(room[0], room[1] * 4 / 3)) < 1, `${name}: ${width} x ${height} in ${room}`);
      assert.ok(Math.abs(width * 3 / 4 - height) < 1, `${name}: ${width} x ${height} is not 4:3`);
      if (minWidth) assert.ok(width >= minWidth, `${name}: ${width} CSS px wide`);
      // Sharp pixels: a whole number of device pixels for each of the frame's.
      await page.click('#sharp');
      const sharp = await stageBox(page);
      const factor = sharp.width * (viewport.deviceScaleFactor ?? 1) / 640;
      // Where not even one device pixel each fits, the stage stays as it was.
      if (width * (viewport.deviceScaleFactor ?? 1) < 640) assert.equal(sharp.width, width, name);
      else assert.ok(Math.abs(factor - Math.round(factor)) < 1e-3 && sharp.width <= width, `${name}: ${factor}`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('Fullscreen fills the screen\'s height at 4:3, and back is as before', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    const before = await stageBox(page);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'player');
    await page.waitForFunction(() => Math.abs(document.querySelector('#screen').getBoundingClientRect().height
      - Math.min(innerHeight, innerWidth * 3 / 4)) < 1);
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction((width) => !document.fullscreenElement
      && Math.abs(document.querySelector('#screen').getBoundingClientRect().width - width) < 1, {}, before.width);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('Screenshot downloads the screen as a 640 x 480 PNG', async () => {
    const { page, problems, downloads } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    await page.click('#screenshot');
    const png = await waitForDownload(downloads, 'quarvel.png');
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 480]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// Lossless pictures whose decoded pixels leave no room for doubt, in
// shapes that make each fit do something.
const pictures = scratchDir();
writeFileSync(join(pictures, 'wide.png'), pngFile(1000, 300, (x, y) => [x % 256, (y * 3) % 256, (x * y) % 251]));
writeFileSync(join(pictures, 'tall.png'), pngFile(333, 777, (x, y) => [(x * 7) % 256, y % 256, 255 - ((x + y) % 256)]));

describe('the picture maker', () => {
  const dir = pictures;
  const wide = join(dir, 'wide.png'), tall = join(dir, 'tall.png');

  async function make(page, files, fit, dither) {
    await page.select('#fit', fit);
    await page.select('#dither', dither);
    const input = await page.$('#slot-0 input');
    await input.uploadFile(...files);
  }

  for (const [fit, dither] of [['cover', 'fs'], ['contain', 'ordered'], ['stretch', 'none']])
    test(`QUARVEL.EXE is mkquarvel's for the same pixels (--fit ${fit} --dither ${dither}), and the show runs with it`, async () => {
      const expected = join(dir, `expected-${fit}-${dither}.exe`);
      execFileSync(MKQUARVEL, ['-o', expected, '--exe', QUARVEL_EXE, '--fit', fit, '--dither', dither, wide, tall]);
      const { page, problems, downloads } = await openPage(browser, `${server.url}?turbo`);
      await keyWait(page);
      await make(page, [wide, tall], fit, dither);
      await page.waitForFunction(() => !document.querySelector('#download').disabled);
      await page.click('#download');
      const made = await waitForDownload(downloads, 'QUARVEL.EXE');
      assert.equal(made.length, quarvelExeSize());
      assert.equal(sha256(made), sha256(readFileSync(expected)));
      // The show with the new pictures is the native show on that file.
      const driveDir = scratchDir();
      writeFileSync(join(driveDir, 'QUARVEL.EXE'), made);
      await keyWait(page);
      assert.equal(await screenHash(page), nativeRun(['--drive', driveDir]).screenSha256);
      assert.deepEqual(problems, []);
      await page.close();
    });

  test('a photograph is turned as its EXIF orientation says', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    // A wide grey JPEG from the browser's own encoder, marked "rotate 90 degrees clockwise".
    const jpeg = Buffer.from(await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(400, 200);
      const context = canvas.getContext('2d');
      context.fillStyle = '#c8c8c8';
      context.fillRect(0, 0, 400, 200);
      const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg' })).arrayBuffer());
      return btoa(String.fromCharCode(...bytes));
    }), 'base64');
    const exif = Buffer.from([0xFF, 0xE1, 0x00, 0x22, ...Buffer.from('Exif\0\0', 'latin1'),
      0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01,
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00]);
    const turned = join(dir, 'turned.jpg');
    writeFileSync(turned, Buffer.concat([jpeg.subarray(0, 2), exif, jpeg.subarray(2)]));
    await make(page, [turned, wide], 'contain', 'none');
    await page.waitForFunction(() => !document.querySelector('#download').disabled);
    const pixel = (x, y) => page.$eval('#slot-0 canvas', (c, x, y) => [...c.getContext('2d').getImageData(x, y, 1, 1).data], x, y);
    // Upright it is tall: contained, black beside it, grey above and below the middle.
    assert.deepEqual(await pixel(20, 240), [0, 0, 0, 255]);
    assert.notDeepEqual(await pixel(320, 20), [0, 0, 0, 255]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a file it cannot use is named with what is wrong; nothing is downloaded, and the page goes on', async () => {
    const notPicture = join(dir, 'notes.txt'), damaged = join(dir, 'damaged.png'), huge = join(dir, 'huge.png');
    const empty = join(dir, 'empty.jpg');
    writeFileSync(notPicture, 'Letters, pictures and ideas are welcome\n');
    writeFileSync(damaged, Buffer.concat([pngFile(64, 64, () => [1, 2, 3]).subarray(0, 40), Buffer.alloc(200, 0x55)]));
    writeFileSync(huge, blackPng(8193, 8193));
    writeFileSync(empty, '');
    const { page, problems, downloads } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    const CASES = [
      [notPicture, /^notes\.txt: this is not a picture this browser can read/],
      [damaged, /^damaged\.png: the picture is damaged or cut short/],
      [huge, /^huge\.png: the picture is 8193 x 8193 pixels; at most 8192 x 8192/],
      [empty, /^empty\.jpg: the file is empty/],
    ];
    for (const [file, expected] of CASES) {
      await page.evaluate(() => { document.querySelector('#message').hidden = true; });
      await (await page.$('#slot-1 input')).uploadFile(file);
      await page.waitForFunction(() => !document.querySelector('#message').hidden, { timeout: 20000 });
      assert.match(await message(page), expected);
      assert.equal(await page.$eval('#download', (b) => b.disabled), true);
    }
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'key-wait');
    // Still usable: good pictures make a file.
    await make(page, [wide, tall], 'cover', 'fs');
    await page.waitForFunction(() => !document.querySelector('#download').disabled);
    assert.deepEqual(readdirSync(downloads), []);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the pace', () => {
  // The key wait comes when the bus clock says, at speed F F seconds of it
  // a second, whatever the screen's refresh rate.
  const PACES = [{ rate: 120, speed: 1 }, { rate: 144, speed: 1 }, { rate: 60, speed: 0.5 }];
  test('the key wait comes on the bus clock\'s time at 1x on 120 and 144 Hz screens and at 0.5x', async () => {
    const pages = await Promise.all(PACES.map(({ rate, speed }) => openPage(browser, `${server.url}?speed=${speed}`,
      { before: (page) => page.evaluateOnNewDocument(refreshAt(rate)) })));
    for (const [i, { page, problems }] of pages.entries()) {
      const { rate, speed } = PACES[i];
      await page.waitForFunction(() => window.quarvelPageStats.keyWaitMs !== null, { timeout: 90000, polling: 250 });
      const { pace } = await stats(page);
      const expected = pace.emulatedMs / speed;
      // A host too busy to keep the pace (a loaded CI machine) loses wall
      // time, which the pacer gives up on and counts; the rest is the bus
      // clock's. A pacer that ran ahead of the clock (counting the screen's
      // frames, say) is caught either way: it loses nothing.
      assert.ok(Math.abs(pace.wallMs - pace.lostMs - expected) <= 0.03 * expected,
        `${rate} Hz at ${speed}x: the key wait ${pace.wallMs} ms after the first tick (${pace.lostMs} ms of them lost), not ${expected}`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('Pause holds the screen and the bus clock; Step is one tick; a seek lands on the paused screen; Resume ends as the native show', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=4`);
    await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 1500, { timeout: 30000 });
    await watchReports(page);
    await page.click('#pause');
    await waitForState(page, 'paused');
    assert.equal(await page.$eval('#pause', (b) => b.textContent), 'Resume');
    // The bus clock and the canvas the moment the run said "paused", now,
    // and 20 frames later: all one.
    const [held] = await reports(page);
    assert.equal(held.state, 'paused');
    assert.equal(held.ms, held.clockMs, 'the clock the report gave is the clock then');
    assert.deepEqual(await clockAndScreen(page), { ms: held.ms, screen: held.screen });
    await frames(page, 20);
    assert.deepEqual(await clockAndScreen(page), { ms: held.ms, screen: held.screen });
    // Step: one tick of 1/60 s, the picture built a little further, held
    // again at once.
    await page.click('#step');
    await page.waitForFunction(() => window.quarvelReports.length >= 3);
    const [, stepping, heldAgain] = await reports(page);
    assert.deepEqual([stepping.state, stepping.ms, heldAgain.state], ['stepping', held.ms, 'paused']);
    const tick = (ms) => Math.floor(ms * 60 / 1000);
    assert.equal(tick(heldAgain.ms), tick(held.ms) + 1, `a step from ${held.ms} ms to ${heldAgain.ms} ms`);
    assert.notEqual(heldAgain.screen, held.screen);
    await frames(page, 20);
    assert.deepEqual(await clockAndScreen(page), { ms: heldAgain.ms, screen: heldAgain.screen });
    assert.equal((await reports(page)).length, 3);
    // A seek to the tick the pause held: a fresh run, paused there, the same screen.
    const begun = (await stats(page)).runsBegun;
    await page.$eval('#timeline', (input, ms) => {
      input.value = String(Math.round(ms * 60 / 1000));
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, held.ms);
    await page.waitForFunction((begun, ms) => window.quarvelPageStats.runsBegun > begun && document.body.dataset.state === 'paused'
      && Math.abs(window.quarvelPageStats.emulatedMs - ms) < 1e-6, { timeout: 30000 }, begun, held.ms);
    assert.equal(await canvasHash(page), held.screen);
    await page.click('#pause');
    await keyWait(page);
    assert.equal(await screenHash(page), native.screenSha256);
    // A seek to the end of the timeline: the key wait, then the credits at
    // the text screen's own 720 x 400.
    const again = (await stats(page)).runsBegun;
    await page.$eval('#timeline', (input) => {
      input.value = input.max;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.waitForFunction((again) => window.quarvelPageStats.runsBegun > again, {}, again);
    await keyWait(page);
    assert.equal(await screenHash(page), native.screenSha256);
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [720, 400]);
    assert.equal(await consoleText(page), native.console);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('with reduced motion the page waits in ready until Play; P pauses the show and goes on, in the states the window and the terminal report', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=4`,
      { before: (page) => page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]) });
    await waitForState(page, 'ready');
    assert.equal((await stats(page)).runsBegun, 0);
    await page.click('#play');
    await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 200);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('p');
    await waitForState(page, 'paused');
    await page.keyboard.press('p');
    await keyWait(page);
    assert.equal(await screenHash(page), native.screenSha256);
    // The states the window and the terminal report for the same keys.
    await page.keyboard.press('Enter');
    await waitForState(page, 'ended');
    assert.deepEqual((await stats(page)).states, ['running', 'paused', 'running', 'key-wait', 'ended']);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('keys and taps', () => {
  // Whether the page kept a key from the browser: a listener on the window
  // hears it after the page's own.
  async function prevented(page, key, modifiers = []) {
    await page.evaluate(() => {
      window.keptFromBrowser = null;
      window.addEventListener('keydown', (event) => {
        if (!['Shift', 'Control', 'Alt'].includes(event.key)) window.keptFromBrowser = event.defaultPrevented;
      });
    });
    for (const modifier of modifiers) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
    return page.evaluate(() => window.keptFromBrowser);
  }

  test('the browser keeps Tab, its shortcuts and every key after the end; the program gets the rest', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    await page.focus('#screen');
    assert.equal(await page.$eval('#focus-hint', (p) => p.hidden), false);
    for (const [key, modifiers] of [['Equal', ['Control']], ['Minus', ['Control']], ['KeyR', ['Control']], ['F5', []],
      ['ArrowLeft', ['Alt']], ['Tab', []]]) {
      await page.focus('#screen');
      assert.equal(await prevented(page, key, modifiers), false, `${modifiers.join('+')}+${key}`);
      assert.equal(await page.$eval('body', (b) => b.dataset.state), 'key-wait', `${modifiers.join('+')}+${key}`);
    }
    // Tab moved the focus on, and the canvas no longer takes keys: with
    // the focus nowhere, PageDown is the page's.
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen');
    assert.equal(await page.$eval('#focus-hint', (p) => p.hidden), true);
    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await prevented(page, 'PageDown'), false);
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'key-wait');
    // A control keeps the focus it is given.
    await page.select('#speed', '2');
    await page.focus('#speed');
    await page.select('#speed', '1');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'speed');
    await page.focus('#screen');
    assert.equal(await prevented(page, 'PageDown'), true);
    await waitForState(page, 'ended');
    assert.equal(await prevented(page, 'Space'), false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a tap during the show brings up the controls and is not taken as the key', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=10`,
      { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true } });
    await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 100);
    await page.tap('#screen');
    assert.equal(await page.$eval('#player', (p) => p.classList.contains('controls-shown')), true);
    await keyWait(page);
    assert.equal(await consoleText(page), '');
    await page.tap('#screen');
    await waitForState(page, 'ended');
    assert.equal(await consoleText(page), native.console);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the page', () => {
  test('Download GIF gives the file quarvel --record show.gif writes, byte for byte', async () => {
    const dir = scratchDir();
    execFileSync(QUARVEL, ['--display', 'none', '--record', join(dir, 'show.gif')], { stdio: 'ignore' });
    const { page, problems, downloads } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    await page.click('#gif');
    const gif = await waitForDownload(downloads, 'quarvel.gif', 120000);
    assert.equal(sha256(gif), sha256(readFileSync(join(dir, 'show.gif'))));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('Start again, Play, the speed and pictures chosen while the page loads wait for it, with no page error', async () => {
    const release = server.hold('quarvel.wasm');
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'loading');
    await page.click('#again');
    await page.click('#play');
    await page.select('#speed', 'turbo');
    await (await page.$('#slot-0 input')).uploadFile(join(pictures, 'wide.png'));
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'loading');
    release();
    await keyWait(page);
    await page.waitForFunction(() => document.querySelector('#slot-0').classList.contains('filled'));
    assert.match(await page.$eval('#slot-0 .slot-file', (s) => s.textContent), /^wide\.png · [\d.]+ kB · 1000 × 300 pixels$/);
    assert.equal(await screenHash(page), native.screenSha256);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the page weighs at most 3 MB', () => {
    let bytes = 0;
    const walk = (dir) => {
      for (const entry of readdirSync(dir, { withFileTypes: true }))
        if (entry.isDirectory()) walk(join(dir, entry.name));
        else bytes += statSync(join(dir, entry.name)).size;
    };
    walk(PAGE_DIR);
    assert.ok(bytes <= 3e6, `${bytes} bytes`);
  });

  test('the page has a heading, a description and its icon, and axe finds nothing wrong', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    assert.ok(await page.$eval('h1', (h) => h.textContent.length > 0));
    assert.ok((await page.$eval('meta[name="description"]', (m) => m.content)).length > 50);
    assert.ok(await page.$('meta[property="og:image"]'));
    const icon = await page.$eval('link[rel="icon"]', (l) => l.href);
    assert.equal(await page.evaluate(async (url) => (await fetch(url)).headers.get('Content-Type'), icon), 'image/png');
    await page.addScriptTag({ path: AXE });
    for (const state of ['key-wait', 'ended']) {
      if (state === 'ended') {
        await page.focus('#screen');
        await page.keyboard.press('Enter');
        await waitForState(page, 'ended');
      }
      const violations = await page.evaluate(async () => (await window.axe.run()).violations
        .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`));
      assert.deepEqual(violations, [], state);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the maker at work', () => {
  // Files made in the page and dropped on target (a selector), as a drag
  // from the desktop delivers them.
  const drop = (page, target, files) => page.evaluate(async (target, files) => {
    const transfer = new DataTransfer();
    for (const { name, type, text } of files) transfer.items.add(new File([text], name, { type }));
    const at = document.querySelector(target);
    at.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    at.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, target, files);
  const svg = (fill) => ({ name: `${fill}.svg`, type: 'image/svg+xml',
    text: `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><rect width="400" height="300" fill="${fill}"/><circle cx="200" cy="150" r="100" fill="#fff"/></svg>` });
  const slotText = (page, which) => page.$eval(`#slot-${which} .slot-file`, (s) => s.textContent);

  test('SVG pictures dropped anywhere fill the empty slots, say what they are, and the new show starts in view', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    assert.equal(await slotText(page, 1), 'Drop a picture here, or click to choose');
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    // Outside the slots: the first empty one; on a slot: that one.
    await drop(page, 'header', [svg('#c33')]);
    await page.waitForFunction(() => document.querySelector('#slot-0').classList.contains('filled'));
    await drop(page, '#slot-1', [svg('#36c')]);
    await page.waitForFunction(() => !document.querySelector('#download').disabled, { timeout: 30000 });
    assert.match(await slotText(page, 0), /^#c33\.svg · \d+ bytes · 400 × 300 pixels$/);
    assert.match(await slotText(page, 1), /^#36c\.svg · \d+ bytes · 400 × 300 pixels$/);
    // The rasterised picture: red around a white disc, fitted to the screen.
    const pixel = (x, y) => page.$eval('#slot-0 canvas', (c, x, y) => [...c.getContext('2d').getImageData(x, y, 1, 1).data], x, y);
    assert.deepEqual(await pixel(320, 240), [255, 255, 255, 255]);
    const [r, g, b] = await pixel(10, 10);
    assert.ok(r > 180 && g < 80 && b < 80, `${r}, ${g}, ${b}`);
    await keyWait(page);
    await page.waitForFunction(() => {
      const box = document.querySelector('#screen').getBoundingClientRect();
      return box.top >= 0 && box.bottom <= innerHeight;
    });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the picture workers end once they have answered, giving their memory back', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    const session = await page.createCDPSession();
    const workers = async () => (await session.send('Target.getTargets')).targetInfos.filter((t) => t.type === 'worker').length;
    await page.evaluate(() => {
      window.workersStarted = 0;
      const Original = window.Worker;
      window.Worker = class extends Original {
        constructor(...args) {
          super(...args);
          window.workersStarted++;
        }
      };
    });
    // Two large photographs from the browser's own encoder.
    await page.evaluate(async () => {
      const transfer = new DataTransfer();
      for (const hue of [20, 200]) {
        const canvas = new OffscreenCanvas(4000, 3000);
        const context = canvas.getContext('2d');
        context.fillStyle = `hsl(${hue}, 70%, 50%)`;
        context.fillRect(0, 0, 4000, 3000);
        transfer.items.add(new File([await canvas.convertToBlob({ type: 'image/jpeg' })], `photo-${hue}.jpg`, { type: 'image/jpeg' }));
      }
      const input = document.querySelector('#slot-0 input');
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await page.waitForFunction(() => window.quarvelPageStats.importMs !== null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.workersStarted), 2);
    // A worker's target goes a moment after it is ended.
    for (let looks = 0; looks < 300 && await workers() > 0; looks++) await frames(page, 1);
    assert.equal(await workers(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
