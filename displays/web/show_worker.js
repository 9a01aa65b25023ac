// A show run flat out off the page's thread, on a module of its own, while
// the page's own run goes on: it records the show as the runner's --record
// does, up to its first key wait, with the GIF encoder the runner uses.
// Message in: { wasm, exe, bios, vgaBios } (bytes); out: { progressMs }
// now and then, then { gif } (bytes) or { error }.
import createQuarvel from './quarvel.js';
import { runDemo } from './run.js';

const GIF_FILE = '/show.gif';
const PROGRESS_EVERY_MS = 100;
// The runner's keys when none are given: one space.
const DEFAULT_KEYS = [0x20];

// The page's side of a run that shows nothing and never waits: flat out,
// and stopped at its first key wait, where the recording ends.
class UnseenRun {
  constructor(module) {
    this.module = module;
    this.speed = null;
    this.keyWaitSeen = false;
    this.lastProgress = 0;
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
  firstKeyWait() { this.keyWaitSeen = true; }
  takeKeys() { return 0; }
  stopAsked() { return this.keyWaitSeen; }
  takePause() { return -1; }
  takeSteps() { return 0; }
  takeSpeed() { return -1; }
  consoleLine() {}
}

onmessage = async ({ data }) => {
  try {
    const module = await createQuarvel({ wasmBinary: data.wasm, printErr: () => {} });
    module.FS.mkdir('/rom');
    module.FS.writeFile('/rom/bios.bin', data.bios);
    module.FS.writeFile('/rom/vgabios-stdvga.bin', data.vgaBios);
    await runDemo(module, new UnseenRun(module), data.exe, DEFAULT_KEYS, { recordGif: true });
    const gif = module.FS.readFile(GIF_FILE);
    postMessage({ gif }, [gif.buffer]);
  } catch (error) {
    postMessage({ error: error.message });
  }
};
