// DOSBox's screen against the page's own, at the five bits a level the
// screen holds: DOSBox's frames give 8-bit levels (each widened from five
// bits its own way) three bytes a pixel, blue first; the page's run gives
// the screen's 5:5:5 words. Shared by the page and its Node test of the
// engine.

export const WIDTH = 640, HEIGHT = 480;
// Where each channel's byte sits in a pixel of the engine's frames.
export const RED = 2, GREEN = 1, BLUE = 0;
// The diff image is the screen at a quarter of its width and height: a
// cell is red where any of its 16 pixels differs.
const CELL = 4;
const WHITE_LEVEL = 31;

const level = (byte) => byte >> 3;

// Whether pixel i of a frame is white at 5 bits.
const isWhite = (frame, i) => level(frame[3 * i]) === WHITE_LEVEL && level(frame[3 * i + 1]) === WHITE_LEVEL
  && level(frame[3 * i + 2]) === WHITE_LEVEL;

// Whether a 640 x 480 frame shows the end of the show: the white
// frame all round the screen, and white on the prompt's line.
export function showsFrameAndPrompt(frame) {
  if (frame.length !== WIDTH * HEIGHT * 3) return false;
  for (let x = 0; x < WIDTH; x++) if (!isWhite(frame, x) || !isWhite(frame, (HEIGHT - 1) * WIDTH + x)) return false;
  for (let y = 0; y < HEIGHT; y++) if (!isWhite(frame, y * WIDTH) || !isWhite(frame, y * WIDTH + WIDTH - 1)) return false;
  // "Press A Key..." is centred at (320, 460).
  for (let y = 452; y < 470; y++)
    for (let x = 264; x < 376; x++) if (isWhite(frame, y * WIDTH + x)) return true;
  return false;
}

// DOSBox's frame against the page's screen (640 x 480 words of
// 0RRRRRGGGGGBBBBB): how many pixels differ, the box round them, and for
// the diff image the cells that hold one.
export function compareScreens(frame, words) {
  let differing = 0;
  let box = null;
  const cells = new Uint8Array((WIDTH / CELL) * (HEIGHT / CELL));
  for (let y = 0; y < HEIGHT; y++)
    for (let x = 0; x < WIDTH; x++) {
      const i = y * WIDTH + x, word = words[i];
      if (level(frame[3 * i + RED]) === (word >> 10 & 31) && level(frame[3 * i + GREEN]) === (word >> 5 & 31)
        && level(frame[3 * i + BLUE]) === (word & 31)) continue;
      differing++;
      cells[(y / CELL | 0) * (WIDTH / CELL) + (x / CELL | 0)] = 1;
      if (box === null) box = { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  return { differing, box, cells };
}

// The diff image's RGBA pixels: DOSBox's screen dimmed, the cells that
// differ red.
export function diffPixels(frame, cells) {
  const width = WIDTH / CELL, height = HEIGHT / CELL;
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const at = 4 * (y * width + x), from = 3 * ((y * CELL) * WIDTH + x * CELL);
      const red = cells[y * width + x] === 1;
      rgba[at] = red ? 255 : frame[from + RED] / 3;
      rgba[at + 1] = red ? 0 : frame[from + GREEN] / 3;
      rgba[at + 2] = red ? 0 : frame[from + BLUE] / 3;
      rgba[at + 3] = 255;
    }
  return { rgba, width, height };
}

// What the page says of a comparison.
export function verdict({ differing, box }) {
  if (differing === 0) return `DOSBox shows the same ${(WIDTH * HEIGHT).toLocaleString('en')} pixels`;
  return `DOSBox shows ${differing.toLocaleString('en')} of the ${(WIDTH * HEIGHT).toLocaleString('en')} pixels otherwise,`
    + ` between (${box.left}, ${box.top}) and (${box.right}, ${box.bottom})`;
}

// The engine's setup for a run of the commands (the lines of DOSBox's
// autoexec) flat out, from a drive of the files given, on the machine
// named: by default the S3 card, whose VESA BIOS offers mode 110h.
export function dosboxConfig(command, machine = 'svga_s3') {
  return {
    dosboxConf: ['[dosbox]', `machine=${machine}`, '[cpu]', 'core=auto', 'cycles=max', '[autoexec]', '@echo off',
      'mount c .', 'c:', ...command, ''].join('\n'),
    jsdosConf: { version: '8' },
  };
}
