// The page's side of one run of the demo (displays/web/web_run.cpp calls
// these through Module.quarvelPage): the pacer that holds the show to the
// period PC at the chosen speed, the frames on the canvas, the key wait,
// the keys typed ahead, the console lines, and stopping.

// A host that falls further behind than this is not made to race to catch
// up: the pacer starts afresh, as the native one does.
const MAX_LAG_MS = 100;
// Flat out, the page still gets its thread back this often, to draw and
// to take keys.
const TURBO_SLICE_MS = 16;
// A show faster than the screen gives a frame to each of the screen's
// refreshes, and runs on between them.
const FRAME_MS = 1000 / 60;

function nextMessage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

export async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

export class PageRun {
  // speed: a factor of the period PC's pace, or null for flat out.
  // events: onState(state), onConsole(text), onScreenHash(hex),
  // onFrame(graphics: whether the screen is in a graphics mode), onResize()
  // when the module's frame takes another size.
  constructor(module, canvas, speed, events) {
    this.module = module;
    this.context = canvas.getContext('2d', { alpha: false });
    this.events = events;
    this.typed = [];
    this.stopping = false;
    this.wake = null;
    this.graphics = false;
    this.setSpeed(speed);
  }

  setSpeed(speed) {
    this.speed = speed;
    this.anchor = null;
  }

  type(bytes) {
    if (!bytes.length) return;
    this.typed.push(...bytes);
    this.resume();
  }

  // Ends the run at its next look at the page, as closing the window does.
  stop() {
    this.stopping = true;
    this.resume();
  }

  resume() {
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  }

  // --- called by the module ---

  tick(emulatedMs) {
    const now = performance.now();
    if (this.speed === null) return now - this.lastYield >= TURBO_SLICE_MS ? 1 : 0;
    if (this.anchor === null || now - this.wallFor(emulatedMs) > MAX_LAG_MS)
      this.anchor = { wall: now, emulated: emulatedMs };
    this.due = this.wallFor(emulatedMs);
    // Ahead of the wall clock by more than half a screen refresh: this
    // frame waits for the screen.
    return this.due > now + FRAME_MS / 2 || now - this.lastYield >= FRAME_MS ? 1 : 0;
  }

  wallFor(emulatedMs) {
    return this.anchor.wall + (emulatedMs - this.anchor.emulated) / this.speed;
  }

  async yieldToPage() {
    if (this.speed === null) await nextMessage();
    else await nextFrame();
    this.lastYield = performance.now();
  }

  present(pointer, width, height) {
    const canvas = this.context.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      [canvas.width, canvas.height] = [width, height];
      this.events.onResize?.();
    }
    const pixels = new Uint8ClampedArray(this.module.HEAPU8.buffer, pointer, width * height * 4);
    this.context.putImageData(new ImageData(pixels, width, height), 0, 0);
    this.events.onFrame(this.graphics);
  }

  firstKeyWait(pointer, bytes) {
    const screen = this.module.HEAPU8.slice(pointer, pointer + bytes);
    sha256Hex(screen).then((hex) => this.events.onScreenHash(hex));
  }

  waitForKey() {
    if (this.stopping || this.typed.length) return Promise.resolve();
    this.events.onState('key-wait');
    return new Promise((resolve) => {
      this.wake = () => {
        // The wait took no emulated time: the show goes on from here.
        this.anchor = null;
        if (!this.stopping) this.events.onState('running');
        resolve();
      };
    });
  }

  takeKeys(buffer, capacity) {
    const keys = this.typed.splice(0, capacity);
    this.module.HEAPU8.set(keys, buffer);
    return keys.length;
  }

  stopAsked() {
    return this.stopping;
  }

  consoleLine(pointer, length) {
    this.events.onConsole(new TextDecoder('latin1').decode(this.module.HEAPU8.subarray(pointer, pointer + length)));
  }

  modeChanged(mode, text) {
    this.graphics = !text;
    if (text && !this.stopping) this.events.onState('text');
  }
}

// Runs the demo once on exe (the bytes of a QUARVEL.EXE) with keys typed
// ahead; resolves to how it ended: { why, status } (why: exit, break,
// keys-exhausted, stopped), or rejects when the module could not start it.
export async function runDemo(module, run, exe, keys) {
  module.quarvelPage = run;
  run.lastYield = performance.now();
  const exePointer = module._malloc(exe.length), keyPointer = module._malloc(Math.max(keys.length, 1));
  module.HEAPU8.set(exe, exePointer);
  module.HEAPU8.set(keys, keyPointer);
  try {
    run.events.onState('running');
    const result = await module.ccall('quarvel_web_run', 'number', ['number', 'number', 'number', 'number', 'number'],
      [exePointer, exe.length, keyPointer, keys.length, 0], { async: true });
    if (result < 0) throw new Error('the virtual PC could not start');
    return { why: ['exit', 'break', 'keys-exhausted', 'stopped'][result >> 8], status: result & 0xFF };
  } finally {
    module._free(exePointer);
    module._free(keyPointer);
  }
}
