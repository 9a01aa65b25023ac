// The page's side of one run of the demo (displays/web/web_run.cpp calls
// these through Module.quarvelPage): the pacer that holds the show to the
// bus clock at the chosen speed, pausing and stepping, the frames on the
// canvas, the key wait, the keys typed ahead, the console lines, and
// stopping.

// A host that falls further behind than this is not made to race to catch
// up: the pacer starts afresh, as the native one does.
const MAX_LAG_MS = 100;
// Flat out, the page still gets its thread back this often, to draw and
// to take keys.
const SLICE_MS = 16;
// One tick of the bus clock, what Step advances.
export const TICK_MS = 1000 / 60;

function nextMessage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

export class PageRun {
  // speed: seconds of the bus clock per second of wall time, or null for
  // flat out. events: onState(state), onConsole(text), onScreenHash(hex),
  // onFrame(graphics: whether the screen is in a graphics mode),
  // onResize() when the frame takes another size, onTime(emulatedMs).
  // options.seekMs: the run goes flat out, drawing nothing, up to that
  // moment of the bus clock, and is paused there when options.paused.
  constructor(module, canvas, speed, events, { seekMs = 0, paused = false } = {}) {
    this.module = module;
    this.context = canvas.getContext('2d', { alpha: false });
    this.events = events;
    this.typed = [];
    this.stopping = false;
    this.wake = null;
    this.graphics = false;
    this.seekMs = seekMs;
    this.pauseAtSeek = paused;
    this.paused = false;
    this.steps = 0;
    this.unpause = null;
    this.pending = null;
    this.emulatedMs = 0;
    this.lostMs = 0;
    this.lastYield = performance.now();
    this.setSpeed(speed);
  }

  setSpeed(speed) {
    this.speed = speed;
    this.anchor = null;
  }

  get seeking() {
    return this.emulatedMs < this.seekMs - 1e-6;
  }

  type(bytes) {
    if (!bytes.length) return;
    this.typed.push(...bytes);
    this.resume();
  }

  // The screen and the bus clock stand still from the next tick on.
  pause() {
    this.paused = true;
  }

  unpauseNow() {
    this.paused = false;
    this.anchor = null;
    this.release();
  }

  // While paused: one tick of the bus clock more.
  step() {
    if (!this.paused) return;
    this.steps++;
    this.release();
  }

  release() {
    const unpause = this.unpause;
    this.unpause = null;
    unpause?.();
  }

  // Ends the run at its next look at the page, as closing the window does.
  stop() {
    this.stopping = true;
    this.resume();
    this.release();
  }

  resume() {
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  }

  // --- called by the module ---

  // At each tick of the bus clock: whether the page takes its thread back
  // now (the frame shown, then yieldToPage).
  tick(emulatedMs) {
    const yields = this.pace(emulatedMs);
    this.inTick = yields === 1;
    return yields;
  }

  pace(emulatedMs) {
    const seeking = this.seeking;
    this.emulatedMs = emulatedMs;
    const now = performance.now();
    if (seeking) {
      if (this.seeking) return now - this.lastYield >= SLICE_MS ? 1 : 0;
      // Arrived: from here the run is shown.
      if (this.pauseAtSeek) this.paused = true;
      this.anchor = null;
      return 1;
    }
    if (this.paused) return 1;
    this.firstTick ??= { wall: now, emulated: emulatedMs };
    if (this.speed === null) return now - this.lastYield >= SLICE_MS ? 1 : 0;
    if (this.anchor !== null && now - this.wallFor(emulatedMs) > MAX_LAG_MS) {
      // The wall time the host could not keep up with: given up, not raced for.
      this.lostMs += now - this.wallFor(emulatedMs);
      this.anchor = null;
    }
    if (this.anchor === null) this.anchor = { wall: now, emulated: emulatedMs };
    // This tick is due at its own moment of wall time, whatever the
    // screen's refresh rate: ahead of it, the page waits for it.
    this.due = this.wallFor(emulatedMs);
    return this.due > now || now - this.lastYield >= SLICE_MS ? 1 : 0;
  }

  wallFor(emulatedMs) {
    return this.anchor.wall + (emulatedMs - this.anchor.emulated) / this.speed;
  }

  async yieldToPage() {
    if (this.seeking) {
      await nextMessage();
    } else if (this.paused) {
      this.draw();
      this.events.onTime?.(this.emulatedMs);
      if (this.steps > 0) {
        this.steps--;
      } else {
        while (this.paused && !this.stopping && this.steps === 0) await new Promise((resolve) => { this.unpause = resolve; });
        if (this.steps > 0) this.steps--;
      }
    } else {
      const ahead = this.speed === null ? 0 : this.due - performance.now();
      if (ahead > 0) await sleep(ahead);
      this.draw();
      this.events.onTime?.(this.emulatedMs);
      if (ahead <= 0) await nextMessage();
    }
    this.inTick = false;
    this.lastYield = performance.now();
  }

  // The frame is put on the canvas when its moment comes (draw), not when
  // the module has it ready.
  present(pointer, width, height) {
    this.pending = { pointer, width, height };
    if (this.seeking) return;
    // Frames shown outside the pacer (at the key wait, at the end) go at once.
    if (!this.inTick) this.draw();
  }

  draw() {
    if (!this.pending) return;
    const { pointer, width, height } = this.pending;
    this.pending = null;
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
    this.keyWaitMs = this.emulatedMs;
    this.keyWaitWall = performance.now();
    sha256Hex(screen).then((hex) => this.events.onScreenHash(hex));
  }

  waitForKey() {
    // A seek past the key wait ends here.
    this.seekMs = 0;
    this.draw();
    if (this.stopping || this.typed.length) return Promise.resolve();
    this.events.onTime?.(this.emulatedMs);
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
// With recordGif the run is recorded to the module's /show.gif.
export async function runDemo(module, run, exe, keys, { recordGif = false } = {}) {
  module.quarvelPage = run;
  run.lastYield = performance.now();
  const exePointer = module._malloc(exe.length), keyPointer = module._malloc(Math.max(keys.length, 1));
  module.HEAPU8.set(exe, exePointer);
  module.HEAPU8.set(keys, keyPointer);
  try {
    run.events.onState('running');
    const result = await module.ccall('quarvel_web_run', 'number', ['number', 'number', 'number', 'number', 'number'],
      [exePointer, exe.length, keyPointer, keys.length, recordGif ? 1 : 0], { async: true });
    if (result < 0) throw new Error('the virtual PC could not start');
    return { why: ['exit', 'break', 'keys-exhausted', 'stopped'][result >> 8], status: result & 0xFF };
  } finally {
    module._free(exePointer);
    module._free(keyPointer);
  }
}
