// The web page: the demo live on a canvas, its controls and timeline, and
// the picture maker. Query: ?turbo runs flat out, ?speed=F paces at F
// seconds of the bus clock per second, ?keys=TEXT types keys ahead as
// quarvel's --keys does. <body> carries data-state (loading, ready, then
// the states the run reports: running, paused, stepping, key-wait, text,
// ended) and, from the first key wait on, data-screen-sha256 (the screen's
// 640 x 480 words).
import { KeyMapper } from './keys.js';
import { Layout } from './layout.js';
import { PictureError, PictureMaker } from './maker.js';
import { PageRun, TICK_MS, runDemo } from './run.js';
import { Timeline } from './timeline.js';

const MIN_SPEED = 0.01, MAX_SPEED = 1000;
const body = document.body;
const element = (id) => document.getElementById(id);
const canvas = element('screen'), stage = element('stage'), player = element('player');
const messageBox = element('message'), consoleText = element('console');
const speedChoice = element('speed'), statusText = element('status');
const pauseButton = element('pause'), stepButton = element('step'), gifButton = element('gif');
const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;

// What benchmarks and tests read: when the first picture began to draw,
// when the show reached its key wait, how many frames went on the canvas,
// how long the last pair of pictures took from choosing to the new file,
// how long the last GIF took, how many runs have begun, where the run
// stands on the bus clock, where its key wait was, and the pace: the wall
// time and the bus clock's from the first tick to the key wait, and the
// wall time the pacer gave up on meanwhile, its host too busy to keep up;
// the last state the run reported with the bus clock then, and the states
// the run there is has reported so far; quarvelPageClockMs() reads the bus
// clock now.
const stats = { firstPictureMs: null, keyWaitMs: null, framesPresented: 0, importMs: null, gifMs: null,
  runsBegun: 0, emulatedMs: 0, keyWaitEmulatedMs: null, pace: null, reported: null, states: [] };
window.quarvelPageStats = stats;
window.quarvelPageClockMs = () => run?.clockMs() ?? null;

function say(text) {
  messageBox.textContent = text;
  messageBox.hidden = !text;
}

const STATUS = { loading: 'loading…', ready: 'press Play', running: 'running', paused: 'paused', stepping: 'one tick on',
  'key-wait': 'press a key (or tap the screen)', text: 'the credits', ended: 'the program has ended',
  failed: 'the virtual PC could not be loaded' };

function setState(state) {
  body.dataset.state = state;
  statusText.textContent = STATUS[state] ?? state;
  const live = ['running', 'paused', 'stepping'].includes(state);
  pauseButton.disabled = !live;
  pauseButton.textContent = ['paused', 'stepping'].includes(state) ? 'Resume' : 'Pause';
  stepButton.disabled = state !== 'paused';
  element('after').hidden = state !== 'ended';
  // Once the show plays, the introduction no longer asks for Play.
  if (!['loading', 'ready', 'failed'].includes(state)) element('play-hint').hidden = true;
  showFocusHint();
}

// Keys go to the PC while the canvas has the focus and the program runs.
const takesKeys = () => ['running', 'paused', 'stepping', 'key-wait', 'text'].includes(body.dataset.state);

function showFocusHint() {
  const shown = document.activeElement === canvas && takesKeys();
  element('focus-hint').hidden = !shown;
  body.classList.toggle('keys-to-pc', shown);
}
canvas.addEventListener('focus', showFocusHint);
canvas.addEventListener('blur', showFocusHint);

// --- the query ---

const query = new URLSearchParams(location.search);
let speed = 1;
if (query.has('turbo')) {
  speed = null;
} else if (query.has('speed')) {
  const asked = Number(query.get('speed'));
  if (query.get('speed') !== '' && asked >= MIN_SPEED && asked <= MAX_SPEED) speed = asked;
  else say(`The speed in the address must be a number from ${MIN_SPEED} to ${MAX_SPEED}, not '${query.get('speed')}'; the show runs at 1 ×.`);
}

function showSpeed() {
  const value = speed === null ? 'turbo' : String(speed);
  if (![...speedChoice.options].some((option) => option.value === value)) speedChoice.add(new Option(`${value} ×`, value));
  speedChoice.value = value;
}
showSpeed();

// --- the stage: as large as the window allows at 4:3 ---

const layout = new Layout(player, element('play-hint'));
const fitStage = () => layout.fit(element('sharp').checked);
window.addEventListener('resize', fitStage);
document.addEventListener('fullscreenchange', fitStage);
element('sharp').addEventListener('change', fitStage);
fitStage();

// --- loading, with the bytes counted ---

// Shared, the page shows its poster by its whole address.
const ogImage = document.querySelector('meta[property="og:image"]');
ogImage.content = new URL(ogImage.content, location.href).href;

const loadedBar = element('loaded');
const loading = { total: 0, done: 0, unknown: false };

async function fetchBytes(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new Error(`${name} could not be loaded (${error.message})`);
  }
  if (!response.ok) throw new Error(`${name} could not be loaded (${response.status} ${response.statusText})`);
  // Without its length (or compressed) a file's bytes cannot be counted
  // against a whole: the bar then only says that it loads.
  const size = response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length')) || 0;
  if (size === 0) loading.unknown = true;
  loading.total += size;
  const parts = [];
  let length = 0;
  for (const reader = response.body.getReader(); ;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    length += value.length;
    loading.done += value.length;
    if (loading.unknown) loadedBar.removeAttribute('value');
    else loadedBar.value = Math.min(loading.done / loading.total, 1);
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

let module, keys, maker, timeline, builtInExe, currentExe, wasmBytes, roms;
let resolveLoaded;
const loaded = new Promise((resolve) => { resolveLoaded = resolve; });

// --- the runs ---

let run = null, finished = Promise.resolve();
// Runs begin one after another: the module runs one program at a time. A
// run asked for while an earlier one still waits to begin takes its
// place, so that only the last one asked for shows.
let beginning = Promise.resolve(), runsAsked = 0;

function startRun(exe, typedAhead = [], options = {}) {
  dosbox?.leave();
  delete body.dataset.screenSha256;
  run?.stop();
  const asked = ++runsAsked;
  beginning = beginning.then(() => (asked === runsAsked ? beginRun(exe, typedAhead, options) : undefined));
  return beginning;
}

// Ends the run there is, then starts one on exe.
async function beginRun(exe, typedAhead, options) {
  run?.stop();
  await finished;
  currentExe = exe;
  stats.runsBegun++;
  stats.states = [];
  consoleText.textContent = '';
  gifReady = false;
  showGifButton();
  const started = performance.now();
  let sawPicture = false;
  const thisRun = new PageRun(module, canvas, speed, {
    onState: (state, emulatedMs) => {
      if (run !== thisRun) return;
      stats.reported = { state, emulatedMs };
      stats.states.push(state);
      if (state === 'key-wait') {
        if (stats.keyWaitMs === null) stats.keyWaitMs = performance.now() - started;
        stats.keyWaitEmulatedMs = thisRun.keyWaitMs;
        stats.pace = thisRun.firstTick && { wallMs: thisRun.keyWaitWall - thisRun.firstTick.wall,
          emulatedMs: thisRun.keyWaitMs - thisRun.firstTick.emulated, lostMs: thisRun.lostMs ?? 0 };
        if (thisRun.keyWaitMs !== undefined && timeline.lengthMs !== thisRun.keyWaitMs) timeline.setLength(thisRun.keyWaitMs);
        gifReady = true;
        showGifButton();
      }
      setState(state);
      // A link to the moment the show was held at.
      if (state === 'paused') shareMoment(stats.emulatedMs);
    },
    onConsole: (line) => { consoleText.textContent += line.replace(/\r\n/g, '\n'); },
    onScreenHash: (hex) => { if (run === thisRun) body.dataset.screenSha256 = hex; },
    onTime: (ms) => {
      if (run !== thisRun) return;
      stats.emulatedMs = ms;
      timeline.showAt(ms);
    },
    onFrame: (graphics) => {
      stats.framesPresented++;
      if (!sawPicture && graphics) {
        sawPicture = true;
        stats.firstPictureMs = performance.now();
        performance.mark('quarvel-first-picture');
      }
    },
  }, options);
  run = thisRun;
  element('timeline').disabled = false;
  finished = runDemo(module, thisRun, exe, typedAhead).then((end) => {
    if (run === thisRun && end.why !== 'stopped') setState('ended');
  }).catch((error) => {
    say(`The demo stopped: ${error.message}.`);
    setState('ended');
    console.warn(error);
  });
}

function typeKeys(bytes) {
  if (run && bytes.length) run.type(bytes);
}

// Play (and Play again, Start again): a fresh run, once the page is ready;
// the first from the moment the address names.
let playAsked = false, linkMs = 0;
async function play(exe) {
  playAsked = true;
  await loaded;
  startRun(exe ?? currentExe ?? builtInExe, [], stats.runsBegun === 0 ? { seekMs: linkMs } : {});
}

// The address names the moment paused at or sought, for sharing it.
function shareMoment(ms) {
  const address = new URL(location.href);
  address.searchParams.set('t', (ms / 1000).toFixed(2));
  history.replaceState(history.state, '', address);
}

// --- controls ---

element('play').addEventListener('click', () => {
  canvas.focus();
  // Heard while the page still loads: the show begins once it has.
  if (body.dataset.state === 'loading') {
    element('play').textContent = 'Starting…';
    statusText.textContent = 'loading; the show begins once loaded';
  }
  play();
});
element('play-again').addEventListener('click', () => {
  canvas.focus();
  play();
});
element('again').addEventListener('click', () => play());
element('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else player.requestFullscreen().catch((error) => say(`The browser did not allow fullscreen: ${error.message}.`));
});
speedChoice.addEventListener('change', () => {
  speed = speedChoice.value === 'turbo' ? null : Number(speedChoice.value);
  run?.setSpeed(speed);
});
element('screenshot').addEventListener('click', () => {
  canvas.toBlob((blob) => download(blob, 'quarvel.png'), 'image/png');
});

// A request: the state changes when the run reports it.
function togglePause() {
  if (!run) return;
  if (body.dataset.state === 'running') run.pause();
  else if (['paused', 'stepping'].includes(body.dataset.state)) run.resume();
}
pauseButton.addEventListener('click', togglePause);

// A hidden page holds the show, as Pause does, and goes on when seen again.
// Both are requests, so a page seen again before its pause was reported
// simply goes on.
let heldWhileHidden = false;
document.addEventListener('visibilitychange', () => {
  if (document.hidden && body.dataset.state === 'running') {
    heldWhileHidden = true;
    run?.pause();
  } else if (!document.hidden && heldWhileHidden) {
    heldWhileHidden = false;
    run?.resume();
  }
});
stepButton.addEventListener('click', () => run?.step());

function seek(ms) {
  if (!module) return;
  // The show is the same on every run: a fresh PC run flat out to that
  // moment shows what the screen was then.
  const paused = ['paused', 'stepping'].includes(body.dataset.state);
  shareMoment(ms);
  startRun(currentExe, [], { seekMs: ms, paused });
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The show as the runner's --record show.gif records it, made flat out on
// a module of its own so that the show on the page goes on.
// The button is there from a run's key wait on, and not while a GIF is made.
let gifReady = false, gifMaking = false;
function showGifButton() {
  gifButton.disabled = !gifReady || gifMaking;
}
gifButton.addEventListener('click', async () => {
  gifMaking = true;
  showGifButton();
  const started = performance.now(), runs = stats.runsBegun;
  const worker = new Worker(new URL('./show_worker.js', import.meta.url), { type: 'module' });
  try {
    const gif = await new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => {
        if (data.progressMs !== undefined) {
          if (stats.runsBegun === runs) statusText.textContent = `making the GIF: ${Math.min(99, Math.floor(100 * data.progressMs / timeline.lengthMs))} %`;
        } else if (data.gif) {
          resolve(data.gif);
        } else {
          reject(new Error(data.error));
        }
      };
      worker.onerror = (event) => reject(new Error(event.message || 'the GIF could not be made'));
      worker.postMessage({ wasm: wasmBytes, exe: currentExe, ...roms });
    });
    stats.gifMs = performance.now() - started;
    download(new Blob([gif], { type: 'image/gif' }), 'quarvel.gif');
    // A run begun meanwhile has its own status to show.
    statusText.textContent = stats.runsBegun === runs ? 'the GIF is made' : STATUS[body.dataset.state];
  } catch (error) {
    say(`The GIF could not be made: ${error.message}.`);
    statusText.textContent = STATUS[body.dataset.state];
  } finally {
    worker.terminate();
    gifMaking = false;
    showGifButton();
  }
});

// Keys go to the program while the canvas has the focus and the program
// runs; P pauses and resumes the show.
canvas.addEventListener('keydown', (event) => {
  if (!keys || !takesKeys()) return;
  const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
  if (plain && (event.key === 'p' || event.key === 'P') && ['running', 'paused', 'stepping'].includes(body.dataset.state)) {
    event.preventDefault();
    togglePause();
    return;
  }
  const bytes = keys.fromEvent(event);
  if (bytes === null) return;
  event.preventDefault();
  typeKeys(bytes);
});

// A tap is the key only where the program waits for one (or shows its
// credits); during the show it brings up the controls.
canvas.addEventListener('pointerup', (event) => {
  canvas.focus();
  if (event.pointerType === 'mouse') return;
  if (['key-wait', 'text'].includes(body.dataset.state)) typeKeys([0x20]);
  else showControls();
});
let controlsTimer = null;
// The controls hold a focused control: they stay while it has the focus.
const controlFocused = () => element('controls').contains(document.activeElement)
  || element('timeline-box').contains(document.activeElement);
function showControls() {
  player.classList.add('controls-shown');
  clearTimeout(controlsTimer);
  controlsTimer = setTimeout(() => { if (!controlFocused()) player.classList.remove('controls-shown'); }, 4000);
}
player.addEventListener('pointermove', (event) => { if (event.pointerType === 'mouse') showControls(); });
// In fullscreen Tab reaches the hidden controls, and brings them with it.
player.addEventListener('focusin', () => { if (controlFocused()) showControls(); });
player.addEventListener('focusout', () => { if (player.classList.contains('controls-shown')) showControls(); });

// --- Run in DOSBox: dosbox_run.js and the engine load only when pressed ---

const dosboxButton = element('dosbox');
let dosbox = null;
dosboxButton.addEventListener('click', async () => {
  await loaded;
  try {
    const { DosboxStage } = await import('./dosbox_run.js');
    dosbox ??= new DosboxStage(dosboxButton, stage, element('dosbox-row'), {
      exe: () => currentExe,
      withoutVesa: () => element('dosbox-vga').checked,
      show: { wasm: wasmBytes, ...roms },
      stats,
      // The page's show stands still meanwhile, and goes on after.
      hold: () => {
        const running = body.dataset.state === 'running';
        if (running) run.pause();
        return running;
      },
      goOn: (held) => { if (held) run?.resume(); },
    });
  } catch (error) {
    dosboxButton.replaceWith(`DOSBox could not be loaded (${error.message}).`);
    return;
  }
  dosbox.press();
});

// --- the picture maker ---

const slots = [0, 1].map((which) => ({ element: element(`slot-${which}`), file: null, picture: null }));
const fitChoice = element('fit'), ditherChoice = element('dither'), downloadButton = element('download');
let made = null;
let making = 0;  // counts the makes begun: a later one overtakes an earlier

function sizeText(bytes) {
  if (bytes < 1000) return `${bytes} bytes`;
  if (bytes < 1e6) return `${(bytes / 1e3).toFixed(1)} kB`;
  return `${(bytes / 1e6).toFixed(1)} MB`;
}

function showSlot(slot) {
  const { file, picture } = slot;
  slot.element.classList.toggle('filled', Boolean(picture));
  slot.element.querySelector('.slot-file').textContent = picture
    ? `${file.name} · ${sizeText(file.size)} · ${picture.width} × ${picture.height} pixels`
      + (picture.note && ` · ${picture.note}`)
    : 'Drop a picture here, or click to choose';
  if (picture) slot.element.querySelector('canvas').getContext('2d').putImageData(maker.preview(picture.words), 0, 0);
}

// Fills the slots from which on with files: each picture is fitted and
// dithered, and a slot whose new file cannot be used keeps what it had.
// With both slots filled the new file is made and its show starts.
async function choose(which, files) {
  say('');
  await loaded;
  const started = performance.now();
  const mine = ++making;
  statusText.textContent = 'fitting and dithering…';
  const fit = fitChoice.value, dither = ditherChoice.value;
  const failures = [];
  for (const [k, file] of files.entries()) {
    try {
      const picture = await maker.importPicture(file, fit, dither);
      if (mine !== making) return;
      Object.assign(slots[which + k], { file, picture });
      showSlot(slots[which + k]);
    } catch (error) {
      if (!(error instanceof PictureError)) console.warn(error);
      failures.push(error instanceof PictureError ? error.message : `${file.name}: ${error.message}`);
    }
  }
  if (mine !== making) return;
  say(failures.join(' · '));
  if (finishMake() && failures.length === 0) stats.importMs = performance.now() - started;
}

// Both slots' pictures again, as the fit and the dither now say.
async function remake() {
  await loaded;
  const filled = slots.filter((slot) => slot.file);
  if (filled.length === 0) return;
  const mine = ++making;
  statusText.textContent = 'fitting and dithering…';
  try {
    const pictures = [];
    for (const slot of filled) pictures.push(await maker.importPicture(slot.file, fitChoice.value, ditherChoice.value));
    if (mine !== making) return;
    filled.forEach((slot, k) => {
      slot.picture = pictures[k];
      showSlot(slot);
    });
  } catch (error) {
    if (mine === making) say(error.message);
  }
  if (mine === making) finishMake();
}

// With both pictures the new QUARVEL.EXE, and its show; true when a file
// was made.
function finishMake() {
  if (!slots.every((slot) => slot.picture)) {
    statusText.textContent = slots.some((slot) => slot.picture) ? 'now the other picture' : STATUS[body.dataset.state] ?? '';
    return false;
  }
  made = maker.container(slots[0].picture.words, slots[1].picture.words);
  downloadButton.disabled = false;
  // The new show starts where it can be seen.
  player.scrollIntoView({ block: 'start', behavior: reducedMotion ? 'auto' : 'smooth' });
  play(made);
  return true;
}

// Two files at once fill both slots, in order; one fills the slot asked
// for, or, dropped outside the slots, the first empty one.
function chooseFiles(files, which) {
  if (files.length >= 2) choose(0, files.slice(0, 2));
  else if (files.length === 1) choose(which ?? Math.max(0, slots.findIndex((slot) => slot.file === null)), files);
}

slots.forEach((slot, which) => {
  const input = slot.element.querySelector('input');
  input.addEventListener('change', () => {
    const files = [...input.files];
    input.value = '';
    chooseFiles(files, which);
  });
});

// A picture may be dropped anywhere on the page.
const slotUnder = (target) => slots.findIndex((slot) => slot.element.contains(target));
document.addEventListener('dragover', (event) => {
  if (!event.dataTransfer?.types.includes('Files')) return;
  event.preventDefault();
  body.classList.add('dragging');
  slots.forEach((slot, which) => slot.element.classList.toggle('over', which === slotUnder(event.target)));
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) {
    body.classList.remove('dragging');
    slots.forEach((slot) => slot.element.classList.remove('over'));
  }
});
document.addEventListener('drop', (event) => {
  if (!event.dataTransfer?.files.length) return;
  event.preventDefault();
  body.classList.remove('dragging');
  slots.forEach((slot) => slot.element.classList.remove('over'));
  const under = slotUnder(event.target);
  chooseFiles([...event.dataTransfer.files], under >= 0 ? under : undefined);
});

fitChoice.addEventListener('change', remake);
ditherChoice.addEventListener('change', remake);
downloadButton.addEventListener('click', () => {
  if (made) download(new Blob([made], { type: 'application/octet-stream' }), 'QUARVEL.EXE');
});

// --- start ---

async function start() {
  setState('loading');
  const [{ default: createQuarvel }, wasm, exe, bios, vgaBios] = await Promise.all([
    import('./quarvel.js'), fetchBytes('quarvel.wasm'), fetchBytes('QUARVEL.EXE'),
    fetchBytes('rom/bios.bin'), fetchBytes('rom/vgabios-stdvga.bin'),
  ]);
  wasmBytes = wasm;
  roms = { bios, vgaBios };
  // The module is given the bytes counted above, not fetched again.
  module = await createQuarvel({ wasmBinary: wasm, printErr: (text) => console.warn(text) }).catch((error) => {
    throw new Error(`quarvel.wasm could not start (${error.message})`);
  });
  module.FS.mkdir('/rom');
  module.FS.writeFile('/rom/bios.bin', bios);
  module.FS.writeFile('/rom/vgabios-stdvga.bin', vgaBios);
  keys = new KeyMapper(module);
  maker = new PictureMaker(module, exe, wasm);
  timeline = new Timeline(element('timeline'), element('chapters'), module._quarvel_web_picture_ms(),
    module._quarvel_web_fold_ms(), seek);
  builtInExe = exe;
  currentExe = exe;
  let typedAhead = [];
  if (query.has('keys')) {
    const bytes = keys.unescape(query.get('keys'));
    if (bytes instanceof Error) say(`The keys in the address cannot be typed (${bytes.message.replace(/^--keys:?\s*/, '')}); the show runs without them.`);
    else typedAhead = bytes;
  }
  // ?t=S: the show from S seconds on, as the timeline's seek goes there.
  if (query.has('t')) {
    const seconds = Number(query.get('t'));
    if (query.get('t') !== '' && seconds >= 0 && Number.isFinite(seconds)) linkMs = Math.round(seconds * 1000 / TICK_MS) * TICK_MS;
    else say(`The moment in the address must be a number of seconds, not '${query.get('t')}'; the show runs from its start.`);
  }
  resolveLoaded();
  // Play pressed while the page loaded: that run begins now.
  if (playAsked) return;
  // With reduced motion asked for, nothing moves until Play is pressed.
  if (reducedMotion) {
    setState('ready');
    return;
  }
  if (document.activeElement === document.body || document.activeElement === null) canvas.focus();
  startRun(builtInExe, typedAhead, { seekMs: linkMs });
}

// A page that cannot load says so where Play was.
start().catch((error) => {
  setState('failed');
  const door = element('door-message');
  door.textContent = `The virtual PC could not be loaded: ${error.message}. Reload the page to try again.`;
  door.hidden = false;
  console.warn(error);
});
