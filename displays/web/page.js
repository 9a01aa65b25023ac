// The web page: the demo live on a canvas, its controls and timeline, and
// the picture maker. Query: ?turbo runs flat out, ?speed=F paces at F
// seconds of the bus clock per second, ?keys=TEXT types keys ahead as
// quarvel's --keys does. <body> carries data-state (loading, ready, then
// the states the run reports: running, paused, stepping, key-wait, text,
// ended) and, from the first key wait on, data-screen-sha256 (the screen's
// 640 x 480 words).
import { KeyMapper } from './keys.js';
import { PictureError, PictureMaker } from './maker.js';
import { PageRun, runDemo } from './run.js';
import { Timeline } from './timeline.js';

const MIN_SPEED = 0.01, MAX_SPEED = 1000;
const ASPECT = 4 / 3;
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
  'key-wait': 'press a key (or tap the screen)', text: 'the credits', ended: 'the program has ended' };

function setState(state) {
  body.dataset.state = state;
  statusText.textContent = STATUS[state] ?? state;
  const live = ['running', 'paused', 'stepping'].includes(state);
  pauseButton.disabled = !live;
  pauseButton.textContent = state === 'running' ? 'Pause' : 'Resume';
  stepButton.disabled = state !== 'paused';
  element('after').hidden = state !== 'ended';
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

function fitStage() {
  const full = document.fullscreenElement === player;
  // Outside fullscreen the timeline and the controls stay on the first screen.
  const below = full ? 0 : element('focus-hint').offsetHeight + element('timeline-box').offsetHeight + element('controls').offsetHeight;
  const width = full ? window.innerWidth : document.documentElement.clientWidth;
  const height = Math.max(window.innerHeight - below, 120);
  let shown = Math.min(width, height * ASPECT);
  if (element('sharp').checked) {
    // Whole device pixels for each of the frame's: sharp, if smaller.
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.floor(shown * ratio / canvas.width);
    if (scale >= 1) shown = scale * canvas.width / ratio;
  }
  stage.style.width = `${shown}px`;
  stage.style.height = `${shown / ASPECT}px`;
}
window.addEventListener('resize', fitStage);
document.addEventListener('fullscreenchange', fitStage);
element('sharp').addEventListener('change', fitStage);
fitStage();

// --- loading, with the bytes counted ---

const loadedBar = element('loaded');
const loading = { total: 0, done: 0, unknown: false };

async function fetchBytes(name) {
  const response = await fetch(name);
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
  gifButton.disabled = true;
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
        gifButton.disabled = false;
      }
      setState(state);
    },
    onConsole: (line) => { consoleText.textContent += line.replace(/\r\n/g, '\n'); },
    onScreenHash: (hex) => { if (run === thisRun) body.dataset.screenSha256 = hex; },
    onResize: fitStage,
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

// Play (and Play again, Start again): a fresh run, once the page is ready.
let playAsked = false;
async function play(exe) {
  playAsked = true;
  await loaded;
  startRun(exe ?? currentExe ?? builtInExe);
}

// --- controls ---

element('play').addEventListener('click', () => {
  canvas.focus();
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
stepButton.addEventListener('click', () => run?.step());

function seek(ms) {
  if (!module) return;
  // The show is the same on every run: a fresh PC run flat out to that
  // moment shows what the screen was then.
  const paused = ['paused', 'stepping'].includes(body.dataset.state);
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
gifButton.addEventListener('click', async () => {
  gifButton.disabled = true;
  const started = performance.now();
  const worker = new Worker(new URL('./show_worker.js', import.meta.url), { type: 'module' });
  try {
    const gif = await new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => {
        if (data.progressMs !== undefined) {
          statusText.textContent = `making the GIF: ${Math.min(99, Math.floor(100 * data.progressMs / timeline.lengthMs))} %`;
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
    statusText.textContent = 'the GIF is made';
  } catch (error) {
    say(`The GIF could not be made: ${error.message}.`);
  } finally {
    worker.terminate();
    gifButton.disabled = false;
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
function showControls() {
  player.classList.add('controls-shown');
  clearTimeout(controlsTimer);
  controlsTimer = setTimeout(() => player.classList.remove('controls-shown'), 4000);
}
player.addEventListener('pointermove', (event) => { if (event.pointerType === 'mouse') showControls(); });

// --- the picture maker ---

const slots = [0, 1].map((which) => ({ element: element(`slot-${which}`), file: null }));
const fitChoice = element('fit'), ditherChoice = element('dither'), downloadButton = element('download');
let made = null;
let making = 0;  // counts the makes begun: a later one overtakes an earlier

function sizeText(bytes) {
  if (bytes < 1000) return `${bytes} bytes`;
  if (bytes < 1e6) return `${(bytes / 1e3).toFixed(1)} kB`;
  return `${(bytes / 1e6).toFixed(1)} MB`;
}

function showSlot(slot, info) {
  slot.element.classList.toggle('filled', Boolean(info));
  slot.element.querySelector('.slot-file').textContent = info
    ? `${info.name} · ${sizeText(info.bytes)} · ${info.width} × ${info.height} pixels`
    : 'Drop a picture here, or click to choose';
}

// Checks the files for their slots (which: the first slot's number), then
// makes the pictures and the file.
async function choose(which, files) {
  say('');
  await loaded;
  const started = performance.now();
  const checked = await Promise.allSettled(files.map((file) => maker.check(file)));
  checked.forEach((result, k) => {
    if (result.status !== 'fulfilled') return;
    slots[which + k].file = files[k];
    showSlot(slots[which + k], { name: files[k].name, bytes: files[k].size, ...result.value });
  });
  const failed = checked.find((result) => result.status === 'rejected');
  if (failed) {
    const error = failed.reason;
    if (!(error instanceof PictureError)) console.warn(error);
    say(error instanceof PictureError ? error.message : `${files[checked.indexOf(failed)].name}: ${error.message}`);
    if (checked.every((result) => result.status === 'rejected')) return;
  }
  if (await make() && !failed) stats.importMs = performance.now() - started;
}

// The pictures in the slots fitted and dithered, shown, and with both the
// new QUARVEL.EXE and its show; true when a file was made.
async function make() {
  await loaded;
  const mine = ++making;
  const ready = slots.map((slot) => slot.file !== null);
  statusText.textContent = ready.every(Boolean) ? 'fitting and dithering…' : 'now the other picture';
  let pictures;
  try {
    pictures = await Promise.all(slots.map((slot, which) => (ready[which]
      ? maker.importPicture(slot.file, fitChoice.value, ditherChoice.value) : null)));
  } catch (error) {
    if (mine === making) {
      say(error.message);
      statusText.textContent = STATUS[body.dataset.state] ?? '';
    }
    return false;
  }
  if (mine !== making) return false;
  pictures.forEach((words, which) => {
    if (words) slots[which].element.querySelector('canvas').getContext('2d').putImageData(maker.preview(words), 0, 0);
  });
  if (!pictures.every(Boolean)) return false;
  made = maker.container(pictures[0], pictures[1]);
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

fitChoice.addEventListener('change', () => { if (slots.some((slot) => slot.file)) make(); });
ditherChoice.addEventListener('change', () => { if (slots.some((slot) => slot.file)) make(); });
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
  module = await createQuarvel({ wasmBinary: wasm, printErr: (text) => console.warn(text) });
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
  resolveLoaded();
  // Play pressed while the page loaded: that run begins now.
  if (playAsked) return;
  // With reduced motion asked for, nothing moves until Play is pressed.
  if (reducedMotion) {
    setState('ready');
    return;
  }
  if (document.activeElement === document.body || document.activeElement === null) canvas.focus();
  startRun(builtInExe, typedAhead);
}

start().catch((error) => {
  say(`The page could not start: ${error.message}.`);
  console.warn(error);
});
