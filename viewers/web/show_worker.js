// A show run flat out off the page's thread, on a module of its own, while
// the page's own run goes on: it records the show as the runner's --record
// does, up to its first key wait, with the GIF encoder the runner uses; or,
// with screen set, it gives the screen at the key wait and, a space typed,
// the console's text, for Run in DOSBox to compare with.
// Message in: { wasm, exe, bios, vgaBios } (bytes), screen; out:
// { progressMs } now and then, then { gif } (bytes), { screen, console }
// (the 640 x 480 words, the text) or { error }.
import createQuarvel from './quarvel.js';
import { runDemo } from './run.js';

const GIF_FILE = '/show.gif';
const PROGRESS_EVERY_MS = 100;
// The 640 x 480 words of the graphics screen.
const SCREEN_BYTES = 640 * 480 * 2;
// The runner's keys when none are given: one space.
const DEFAULT_KEYS = [0x20];

// The page's side of a run that shows nothing and never waits; with
// toTheEnd it goes on past the key wait, keeping the screen and the
// console.
class UnseenRun {
  constructor(module, toTheEnd = false) {
    this.module = module;
    this.speed = null;
    this.keyWaitSeen = false;
    this.lastProgress = 0;
    this.toTheEnd = toTheEnd;
    this.screen = null;
    this.console = '';
  }

  async sleep() {}
  yieldDue() {
    const now = performance.now();
    if (now - this.lastProgress < PROGRESS_EVERY_MS) return false;
    this.lastProgress = now;
    postMessage({ progressMs: this.module._quarvel_web_clock_ms() });
    return false;
  }
  async waitInput() {}
  present() {}
  state() {}
  // The recording ends at the first key wait: the run need go no further.
  firstKeyWait(pointer, bytes) {
    this.keyWaitSeen = true;
    if (this.toTheEnd && bytes >= SCREEN_BYTES) this.screen = new Uint16Array(this.module.HEAPU8.slice(pointer, pointer + SCREEN_BYTES).buffer);
  }
  takeKeys() { return 0; }
  stopAsked() { return this.keyWaitSeen && !this.toTheEnd; }
  takePause() { return -1; }
  takeSteps() { return 0; }
  takeSpeed() { return -1; }
  consoleLine(pointer, length) {
    if (this.toTheEnd) this.console += new TextDecoder('latin1').decode(this.module.HEAPU8.subarray(pointer, pointer + length));
  }
}

onmessage = async ({ data }) => {
  try {
    const module = await createQuarvel({ wasmBinary: data.wasm, printErr: () => {} });
    module.FS.mkdir('/rom');
    module.FS.writeFile('/rom/bios.bin', data.bios);
    module.FS.writeFile('/rom/vgabios-stdvga.bin', data.vgaBios);
    const run = new UnseenRun(module, Boolean(data.screen));
    await runDemo(module, run, data.exe, DEFAULT_KEYS, { recordGif: !data.screen });
    if (data.screen) {
      postMessage({ screen: run.screen, console: run.console }, run.screen ? [run.screen.buffer] : []);
      return;
    }
    const gif = module.FS.readFile(GIF_FILE);
    postMessage({ gif }, [gif.buffer]);
  } catch (error) {
    postMessage({ error: error.message });
  }
};
