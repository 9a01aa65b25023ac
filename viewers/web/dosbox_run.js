// Run in DOSBox: the QUARVEL.EXE the stage shows, run as QUARVEL /VESA on
// DOSBox built for WebAssembly (npm's emulators package, copied into
// dosbox/ by the build and loaded only now), on the main thread (its
// direct mode: no cross-origin isolation). It shows in the stage and takes
// keys while its canvas has the focus (a tap is the key), until the
// credits; a click there goes back to the page's show. Once its screen
// rests with the frame and the prompt drawn (DOSBox says nothing of a key
// wait, so its frames are watched), that screen is compared with the
// page's own screen of the same file, and a second run, unseen, with its
// output in a file of DOSBox's drive, gives the credits to compare with
// the page's. Without VESA (a plain VGA) the program's words and credits
// are compared.
// <body data-dosbox> says loading, running, key-wait, credits or failed.
import { BLUE, GREEN, RED, compareScreens, diffPixels, dosboxConfig, showsFrameAndPrompt, verdict, WIDTH, HEIGHT } from './dosbox_check.js';
import { dosboxKey } from './dosbox_keys.js';

const ENGINE_DIR = 'dosbox/';
// No new frame for this long, at 640 x 480: the screen has come to rest.
const REST_MS = 1000;
const LOOK_EVERY_MS = 100;
const CREDITS_FILE = 'CREDITS.TXT', DONE_FILE = 'DONE.TXT';
// The S3 card, whose VESA BIOS offers mode 110h, or without VESA a plain
// VGA, where the program says so before its credits.
const VESA_MACHINE = 'svga_s3', VGA_MACHINE = 'vgaonly';
const NO_VESA = 'VESA video Mode 110h not supported by this Adapter';
// The engine's number for the space bar.
const SPACE = 32;

let engine = null;

// The engine's script, once: it sets window.emulators.
function loadEngine() {
  engine ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = `${ENGINE_DIR}emulators.js`;
    script.onload = () => {
      window.emulators.pathPrefix = new URL(ENGINE_DIR, document.baseURI).href;
      resolve(window.emulators);
    };
    script.onerror = () => reject(new Error(`${ENGINE_DIR}emulators.js could not be loaded`));
    document.head.append(script);
  });
  return engine;
}

// The page's own run of exe, flat out in a worker on its own module: the
// screen at the key wait and the console's text after a space.
function pageRun(show, exe) {
  const worker = new Worker(new URL('./show_worker.js', import.meta.url), { type: 'module' });
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
      if (data.screen !== undefined) resolve(data);
      else if (data.error) reject(new Error(data.error));
    };
    worker.onerror = (event) => reject(new Error(event.message || 'the page\'s own run failed'));
    worker.postMessage({ ...show, exe, screen: true });
  }).finally(() => worker.terminate());
}

const sha256Hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
  (b) => b.toString(16).padStart(2, '0')).join('');

// The bytes the engine's files took to fetch, as the browser counted them.
function engineBytes() {
  return performance.getEntriesByType('resource').filter((entry) => entry.name.includes(`/${ENGINE_DIR}`))
    .reduce((sum, entry) => sum + (entry.encodedBodySize || entry.transferSize || 0), 0);
}

export class DosboxStage {
  // DOSBox's canvas goes on the stage, what the check finds below the
  // element after. hooks: exe() the file the stage shows; withoutVesa()
  // whether DOSBox is to have a plain VGA; show, what a
  // worker run of the page's module needs ({ wasm, bios, vgaBios }); hold()
  // pauses the page's show, goOn(what hold returned) lets it go on; stats,
  // the page's figures, to which DOSBox's are added.
  constructor(button, stage, after, hooks) {
    this.button = button;
    this.label = button.textContent;
    this.stage = stage;
    this.hooks = hooks;
    this.session = null;
    this.canvas = document.createElement('canvas');
    this.canvas.id = 'dosbox-screen';
    this.canvas.tabIndex = 0;
    this.canvas.setAttribute('aria-label', 'DOSBox\'s screen; keys go to it while it has the focus');
    this.canvas.style.cssText = 'grid-area: 1 / 1; display: none; width: 100%; height: 100%; image-rendering: pixelated;';
    this.screen = stage.querySelector('#screen');
    this.context = this.canvas.getContext('2d', { alpha: false });
    stage.append(this.canvas);
    this.report = document.createElement('div');
    this.report.id = 'dosbox-check';
    this.report.setAttribute('role', 'status');
    this.report.hidden = true;
    this.report.style.cssText = 'text-align: center; padding: 0 1em 0.6em;';
    this.text = document.createElement('p');
    this.text.style.margin = '0 0 0.3em';
    this.diff = document.createElement('canvas');
    this.diff.hidden = true;
    this.diff.style.imageRendering = 'pixelated';
    this.diff.setAttribute('aria-label', 'Where DOSBox\'s screen differs: the cells in red');
    this.report.append(this.text, this.diff);
    after.after(this.report);
    this.hint = document.getElementById('focus-hint');
    this.hintText = this.hint?.textContent;
    this.canvas.addEventListener('keydown', (event) => this.key(event, true));
    this.canvas.addEventListener('keyup', (event) => this.key(event, false));
    this.canvas.addEventListener('focus', () => this.showHint(true));
    this.canvas.addEventListener('blur', () => {
      this.releaseKeys();
      this.showHint(false);
    });
    // On the credits a click goes back; at the key wait a tap is the key,
    // as on the page's own screen.
    this.canvas.addEventListener('pointerup', (event) => {
      const state = document.body.dataset.dosbox;
      if (state === 'credits') this.leave();
      else if (state === 'key-wait' && event.pointerType !== 'mouse') this.session?.ci?.simulateKeyPress(SPACE);
      else this.canvas.focus();
    });
    this.pressed = new Set();
  }

  get active() {
    return this.session !== null;
  }

  press() {
    if (this.active) this.leave();
    else this.start();
  }

  setState(state) {
    document.body.dataset.dosbox = state;
  }

  say(text) {
    this.text.textContent = text;
    this.report.hidden = !text;
  }

  showHint(shown) {
    if (!this.hint) return;
    this.hint.textContent = shown ? 'Keys go to DOSBox · Tab leaves' : this.hintText;
    this.hint.hidden = !shown;
  }

  async start() {
    const exe = this.hooks.exe();
    const session = { exe, machine: this.hooks.withoutVesa() ? VGA_MACHINE : VESA_MACHINE, ci: null, unseen: null, frame: null, sawGraphics: false, lastFrameAt: 0, rested: false,
      pressedAt: performance.now(), timer: null, ended: false, told: {} };
    this.session = session;
    const stats = { exeSha256: null, keyWaitMs: null, restMs: null, bytes: null, differing: null, credits: null,
      creditsEqual: null };
    this.hooks.stats.dosbox = stats;
    sha256Hex(exe).then((hex) => { stats.exeSha256 = hex; });
    this.held = this.hooks.hold();
    this.button.textContent = 'Back to our show';
    this.diff.hidden = true;
    this.screen.style.visibility = 'hidden';
    this.canvas.style.display = 'block';
    this.canvas.focus();
    this.setState('loading');
    this.tell(session, { screen: 'Loading DOSBox' });
    const ours = pageRun(this.hooks.show, exe);
    ours.catch(() => {});
    let emulators;
    try {
      emulators = await loadEngine();
      if (session.ended) return;
      session.ci = await emulators.dosboxDirect([dosboxConfig(['QUARVEL /VESA'], session.machine),
        { path: 'QUARVEL.EXE', contents: exe }]);
    } catch (error) {
      engine = null;
      if (!session.ended) this.failed(error);
      return;
    }
    if (session.ended) {
      session.ci.exit();
      return;
    }
    stats.bytes = engineBytes();
    this.setState('running');
    this.tell(session, { screen: `DOSBox runs QUARVEL /VESA${session.machine === VGA_MACHINE ? ' without VESA' : ''}` });
    session.ci.events().onFrame((rgb) => this.frame(session, rgb));
    if (session.machine === VGA_MACHINE) this.withoutVesa(session, stats, ours);
    else session.timer = setInterval(() => this.lookForRest(session, stats, ours), LOOK_EVERY_MS);
  }

  // Without VESA the program has no screen to show: what it says, and its
  // credits, against the page's own.
  async withoutVesa(session, stats, ours) {
    session.rested = true;
    const [credits, page] = await Promise.all([this.unseenCredits(session), ours.catch(() => null)]);
    if (session.ended) return;
    stats.credits = credits;
    stats.creditsEqual = page !== null && credits === `${NO_VESA}\r\n${page.console}`;
    this.setState('credits');
    this.tell(session, { screen: credits === null ? 'DOSBox\'s credits could not be read'
      : stats.creditsEqual ? `DOSBox says "${NO_VESA}", then gives the same credits as ours`
        : 'DOSBox says other words than ours',
    end: 'Click DOSBox\'s screen to go back to our show.' });
  }

  frame(session, rgb) {
    if (session.ended || !rgb) return;
    const width = session.ci.width(), height = session.ci.height();
    if (rgb.length !== width * height * 3) return;
    // The program's screen, then another: its credits.
    if (width === WIDTH && height === HEIGHT) session.sawGraphics = true;
    else if (session.sawGraphics) this.credits(session);
    session.frame = rgb.slice();
    session.lastFrameAt = performance.now();
    if (this.canvas.width !== width || this.canvas.height !== height) [this.canvas.width, this.canvas.height] = [width, height];
    const image = this.context.createImageData(width, height);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i + RED];
      image.data[j + 1] = rgb[i + GREEN];
      image.data[j + 2] = rgb[i + BLUE];
      image.data[j + 3] = 255;
    }
    this.context.putImageData(image, 0, 0);
  }

  async lookForRest(session, stats, ours) {
    if (session.ended || session.rested || !session.frame) return;
    const now = performance.now();
    if (now - session.lastFrameAt < REST_MS || session.frame.length !== WIDTH * HEIGHT * 3) return;
    if (!showsFrameAndPrompt(session.frame)) return;
    session.rested = true;
    clearInterval(session.timer);
    stats.keyWaitMs = session.lastFrameAt - session.pressedAt;
    stats.restMs = now - session.pressedAt;
    const screen = session.frame;
    this.setState('key-wait');
    this.tell(session, { screen: 'DOSBox waits for a key; comparing its screen with ours' });
    let page;
    try {
      page = await ours;
      if (!page.screen) throw new Error('it never waited for a key');
    } catch (error) {
      this.tell(session, { screen: `The page's own run of this file failed (${error.message}): there is nothing to compare DOSBox's screen with.` });
      return;
    }
    if (session.ended) return;
    const result = compareScreens(screen, page.screen);
    stats.differing = result.differing;
    if (result.differing > 0) {
      const { rgba, width, height } = diffPixels(screen, result.cells);
      [this.diff.width, this.diff.height] = [width, height];
      this.diff.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
      this.diff.hidden = false;
    }
    this.tell(session, { screen: `${verdict(result)} at its key wait, ${(stats.keyWaitMs / 1000).toFixed(1)} s after the button`,
      credits: '; comparing the credits' });
    const credits = await this.unseenCredits(session);
    if (session.ended) return;
    stats.credits = credits;
    stats.creditsEqual = credits === page.console;
    this.tell(session, { credits: credits === null ? '; DOSBox\'s credits could not be read'
      : stats.creditsEqual ? ', and the same credits' : ', but other credits than ours' });
  }

  // What the check has found so far, and what to do at the end.
  tell(session, news) {
    Object.assign(session.told, news);
    const { screen, credits, end } = session.told;
    this.say([screen && `${screen}${credits ?? ''}.`, end].filter(Boolean).join(' '));
  }

  // A second run of the same file, unseen, its key from a file and its
  // output into one: what DOS wrote, or null.
  async unseenCredits(session) {
    let ci;
    try {
      ci = await (await loadEngine()).dosboxDirect([
        dosboxConfig([`QUARVEL /VESA < KEY.TXT > ${CREDITS_FILE}`, `echo done> ${DONE_FILE}`], session.machine),
        { path: 'QUARVEL.EXE', contents: session.exe }, { path: 'KEY.TXT', contents: new Uint8Array([SPACE]) }]);
    } catch {
      return null;
    }
    session.unseen = ci;
    try {
      while (!session.ended) {
        await new Promise((resolve) => setTimeout(resolve, LOOK_EVERY_MS * 2));
        // Only a file that is there is asked for: the engine never answers for one that is not.
        const files = (await ci.fsTree()).nodes ?? [];
        if (files.some((node) => node.name === DONE_FILE)) return new TextDecoder('latin1').decode(await ci.fsReadFile(CREDITS_FILE));
      }
      return null;
    } finally {
      // Left meanwhile, the run has been ended with the rest.
      if (!session.ended) ci.exit();
      session.unseen = null;
    }
  }

  // The program has left its screen: at the credits, or, before any key
  // wait, at its end.
  credits(session) {
    if (document.body.dataset.dosbox === 'credits') return;
    if (!session.rested) {
      session.rested = true;
      clearInterval(session.timer);
      this.tell(session, { screen: 'The program left its screen in DOSBox before it waited for a key' });
    }
    this.setState('credits');
    this.tell(session, { end: 'Click DOSBox\'s screen to go back to our show.' });
  }

  failed(error) {
    console.warn(error);
    this.end();
    this.setState('failed');
    const note = document.createElement('span');
    note.id = 'dosbox-failed';
    note.textContent = `DOSBox could not be loaded (${error.message}).`;
    this.button.replaceWith(note);
    this.say('');
    this.hooks.goOn(this.held);
  }

  // Back to the page's show.
  leave() {
    if (!this.active) return;
    this.end();
    this.say('');
    delete document.body.dataset.dosbox;
    this.hooks.goOn(this.held);
  }

  end() {
    const session = this.session;
    this.session = null;
    session.ended = true;
    clearInterval(session.timer);
    session.ci?.exit();
    session.unseen?.exit();
    this.releaseKeys();
    this.canvas.style.display = 'none';
    this.screen.style.visibility = '';
    this.button.textContent = this.label;
    this.showHint(false);
  }

  key(event, down) {
    const ci = this.session?.ci;
    const code = dosboxKey(event);
    if (!ci || code === null) return;
    event.preventDefault();
    if (down) this.pressed.add(code);
    else this.pressed.delete(code);
    ci.sendKeyEvent(code, down);
  }

  // Keys held when the canvas loses the focus are let go, as DOSBox would
  // otherwise hold them down.
  releaseKeys() {
    const ci = this.session?.ci;
    for (const code of this.pressed) ci?.sendKeyEvent(code, false);
    this.pressed.clear();
  }
}
