// QUARVEL /VESA on the page's own copy of DOSBox for WebAssembly, under
// Node, without a browser: at the key wait its screen is the native
// build's to the pixel (at the five bits a level the screen holds, a known
// colour showing the order of the engine's channels), and after a key its
// credits are what the native build writes; on a card without VESA the
// program says so, then gives its credits.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { BLUE, GREEN, RED, WIDTH, compareScreens, dosboxConfig, showsFrameAndPrompt } from '../../viewers/web/dosbox_check.js';
import { MKQUARVEL, PAGE_DIR, QUARVEL_EXE, nativeRun, pngFile, removeScratchDirs, scratchDir } from './support.mjs';

const ENGINE = join(PAGE_DIR, 'dosbox');
createRequire(import.meta.url)(join(ENGINE, 'emulators.js'));
const emulators = globalThis.emulators;
emulators.pathPrefix = `${ENGINE}/`;
const SPACE = 32;
const REST_MS = 1000;
const CREDITS_FILE = 'CREDITS.TXT', DONE_FILE = 'DONE.TXT';
// The program's output goes to a file, and a second file says it ended.
const COMMANDS = (tail) => [`QUARVEL ${tail} > ${CREDITS_FILE}`, `echo done> ${DONE_FILE}`];

after(removeScratchDirs);

// A drive whose QUARVEL.EXE shows a green picture, then folds a red one:
// at the key wait the middle of the screen is pure red.
function redShow() {
  const dir = scratchDir();
  writeFileSync(join(dir, 'green.png'), pngFile(64, 48, () => [0, 255, 0]));
  writeFileSync(join(dir, 'red.png'), pngFile(64, 48, () => [255, 0, 0]));
  execFileSync(MKQUARVEL, ['-o', join(dir, 'QUARVEL.EXE'), '--exe', QUARVEL_EXE, join(dir, 'green.png'), join(dir, 'red.png')]);
  return dir;
}

// Runs the commands on the engine with exe as QUARVEL.EXE. look(state),
// where state holds the last frame, when it came and the engine, is asked
// every 100 ms until it gives something other than undefined, which the
// run resolves to.
async function run(exe, commands, machine, look) {
  const ci = await emulators.dosboxNode([dosboxConfig(commands, machine), { path: 'QUARVEL.EXE', contents: exe }]);
  const state = { frame: null, frameAt: 0, ci };
  ci.events().onFrame((rgb) => {
    state.frame = rgb.slice();
    state.frameAt = performance.now();
  });
  try {
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      const answer = await look(state);
      if (answer !== undefined) return answer;
    }
  } finally {
    await ci.exit();
  }
}

// What the program wrote, once it has ended; else undefined.
async function output(ci) {
  if (!((await ci.fsTree()).nodes ?? []).some((node) => node.name === DONE_FILE)) return undefined;
  return new TextDecoder('latin1').decode(await ci.fsReadFile(CREDITS_FILE));
}

test('QUARVEL /VESA on the S3 card: the native screen at the key wait, and after a key the native credits', async () => {
  const drive = redShow();
  const native = nativeRun(['--drive', drive]);
  let screen = null;
  const written = await run(readFileSync(join(drive, 'QUARVEL.EXE')), COMMANDS('/VESA'), 'svga_s3', async (state) => {
    if (screen !== null) return output(state.ci);
    // At rest, the frame and the prompt drawn: the key wait.
    if (!state.frame || performance.now() - state.frameAt < REST_MS || !showsFrameAndPrompt(state.frame)) return undefined;
    screen = state.frame;
    state.ci.sendKeyEvent(SPACE, true);
    state.ci.sendKeyEvent(SPACE, false);
    return undefined;
  });
  const middle = 3 * (240 * WIDTH + 320);
  assert.deepEqual([screen[middle + RED], screen[middle + GREEN], screen[middle + BLUE]], [255, 0, 0]);
  assert.equal(compareScreens(screen, native.screen).differing, 0);
  assert.equal(written, native.written);
});

test('QUARVEL /VESA on a plain VGA card says that mode 110h is not there, then gives the credits', async () => {
  const native = nativeRun();
  const written = await run(readFileSync(QUARVEL_EXE), COMMANDS('/VESA'), 'vgaonly', (state) => output(state.ci));
  assert.equal(written, `VESA video Mode 110h not supported by this Adapter\r\n${native.written}`);
});
