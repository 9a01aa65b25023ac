// Run in DOSBox's own parts, without the engine: the screens compared at
// five bits a level in the engine's channel order, the end of the show
// told from its frame and prompt, the diff image, and the keys the
// browser keeps.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  BLUE, GREEN, HEIGHT, RED, WIDTH, compareScreens, diffPixels, showsFrameAndPrompt, verdict,
} from '../../viewers/web/dosbox_check.js';
import { dosboxKey } from '../../viewers/web/dosbox_keys.js';

// A 640 x 480 screen of one colour (5-bit levels), as words and as the
// engine's frame, its levels widened to eight bits.
function screens([r, g, b]) {
  const words = new Uint16Array(WIDTH * HEIGHT).fill(r << 10 | g << 5 | b);
  const frame = new Uint8Array(WIDTH * HEIGHT * 3);
  for (let i = 0; i < WIDTH * HEIGHT; i++) {
    frame[3 * i + RED] = r << 3 | r >> 2;
    frame[3 * i + GREEN] = g << 3 | g >> 2;
    frame[3 * i + BLUE] = b << 3 | b >> 2;
  }
  return { words, frame };
}

const setPixel = (frame, x, y, [r, g, b]) => {
  const at = 3 * (y * WIDTH + x);
  [frame[at + RED], frame[at + GREEN], frame[at + BLUE]] = [r, g, b];
};

describe('the screens compared', () => {
  const COLOUR = [20, 9, 3];
  const CASES = [
    { name: 'the same levels', change: () => {}, differing: 0 },
    // Eight bits that widen five otherwise still hold the same level.
    { name: 'only the low three bits otherwise', change: (frame) => setPixel(frame, 5, 6, [20 << 3 | 7, 9 << 3, 3 << 3 | 1]), differing: 0 },
    { name: 'one level of red', change: (frame) => setPixel(frame, 639, 0, [21 << 3, 9 << 3, 3 << 3]), differing: 1, box: [639, 0, 639, 0] },
    // Red and blue taken the wrong way round are caught.
    { name: 'red and blue swapped', change: (frame) => setPixel(frame, 100, 200, [3 << 3, 9 << 3, 20 << 3]), differing: 1, box: [100, 200, 100, 200] },
    { name: 'two pixels far apart', change: (frame) => { setPixel(frame, 0, 479, [0, 0, 0]); setPixel(frame, 320, 10, [255, 255, 255]); },
      differing: 2, box: [0, 10, 320, 479] },
  ];
  for (const c of CASES)
    test(c.name, () => {
      const { words, frame } = screens(COLOUR);
      c.change(frame);
      const result = compareScreens(frame, words);
      assert.equal(result.differing, c.differing);
      if (c.box) assert.deepEqual([result.box.left, result.box.top, result.box.right, result.box.bottom], c.box);
      else assert.equal(result.box, null);
      assert.equal(result.cells.reduce((sum, cell) => sum + cell, 0), c.differing);
    });

  test('the verdict and the diff image: red where a cell differs, the screen dimmed elsewhere', () => {
    const { words, frame } = screens([31, 0, 0]);
    assert.equal(verdict(compareScreens(frame, words)), 'DOSBox shows the same 307,200 pixels');
    setPixel(frame, 9, 13, [0, 0, 0]);
    const result = compareScreens(frame, words);
    assert.equal(verdict(result), 'DOSBox shows 1 of the 307,200 pixels otherwise, between (9, 13) and (9, 13)');
    const { rgba, width, height } = diffPixels(frame, result.cells);
    assert.deepEqual([width, height], [160, 120]);
    const cell = (x, y) => [...rgba.subarray(4 * (y * width + x), 4 * (y * width + x) + 4)];
    assert.deepEqual(cell(2, 3), [255, 0, 0, 255]);
    assert.deepEqual(cell(0, 0), [85, 0, 0, 255]);
  });
});

describe('the end of the show told', () => {
  // A black screen with the white frame round it and a white prompt.
  function ending() {
    const { frame } = screens([0, 0, 0]);
    for (let x = 0; x < WIDTH; x++) {
      setPixel(frame, x, 0, [255, 255, 255]);
      setPixel(frame, x, HEIGHT - 1, [255, 255, 255]);
    }
    for (let y = 0; y < HEIGHT; y++) {
      setPixel(frame, 0, y, [255, 255, 255]);
      setPixel(frame, WIDTH - 1, y, [255, 255, 255]);
    }
    setPixel(frame, 300, 460, [255, 255, 255]);
    return frame;
  }
  const CASES = [
    { name: 'the frame and the prompt drawn', change: () => {}, ends: true },
    { name: 'a gap in the frame\'s right edge', change: (frame) => setPixel(frame, WIDTH - 1, 200, [255, 255, 255 - 8]), ends: false },
    { name: 'a gap in its bottom edge', change: (frame) => setPixel(frame, 17, HEIGHT - 1, [0, 0, 0]), ends: false },
    { name: 'no prompt yet', change: (frame) => setPixel(frame, 300, 460, [0, 0, 0]), ends: false },
  ];
  for (const c of CASES)
    test(c.name, () => {
      const frame = ending();
      c.change(frame);
      assert.equal(showsFrameAndPrompt(frame), c.ends);
    });

  test('a text screen is not the end of the show', () => {
    assert.equal(showsFrameAndPrompt(new Uint8Array(720 * 400 * 3).fill(255)), false);
  });
});

test('the keys DOSBox gets by their place on the keyboard, and those the browser keeps', () => {
  const key = (code, modifiers = {}) => dosboxKey({ code, ctrlKey: false, altKey: false, metaKey: false, shiftKey: false, ...modifiers });
  const CASES = [
    ['KeyA', {}, 65], ['KeyZ', { shiftKey: true }, 90], ['Digit0', {}, 48], ['Space', {}, 32], ['Enter', {}, 257],
    ['Escape', {}, 256], ['F1', {}, 290], ['F10', {}, 299], ['ArrowUp', {}, 265], ['ShiftLeft', { shiftKey: true }, 340],
    ['ControlLeft', { ctrlKey: true }, 341], ['KeyC', { ctrlKey: true }, 67], ['Pause', { ctrlKey: true }, 284],
    ['KeyX', { altKey: true }, 88], ['KeyQ', { ctrlKey: true, altKey: true }, 81], ['Numpad5', {}, 325],
    ['Tab', {}, null], ['KeyR', { ctrlKey: true }, null], ['Equal', { ctrlKey: true }, null], ['KeyA', { metaKey: true }, null],
    ['F5', {}, null], ['F11', {}, null], ['F12', {}, null], ['ArrowLeft', { altKey: true }, null], ['Unidentified', {}, null],
  ];
  for (const [code, modifiers, expected] of CASES) assert.equal(key(code, modifiers), expected, `${JSON.stringify(modifiers)} ${code}`);
});
