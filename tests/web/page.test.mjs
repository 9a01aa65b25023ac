// The web page in Debian's headless Chromium, compared with the native
// build: the show's final screen, the credits, keys, the picture maker's
// QUARVEL.EXE, bad picture files, the controls; and nothing logged as an
// error along the way.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  MKQUARVEL, QUARVEL_EXE, QUARVEL_EXE_SIZE, blackPng, launchBrowser, nativeRun, openPage, pngFile, scratchDir,
  serve, sha256, waitForDownload, waitForState,
} from './support.mjs';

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
});

const screenHash = (page) => page.$eval('body', (body) => body.dataset.screenSha256);
const consoleText = (page) => page.$eval('#console', (pre) => pre.textContent);
const message = (page) => page.$eval('#message', (p) => (p.hidden ? '' : p.textContent));

async function keyWait(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait' && document.body.dataset.screenSha256,
    { timeout: 60000 });
}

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
    assert.match(await message(page), /\?speed must be a number from 0\.01 to 1000, not 'fast'/);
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
    // that one shows: the hash is cleared once and set once.
    await page.$eval('#again', (button) => { button.click(); button.click(); });
    await page.waitForFunction(() => window.hashChanges >= 2);
    await keyWait(page);
    await new Promise((done) => setTimeout(done, 500));
    assert.equal(await page.evaluate(() => window.hashChanges), 2);
    assert.equal(await screenHash(page), native.screenSha256);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the controls', () => {
  test('the canvas is scaled by the largest whole factor that fits', async () => {
    for (const [width, height, scale] of [[800, 600, 1], [1400, 1100, 2], [2000, 1600, 3], [500, 400, 500 / 640]]) {
      const { page } = await openPage(browser, `${server.url}?turbo`, { width, height });
      await waitForState(page, 'running', 20000).catch(() => {});
      const shown = await page.$eval('#screen', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
      if (scale >= 1) assert.deepEqual(shown, [640 * scale, 480 * scale], `${width} x ${height}`);
      else assert.ok(shown[0] <= width && shown[1] <= height, `${width} x ${height}: ${shown}`);
      await page.close();
    }
  });

  test('Fullscreen fills the screen at the largest whole scale that fits, and back is as before', async () => {
    const { page, problems } = await openPage(browser, `${server.url}?turbo`);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    const [screen, shown] = await page.evaluate(() => [[innerWidth, innerHeight],
      [document.querySelector('#screen').getBoundingClientRect().width, document.querySelector('#screen').getBoundingClientRect().height]]);
    const scale = Math.max(1, Math.floor(Math.min(screen[0] / 640, screen[1] / 480)));
    assert.deepEqual(shown, [640 * scale, 480 * scale]);
    // The controls are not in the fullscreen stage: the browser's own way out.
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => !document.fullscreenElement && document.querySelector('#screen').style.width === '640px');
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

describe('the picture maker', () => {
  const dir = scratchDir();
  // Lossless pictures whose decoded pixels leave no room for doubt, in
  // shapes that make each fit do something.
  const wide = join(dir, 'wide.png'), tall = join(dir, 'tall.png');
  writeFileSync(wide, pngFile(1000, 300, (x, y) => [x % 256, (y * 3) % 256, (x * y) % 251]));
  writeFileSync(tall, pngFile(333, 777, (x, y) => [(x * 7) % 256, y % 256, 255 - ((x + y) % 256)]));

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
      assert.equal(made.length, QUARVEL_EXE_SIZE);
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
      [notPicture, /^notes\.txt: not a picture/],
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
