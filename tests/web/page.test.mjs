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
  MKQUARVEL, PAGE_DIR, QUARVEL, QUARVEL_EXE, blackPng, blobFromPage, flatJpeg, launchBrowser, nativeRun, openPage, pngFile, quarvelExeSize,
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
  // Where the stage, the timeline and the controls are on the screen, and
  // how wide the page is.
  const boxes = (page) => page.evaluate(() => {
    const box = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const root = document.documentElement;
    return { screen: box('#screen'), timeline: box('#timeline-box'), controls: box('#controls'),
      window: { width: root.clientWidth, height: innerHeight }, scrollWidth: root.scrollWidth };
  });
  const size = ({ screen }) => `${screen.width.toFixed(1)} x ${screen.height.toFixed(1)}`;

  const PHONE = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const VIEWPORTS = [
    { name: 'small phone 360 x 640 at 2', viewport: { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
    { name: 'phone 390 x 844 at 3', viewport: { width: 390, height: 844, ...PHONE } },
    { name: 'turned phone 844 x 390 at 3', viewport: { width: 844, height: 390, ...PHONE }, turned: true },
    { name: 'desktop 800 x 600', viewport: { width: 800, height: 600 } },
    { name: 'laptop 1366 x 768', viewport: { width: 1366, height: 768 } },
    { name: 'laptop 1536 x 730 at 1.25', viewport: { width: 1536, height: 730, deviceScaleFactor: 1.25 } },
    { name: 'desktop 1920 x 1080', viewport: { width: 1920, height: 1080 } },
    { name: 'large 2000 x 1600', viewport: { width: 2000, height: 1600 } },
  ];
  test('at every size the stage, the timeline and the controls are on the first screen, '
    + 'and the stage keeps its size whatever the screen shows; sharp pixels take a whole factor', async () => {
    for (const { name, viewport, turned } of VIEWPORTS) {
      const { page, problems } = await openPage(browser, `${server.url}?turbo`, { viewport });
      const loading = await boxes(page);
      await keyWait(page);
      const shown = await boxes(page);
      const { screen, window } = shown;
      for (const part of ['screen', 'timeline', 'controls']) {
        const box = shown[part];
        assert.ok(box.top >= 0 && box.left >= 0 && box.bottom <= window.height + 0.5 && box.right <= window.width + 0.5,
          `${name}: the ${part} is at ${JSON.stringify(box)} in ${window.width} x ${window.height}`);
      }
      assert.ok(Math.abs(screen.width * 3 / 4 - screen.height) < 1, `${name}: ${size(shown)} is not 4:3`);
      // Large: the stage takes most of the width, or (a turned phone, a
      // low window) the height.
      if (turned) assert.ok(screen.height >= 0.9 * window.height, `${name}: ${size(shown)} does not take the height`);
      else assert.ok(screen.width >= 0.55 * window.width || screen.height >= 0.9 * window.height, `${name}: ${size(shown)}`);
      // Every chapter's label is whole, and the pictures' are there.
      const labels = await page.$$eval('#chapters > span', (spans) => spans.map((s) => ({ text: s.textContent, whole: s.scrollWidth <= s.clientWidth })));
      assert.ok(labels.every((label) => label.whole) && labels[0].text && labels[1].text, `${name}: ${JSON.stringify(labels)}`);
      // The credits' 720 x 400 text screen: the same stage.
      await page.focus('#screen');
      await page.keyboard.press('Enter');
      await waitForState(page, 'ended');
      assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [720, 400]);
      const credits = await boxes(page);
      assert.deepEqual([size(loading), size(credits)], [size(shown), size(shown)], name);
      // Sharp pixels: a whole number of device pixels for each of the frame's.
      await page.$eval('#sharp', (box) => box.click());
      const sharp = (await boxes(page)).screen;
      const factor = sharp.width * (viewport.deviceScaleFactor ?? 1) / 640;
      // Where not even one device pixel each fits, the stage stays as it was.
      if (screen.width * (viewport.deviceScaleFactor ?? 1) < 640) assert.equal(sharp.width, screen.width, name);
      else assert.ok(Math.abs(factor - Math.round(factor)) < 1e-3 && sharp.width <= screen.width, `${name}: ${factor}`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('nothing is wider than the window, at any size, during the show or after it', async () => {
    for (const { name, viewport } of VIEWPORTS) {
      const { page, problems } = await openPage(browser, `${server.url}?turbo&keys=%20`, { viewport });
      await waitForState(page, 'ended');
      const { scrollWidth, window } = await boxes(page);
      assert.equal(scrollWidth, window.width, `${name}: the page is ${scrollWidth} px wide`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('the focus ring is drawn outside the picture: no pixel of the screen is covered', async () => {
    for (const viewport of [{ width: 1366, height: 768 }, { width: 390, height: 844, ...PHONE }]) {
      const { page, problems } = await openPage(browser, `${server.url}?turbo`, { viewport });
      await keyWait(page);
      const { screen } = await boxes(page);
      const shot = (grow) => page.screenshot({ clip: { x: screen.left - grow, y: screen.top - grow,
        width: screen.width + 2 * grow, height: screen.height + 2 * grow } });
      await page.evaluate(() => document.activeElement.blur());
      const plain = { picture: await shot(0), around: await shot(3) };
      await page.focus('#screen');
      assert.equal(await page.$eval('body', (b) => b.classList.contains('keys-to-pc')), true);
      assert.equal(sha256(await shot(0)), sha256(plain.picture), `${viewport.width} x ${viewport.height}: the ring covers the picture`);
      assert.notEqual(sha256(await shot(3)), sha256(plain.around), `${viewport.width} x ${viewport.height}: no ring is seen`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('Fullscreen fills the screen\'s height at 4:3, Tab brings the hidden controls, and back is as before', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    const before = (await boxes(page)).screen;
    // From the keyboard, as a visitor without a mouse goes.
    await page.focus('#fullscreen');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'player');
    await page.waitForFunction(() => Math.abs(document.querySelector('#screen').getBoundingClientRect().height
      - Math.min(innerHeight, innerWidth * 3 / 4)) < 10);
    await page.focus('#screen');
    await page.waitForFunction(() => !document.querySelector('#player').classList.contains('controls-shown'), { timeout: 10000 });
    await page.keyboard.press('Tab');
    const reached = await page.evaluate(() => {
      const at = document.activeElement, box = at.getBoundingClientRect();
      const part = at.closest('#timeline-box, #controls');
      return { id: at.id, seen: part !== null && getComputedStyle(part).opacity === '1' && box.bottom <= innerHeight && box.height > 0 };
    });
    assert.deepEqual(reached, { id: 'timeline', seen: true });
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

  // Pictures from the browser's own encoders, as bytes for a file.
  const encoded = (page, type, width, height, quality) => blobFromPage(page, (type, width, height, quality) => {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    let s = 12345;
    for (let i = 0; i < image.data.length; i += 4) {
      s = (s * 1103515245 + 12345) & 0x7fffffff;
      const x = (i / 4) % width, y = Math.floor(i / 4 / width);
      image.data.set([(x * 255 / width + (s & 15)) & 255, (y * 255 / height) & 255, ((x + y) * 3 + (s >> 8 & 31)) & 255,
        type === 'image/webp' ? (x * 5 + y) % 256 : 255], i);
    }
    context.putImageData(image, 0, 0);
    return canvas.convertToBlob({ type, quality });
  }, type, width, height, quality);

  // Partly transparent pixels of every alpha, and a picture wider than the
  // tiles the page reads pixels back in.
  const translucent = join(dir, 'translucent.png'), wideTranslucent = join(dir, 'wide-translucent.png');
  writeFileSync(translucent, pngFile(700, 500, (x, y) => [(x * 3) % 256, (y * 5) % 256, (x * y) % 253, (x + 2 * y) % 256]));
  writeFileSync(wideTranslucent, pngFile(4500, 200, (x, y) => [x % 256, (x >> 4) % 256, (y * 9) % 256, (x * 7 + y) % 256]));
  test('QUARVEL.EXE is mkquarvel\'s, byte for byte, for PNG with partial transparency, JPEG and WebP pictures', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    const photo = join(dir, 'photo.jpg'), webp = join(dir, 'translucent.webp');
    writeFileSync(photo, await encoded(page, 'image/jpeg', 900, 700, 0.9));
    writeFileSync(webp, await encoded(page, 'image/webp', 640, 480, 0.8));
    await page.close();
    for (const [first, second] of [[translucent, photo], [webp, wideTranslucent]]) {
      const expected = join(dir, 'expected-kinds.exe');
      execFileSync(MKQUARVEL, ['-o', expected, '--exe', QUARVEL_EXE, first, second]);
      const { page, downloads } = await openPage(browser, `${server.url}?turbo`);
      await keyWait(page);
      await make(page, [first, second], 'cover', 'fs');
      await page.waitForFunction(() => !document.querySelector('#download').disabled, { timeout: 30000 });
      await page.click('#download');
      const made = await waitForDownload(downloads, 'QUARVEL.EXE');
      assert.equal(sha256(made), sha256(readFileSync(expected)), `${first} and ${second}`);
      // Nothing on the slots says the file may differ.
      for (const which of [0, 1]) assert.match(await page.$eval(`#slot-${which} .slot-file`, (s) => s.textContent), /pixels$/);
      await page.close();
    }
    assert.deepEqual(problems, []);
  });

  // Larger than mkquarvel keeps whole: a JPEG has its DCT scaled as
  // mkquarvel's decoder scales it; a PNG the browser resamples.
  test('pictures larger than mkquarvel keeps whole are taken, decoded at the size the fit needs', async () => {
    const { page, problems, downloads } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    const large = join(dir, 'large.jpg'), big = join(dir, 'big.png');
    writeFileSync(large, await encoded(page, 'image/jpeg', 12000, 9000, 0.5));
    writeFileSync(big, pngFile(4100, 4100, (x, y) => [x >> 4, y >> 4, 128]));
    await make(page, [large, big], 'cover', 'fs');
    await page.waitForFunction(() => !document.querySelector('#download').disabled, { timeout: 60000 });
    assert.match(await page.$eval('#slot-0 .slot-file', (s) => s.textContent), /^large\.jpg · [\d.]+ MB · 12000 × 9000 pixels$/);
    assert.match(await page.$eval('#slot-1 .slot-file', (s) => s.textContent),
      /^big\.png · [\d.]+ kB · 4100 × 4100 pixels · reduced as it was decoded, so mkquarvel's file may differ slightly$/);
    // The first picture is the photograph's: its red grows from left to right.
    const red = (x) => page.$eval('#slot-0 canvas', (c, x) => c.getContext('2d').getImageData(x, 240, 1, 1).data[0], x);
    assert.ok(await red(620) > await red(20) + 100);
    // The JPEG's words are mkquarvel's.
    const expected = join(dir, 'expected-large.exe');
    execFileSync(MKQUARVEL, ['-o', expected, '--exe', QUARVEL_EXE, large, large]);
    await page.click('#download');
    const picture = 640 * 480 * 2, first = (bytes) => sha256(bytes.subarray(bytes.length - 2 * picture, bytes.length - picture));
    assert.equal(first(await waitForDownload(downloads, 'QUARVEL.EXE')), first(readFileSync(expected)));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a photograph is turned as its EXIF orientation says', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    // A wide grey JPEG from the browser's own encoder, marked "rotate 90 degrees clockwise".
    const jpeg = await flatJpeg(page, 400, 200, '#c8c8c8');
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
    writeFileSync(huge, blackPng(16385, 16385));
    writeFileSync(empty, '');
    // A phone's photograph in a format this browser does not read.
    const heic = join(dir, 'IMG_0001.HEIC');
    writeFileSync(heic, Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypheic\0\0\0\0mif1heic', 'latin1'), Buffer.alloc(300, 7)]));
    const { page, problems, downloads } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    // A JPEG cut short: the browser reads its size, but not its pixels.
    const cut = join(dir, 'cut.jpg');
    const jpeg = await encoded(page, 'image/jpeg', 800, 600, 0.9);
    writeFileSync(cut, jpeg.subarray(0, jpeg.length >> 1));
    // The slot's picture stays through every file that fails.
    await (await page.$('#slot-1 input')).uploadFile(tall);
    await page.waitForFunction(() => document.querySelector('#slot-1').classList.contains('filled'), { timeout: 20000 });
    const held = async () => [await page.$eval('#slot-1 .slot-file', (s) => s.textContent),
      await page.$eval('#slot-1 canvas', (c) => Array.from(c.getContext('2d').getImageData(0, 0, 640, 480).data.filter((_, i) => i % 4099 === 0)).join())];
    const before = await held();
    const CASES = [
      [notPicture, /^notes\.txt: this is not a picture this browser can read/],
      [damaged, /^damaged\.png: the picture is damaged or cut short/],
      [huge, /^huge\.png: the picture is 16385 x 16385 pixels, more than the 268,435,456 pixels that can be read$/],
      [empty, /^empty\.jpg: the file is empty/],
      [heic, /^IMG_0001\.HEIC: HEIC pictures cannot be read by this browser; convert it to JPEG$/],
      [cut, /^cut\.jpg: the picture is damaged or cut short/],
    ];
    for (const [file, expected] of CASES) {
      await page.evaluate(() => { document.querySelector('#message').hidden = true; });
      await (await page.$('#slot-1 input')).uploadFile(file);
      await page.waitForFunction(() => !document.querySelector('#message').hidden, { timeout: 20000 });
      assert.match(await message(page), expected);
      assert.equal(await page.$eval('#download', (b) => b.disabled), true);
      assert.deepEqual(await held(), before, file);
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
    // Nothing to resume at the key wait.
    assert.deepEqual(await page.$eval('#pause', (b) => [b.textContent, b.disabled]), ['Pause', true]);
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
    assert.equal(await page.$eval('#play-hint', (s) => s.hidden), false);
    await page.click('#again');
    await page.click('#play');
    // Play was heard.
    assert.equal(await page.$eval('#play', (b) => b.textContent), 'Starting…');
    await page.select('#speed', 'turbo');
    await (await page.$('#slot-0 input')).uploadFile(join(pictures, 'wide.png'));
    assert.equal(await page.$eval('body', (b) => b.dataset.state), 'loading');
    release();
    await keyWait(page);
    await page.waitForFunction(() => document.querySelector('#slot-0').classList.contains('filled'));
    assert.match(await page.$eval('#slot-0 .slot-file', (s) => s.textContent), /^wide\.png · [\d.]+ kB · 1000 × 300 pixels$/);
    // Playing, the introduction no longer asks for Play.
    assert.equal(await page.$eval('#play-hint', (s) => s.hidden), true);
    assert.equal(await screenHash(page), native.screenSha256);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a page that cannot load says so where Play was, naming what failed', async () => {
    const failing = await serve();
    failing.refuse('quarvel.wasm');
    const { page, problems } = await openPage(browser, `${failing.url}?turbo`);
    await waitForState(page, 'failed');
    const door = await page.evaluate(() => {
      const box = (s) => document.querySelector(s).getBoundingClientRect();
      const [message, stage] = [box('#door-message'), box('#screen')];
      return { text: document.querySelector('#door-message').textContent, play: box('#play').height,
        inside: message.top >= stage.top && message.bottom <= stage.bottom && message.left >= stage.left && message.right <= stage.right };
    });
    assert.match(door.text, /^The virtual PC could not be loaded: quarvel\.wasm could not be loaded \(404 Not Found\)/);
    assert.deepEqual([door.play, door.inside], [0, true]);
    // What the browser logs of the refused file is all that went wrong.
    assert.ok(problems.length > 0 && problems.every((p) => /quarvel\.wasm|404/.test(p)), problems.join('\n'));
    await page.close();
    await failing.close();
  });

  test('a hidden page holds the show and goes on when seen again', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=4`);
    // Timers, not frames: a hidden page has none.
    const poll = { polling: 50, timeout: 30000 };
    await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 300, poll);
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden && document.body.dataset.state === 'paused', poll);
    const held = (await stats(page)).emulatedMs;
    await frames(other, 30);
    assert.equal((await stats(page)).emulatedMs, held);
    await page.bringToFront();
    await page.waitForFunction((held) => document.body.dataset.state === 'running' && window.quarvelPageStats.emulatedMs > held, poll, held);
    await other.close();
    await keyWait(page);
    assert.equal(await screenHash(page), native.screenSha256);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('?t= starts the show at that moment, pausing puts the moment in the address, and a bad ?t= is said', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?speed=1&t=4`);
    // The first moment shown is the one asked for: the run went there unseen.
    await page.waitForFunction(() => window.quarvelPageStats.emulatedMs > 0);
    const first = (await stats(page)).emulatedMs;
    assert.ok(first >= 4000 - 1e-6 && first < 4500, `the show began at ${first} ms`);
    await page.click('#pause');
    await waitForState(page, 'paused');
    const { emulatedMs } = await stats(page);
    assert.equal(await page.evaluate(() => new URL(location.href).searchParams.get('t')), (emulatedMs / 1000).toFixed(2));
    assert.equal(await page.evaluate(() => new URL(location.href).searchParams.get('speed')), '1');
    const bad = await openPage(browser, `${server.url}?turbo&t=soon`);
    await keyWait(bad.page);
    assert.match(await message(bad.page), /The moment in the address must be a number of seconds, not 'soon'/);
    assert.deepEqual([...problems, ...bad.problems], []);
    await bad.page.close();
    await page.close();
  });

  test('the GIF button and status stay true when the show starts again while the GIF is made', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    await page.click('#gif');
    await page.select('#speed', '1');
    await page.click('#again');
    await page.waitForFunction(() => window.quarvelPageStats.gifMs !== null, { timeout: 120000 });
    // The new run has not reached its key wait: no GIF to make yet, and the status is the run's.
    assert.deepEqual(await page.evaluate(() => [document.body.dataset.state, document.querySelector('#gif').disabled,
      document.querySelector('#status').textContent]), ['running', true, 'running']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  // DOSBox's folder aside: it loads only when asked for.
  test('the page weighs at most 3 MB', () => {
    let bytes = 0;
    const walk = (dir) => {
      for (const entry of readdirSync(dir, { withFileTypes: true }))
        if (entry.isDirectory()) {
          if (join(dir, entry.name) !== join(PAGE_DIR, 'dosbox')) walk(join(dir, entry.name));
        } else {
          bytes += statSync(join(dir, entry.name)).size;
        }
    };
    walk(PAGE_DIR);
    assert.ok(bytes <= 3e6, `${bytes} bytes`);
  });

  test('the page has a heading, a description and its icon, and axe finds nothing wrong', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await keyWait(page);
    assert.ok(await page.$eval('h1', (h) => h.textContent.length > 0));
    assert.ok((await page.$eval('meta[name="description"]', (m) => m.content)).length > 50);
    assert.equal(await page.$eval('meta[property="og:image"]', (m) => m.content), `${server.url}poster.png`);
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
