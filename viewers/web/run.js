// The page's side of one run of the demo (viewers/web/web_run.cpp calls
// these through Module.quarvelPage). The run's pace, its pause and step,
// its key wait and its states are the live core's, in the module, as the
// window's and the terminal's are: here are only what the page hands it
// (the keys typed, the requests of its controls, a sleep and a wait that
// give the browser its thread back) and what it hands the page (frames for
// the canvas, the states it reports, the console lines).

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

export async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

export class PageRun {
  // speed: seconds of the bus clock per second of wall time, or null for
  // flat out. events: onState(state, emulatedMs) with each state the run
  // reports (running, paused, stepping, key-wait, text, ended),
  // onConsole(text), onScreenHash(hex), onFrame(graphics: whether the
  // screen is in a graphics mode), onResize() when the frame takes another
  // size, onTime(emulatedMs). options.seekMs: the run goes flat out,
  // drawing nothing, up to that moment of the bus clock, and is held there
  // when options.paused.
  constructor(module, canvas, speed, events, { seekMs = 0, paused = false } = {}) {
    this.module = module;
    this.context = canvas.getContext('2d', { alpha: false });
    this.events = events;
    this.speed = speed;
    this.seekMs = seekMs;
    this.pauseAtSeek = paused;
    this.typed = [];
    this.stopping = false;
    this.pauseAsked = null;
    this.stepsAsked = 0;
    this.speedAsked = null;
    this.wake = null;
    this.lastState = null;
    this.emulatedMs = 0;
    this.lastYield = performance.now();
  }

  // --- what the page asks of the run; each is a request, which the run
  // answers with the state it reaches ---

  type(bytes) {
    if (!bytes.length) return;
    this.typed.push(...bytes);
    this.wakeUp();
  }

  // Hold the show: "paused" is reported once it is held.
  pause() {
    this.pauseAsked = true;
    this.wakeUp();
  }

  resume() {
    this.pauseAsked = false;
    this.wakeUp();
  }

  // While held: one tick of the bus clock more.
  step() {
    this.stepsAsked++;
    this.wakeUp();
  }

  setSpeed(speed) {
    this.speed = speed;
    this.speedAsked = speed ?? 0;
    this.wakeUp();
  }

  // Ends the run at its next look at the page, as closing the window does.
  stop() {
    this.stopping = true;
    this.wakeUp();
  }

  // Where the bus clock stands now.
  clockMs() {
    const ms = this.module._quarvel_web_clock_ms();
    return ms < 0 ? this.emulatedMs : ms;
  }

  wakeUp() {
    const wake = this.wake;
    this.wake = null;
    wake?.();
  }

  // --- called by the module ---

  async sleep(ms) {
    await (ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : nextMessage());
    this.lastYield = performance.now();
  }

  yieldDue() {
    return performance.now() - this.lastYield >= SLICE_MS;
  }

  // Up to ms for something from the page (no more than a turn of the
  // browser's loop when 0).
  async waitInput(ms) {
    if (ms > 0 && !this.stopping && !this.typed.length && this.pauseAsked === null && !this.stepsAsked
      && this.speedAsked === null) {
      await new Promise((resolve) => {
        const timer = setTimeout(() => this.wakeUp(), ms);
        this.wake = () => {
          clearTimeout(timer);
          resolve();
        };
      });
    } else {
      await nextMessage();
    }
    this.lastYield = performance.now();
  }

  // Rows [first, end) of the frame changed since the last.
  present(pointer, width, height, first, end, graphics) {
    const canvas = this.context.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      [canvas.width, canvas.height] = [width, height];
      this.events.onResize?.();
    }
    const pixels = new Uint8ClampedArray(this.module.HEAPU8.buffer, pointer, width * height * 4);
    this.context.putImageData(new ImageData(pixels, width, height), 0, 0, 0, first, width, end - first);
    this.events.onFrame(graphics !== 0);
    this.emulatedMs = this.clockMs();
    this.events.onTime?.(this.emulatedMs);
  }

  state(state, emulatedMs) {
    this.lastState = state;
    this.emulatedMs = emulatedMs;
    const now = performance.now();
    if (state === 'running') this.firstTick ??= { wall: now, emulated: emulatedMs };
    if (state === 'key-wait') this.lostMs = this.module._quarvel_web_lost_ms();
    this.events.onTime?.(emulatedMs);
    this.events.onState(state, emulatedMs);
  }

  firstKeyWait(pointer, bytes) {
    const screen = this.module.HEAPU8.slice(pointer, pointer + bytes);
    this.keyWaitMs = this.clockMs();
    this.keyWaitWall = performance.now();
    sha256Hex(screen).then((hex) => this.events.onScreenHash(hex));
  }

  takeKeys(buffer, capacity) {
    const keys = this.typed.splice(0, capacity);
    this.module.HEAPU8.set(keys, buffer);
    return keys.length;
  }

  stopAsked() {
    return this.stopping;
  }

  takePause() {
    const asked = this.pauseAsked;
    this.pauseAsked = null;
    return asked === null ? -1 : Number(asked);
  }

  takeSteps() {
    const steps = this.stepsAsked;
    this.stepsAsked = 0;
    return steps;
  }

  takeSpeed() {
    const speed = this.speedAsked;
    this.speedAsked = null;
    return speed ?? -1;
  }

  consoleLine(pointer, length) {
    this.events.onConsole(new TextDecoder('latin1').decode(this.module.HEAPU8.subarray(pointer, pointer + length)));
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
    const result = await module.ccall('quarvel_web_run', 'number',
      ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number'],
      [exePointer, exe.length, keyPointer, keys.length, recordGif ? 1 : 0, run.speed ?? 0, run.seekMs ?? 0,
        run.pauseAtSeek ? 1 : 0], { async: true });
    if (result < 0) throw new Error('the virtual PC could not start');
    return { why: ['exit', 'break', 'keys-exhausted', 'stopped'][result >> 8], status: result & 0xFF };
  } finally {
    module._free(exePointer);
    module._free(keyPointer);
  }
}
