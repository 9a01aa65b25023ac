// The page's layout as a visitor meets it, measured in Debian's headless
// Chromium at the common screens (run by hand after scripts/web
// --build-only and npm ci in tests/web):
//   node bench/web/layout_figures.mjs [SHOT_DIR]
// for each: the stage's size on loading, at the key wait and with the
// credits on screen, the bottom of the timeline and of the controls
// against the window's height, whether the page is wider than the window,
// the screen pixels the focus ring covers, and where Tab goes in
// fullscreen. With SHOT_DIR a screenshot of each at the key wait lands there.
import { join } from 'node:path';
import { launchBrowser, openPage, serve } from '../../tests/web/support.mjs';

const shots = process.argv[2];
const SCREENS = [
  ['1366x768', { width: 1366, height: 768 }],
  ['1920x1080', { width: 1920, height: 1080 }],
  ['390x844', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ['844x390', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ['360x640', { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
];
const server = await serve();
const browser = await launchBrowser();
const size = (page) => page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return `${Math.round(r.width)}x${Math.round(r.height)}`; });
const bottoms = (page) => page.evaluate(() => ['#timeline-box', '#controls'].map((s) => Math.round(document.querySelector(s).getBoundingClientRect().bottom)));
const canvasShot = async (page, grow = 0) => {
  const r = await page.$eval('#screen', (c) => { const b = c.getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; });
  return page.screenshot({ clip: { x: r[0] - grow, y: r[1] - grow, width: r[2] + 2 * grow, height: r[3] + 2 * grow }, encoding: 'binary', type: 'png' });
};
const differing = async (page, a, b) => page.evaluate(async (a, b) => {
  const pixels = async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  };
  const [x, y] = [await pixels(a), await pixels(b)];
  let n = 0;
  for (let i = 0; i < x.length; i += 4) if (x[i] !== y[i] || x[i + 1] !== y[i + 1] || x[i + 2] !== y[i + 2]) n++;
  return n;
}, Buffer.from(a).toString('base64'), Buffer.from(b).toString('base64'));

for (const [name, viewport] of SCREENS) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(`${server.url}?turbo`);
  const loading = await size(page);
  await page.waitForFunction(() => document.body.dataset.state === 'key-wait' && document.body.dataset.screenSha256, { timeout: 60000 });
  const atKeyWait = await size(page);
  const [timelineBottom, controlsBottom] = await bottoms(page);
  const wide = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  await page.evaluate(() => document.activeElement.blur());
  const plain = await canvasShot(page);
  await page.focus('#screen');
  const focused = await canvasShot(page);
  const covered = await differing(page, plain, focused);
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`) });
  await page.$eval('#fullscreen', (button) => button.click());
  await page.waitForFunction(() => document.fullscreenElement);
  await page.focus('#screen');
  await page.keyboard.press('Tab');
  const tab = await page.evaluate(() => {
    const at = document.activeElement;
    const box = at.getBoundingClientRect();
    const shown = getComputedStyle(at.closest('#controls, #timeline-box') ?? at).opacity !== '0' && box.height > 0;
    return `${at.id || at.tagName.toLowerCase()}${shown ? '' : ' (hidden)'}`;
  });
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement);
  await page.focus('#screen');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.state === 'ended');
  const credits = await size(page);
  console.log(`${name}: stage ${loading} loading, ${atKeyWait} at the key wait, ${credits} with the credits; `
    + `timeline ends at ${timelineBottom}, controls at ${controlsBottom} of ${viewport.height}; `
    + `scrollWidth ${wide[0]} of ${wide[1]}; the focus ring covers ${covered} screen pixels; Tab in fullscreen goes to ${tab}`);
  await page.close();
}
await browser.close();
await server.close();
