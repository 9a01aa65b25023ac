// What the page's tests share: a plain static file server for the built
// page, Debian's Chromium driven through its DevTools protocol, the native
// build to compare with, and lossless PNG files made on the spot.
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, statSync, existsSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { deflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const top = resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../..');
export const PAGE_DIR = process.env.QUARVEL_PAGE_DIR ?? join(top, 'build-web/page');
export const BUILD_DIR = process.env.QUARVEL_BUILD_DIR ?? join(top, 'build');
export const QUARVEL = join(BUILD_DIR, 'quarvel');
export const MKQUARVEL = join(BUILD_DIR, 'mkquarvel');
export const QUARVEL_EXE = join(BUILD_DIR, 'QUARVEL.EXE');
// The size of the file the build made: the page's QUARVEL.EXE is as large.
export const quarvelExeSize = () => statSync(QUARVEL_EXE).size;

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png' };

// Serves dir on 127.0.0.1 at a free port, with nothing but a content
// type: no cross-origin isolation, no compression. hold(name) keeps the
// answers for that file back until the function it returns is called;
// refuse(name) answers 404 for it from then on.
export async function serve(dir = PAGE_DIR) {
  const held = new Map(), refused = new Set();
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
    const file = join(dir, path === '' ? 'index.html' : path);
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory() || refused.has(path)) {
      response.writeHead(404).end();
      return;
    }
    await held.get(path)?.promise;
    const bytes = readFileSync(file);
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Content-Length': bytes.length });
    response.end(bytes);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const hold = (name) => {
    let release;
    held.set(name, { promise: new Promise((done) => { release = done; }) });
    return () => {
      held.delete(name);
      release();
    };
  };
  const refuse = (name) => refused.add(name);
  return { url: `http://127.0.0.1:${server.address().port}/`, hold, refuse, close: () => new Promise((done) => server.close(done)) };
}

// A script for evaluateOnNewDocument: requestAnimationFrame at rate Hz, as
// a screen of that refresh rate gives it.
export const refreshAt = (rate) => `(() => {
  let next = 0, queued = [];
  setInterval(() => { const now = performance.now(); for (const f of queued.splice(0)) f(now); }, 1000 / ${rate});
  window.requestAnimationFrame = (f) => { queued.push(f); return ++next; };
})()`;

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('no chromium on PATH: scripts/install-deps installs Debian\'s chromium');
}

// Headless Chromium with a fresh profile; as root it runs only without its
// sandbox.
export async function launchBrowser() {
  const profile = scratchDir();
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // headless: puppeteer adds --headless itself.
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A page that keeps what it logs: errors from the console, uncaught
// exceptions and failed requests all land in problems. Its downloads go to
// a folder of their own, removed when the page closes. viewport: as
// puppeteer's setViewport; before(page): what to set up before it loads.
export async function openPage(browser, url, { width = 800, height = 600, viewport, before } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport ?? { width, height });
  await before?.(page);
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => { if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`); });
  const downloads = scratchDir();
  page.once('close', () => rmSync(downloads, { recursive: true, force: true }));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.goto(url);
  return { page, problems, downloads };
}

export function waitForState(page, state, timeout = 60000) {
  return page.waitForFunction((s) => document.body.dataset.state === s, { timeout }, state);
}

export async function waitForDownload(dir, name, timeout = 20000) {
  const file = join(dir, name);
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    if (existsSync(file)) return readFileSync(file);
    await new Promise((done) => setTimeout(done, 50));
  }
  throw new Error(`no ${name} was downloaded (the folder holds: ${readdirSync(dir).join(', ') || 'nothing'})`);
}

// The bytes of the Blob that make(...args) gives in the page (a picture
// from the browser's own encoder, say), as a Buffer.
export async function blobFromPage(page, make, ...args) {
  const base64 = await page.evaluate(async (source, args) => {
    const blob = await new Function(`return (${source})`)()(...args);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, make.toString(), args);
  return Buffer.from(base64, 'base64');
}

// A JPEG of one colour from the browser's encoder.
export const flatJpeg = (page, width, height, fill) => blobFromPage(page, (width, height, fill) => {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  context.fillStyle = fill;
  context.fillRect(0, 0, width, height);
  return canvas.convertToBlob({ type: 'image/jpeg' });
}, width, height, fill);

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The native build's run: the SHA-256 of its screen at the key wait (its
// 16-bit TGA turned top row first), those 640 x 480 5:5:5 words, and its
// console output as written and with plain line ends.
export function nativeRun(extra = []) {
  const dir = scratchDir();
  try {
    const shot = join(dir, 'screen.tga');
    const written = execFileSync(QUARVEL, ['--display', 'none', '--screenshot', shot, ...extra], { encoding: 'latin1' });
    const tga = readFileSync(shot).subarray(18);
    const rows = [];
    for (let y = 479; y >= 0; y--) rows.push(tga.subarray(y * 1280, (y + 1) * 1280));
    const screen = Buffer.concat(rows);
    return { screenSha256: sha256(screen), screen: new Uint16Array(Uint8Array.from(screen).buffer),
      console: written.replace(/\r\n/g, '\n'), written };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A lossless PNG: width x height 8-bit RGB from pixel(x, y) -> [r, g, b],
// or RGBA with straight alpha from pixel(x, y) -> [r, g, b, a].
export function pngFile(width, height, pixel) {
  const channels = pixel(0, 0).length;
  const raw = Buffer.alloc((width * channels + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const at = y * (width * channels + 1) + 1 + x * channels;
      raw.set(pixel(x, y), at);
    }
  return pngWith(width, height, 8, channels === 4 ? 6 : 2, deflateSync(raw));
}

// A PNG whose header says width x height, one bit a pixel, all black.
export function blackPng(width, height) {
  return pngWith(width, height, 1, 0, deflateSync(Buffer.alloc((Math.ceil(width / 8) + 1) * height)));
}

function pngWith(width, height, depth, colourType, idat) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = colourType;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  let crc = 0xFFFFFFFF;
  for (const byte of body) crc = CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >>> 8);
  const out = Buffer.alloc(8 + data.length + 4);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE((crc ^ 0xFFFFFFFF) >>> 0, 8 + data.length);
  return out;
}

// A folder in the temporary folder, removed by removeScratchDirs (which
// each test file's after() calls) if not before.
const scratchDirs = new Set();
export function scratchDir() {
  const dir = mkdtempSync(join(tmpdir(), 'quarvel-web-test-'));
  scratchDirs.add(dir);
  return dir;
}

export function removeScratchDirs() {
  for (const dir of scratchDirs) rmSync(dir, { recursive: true, force: true });
  scratchDirs.clear();
}
