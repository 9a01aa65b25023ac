// The web page: the demo live on a canvas, its controls, and the picture
// maker. Query: ?turbo runs flat out, ?speed=F paces at F times a period
// PC, ?keys=TEXT types keys ahead as quarvel's --keys does. <body> carries
// data-state (loading, running, key-wait, text, ended) and, from the first
// key wait on, data-screen-sha256 (the screen's 640 x 480 words).
import createQuarvel from './quarvel.js';
import { KeyMapper } from './keys.js';
import { PictureError, PictureMaker } from './maker.js';
import { PageRun, runDemo } from './run.js';

const MIN_SPEED = 0.01, MAX_SPEED = 1000;
const body = document.body;
const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const messageBox = document.getElementById('message');
const consoleText = document.getElementById('console');
const speedChoice = document.getElementById('speed');
const statusText = document.getElementById('status');

// What benchmarks and tests read: when the first picture began to draw,
// when the show reached its key wait, how many frames went on the canvas,
// how long the last pair of pictures took from choosing to the new file.
const stats = { firstPictureMs: null, keyWaitMs: null, framesPresented: 0, importMs: null };
window.quarvelPageStats = stats;

function say(text) {
  messageBox.textContent = text;
  messageBox.hidden = !text;
}

function setState(state) {
  body.dataset.state = state;
  statusText.textContent = { running: 'running', 'key-wait': 'press a key (or tap the screen)',
    text: 'text mode', ended: 'the program has ended', loading: 'loading…' }[state] ?? state;
}

// --- the query ---

const query = new URLSearchParams(location.search);
let speed = 1;
if (query.has('turbo')) {
  speed = null;
} else if (query.has('speed')) {
  const asked = Number(query.get('speed'));
  if (query.get('speed') !== '' && asked >= MIN_SPEED && asked <= MAX_SPEED) speed = asked;
  else say(`?speed must be a number from ${MIN_SPEED} to ${MAX_SPEED}, not '${query.get('speed')}'; running at 1`);
}

function showSpeed() {
  const value = speed === null ? 'turbo' : String(speed);
  if (![...speedChoice.options].some((option) => option.value === value)) {
    const option = new Option(`${value} ×`, value);
    speedChoice.add(option);
  }
  speedChoice.value = value;
}
showSpeed();

// --- crisp integer scaling ---

function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement === stage;
  const controls = full ? 0 : document.getElementById('controls').offsetHeight;
  const width = stage.clientWidth || window.innerWidth, height = Math.max(window.innerHeight - controls, 1);
  const fits = Math.min(width * ratio / canvas.width, height * ratio / canvas.height);
  // Below 1:1 no whole scale fits; the picture is squeezed.
  const scale = fits >= 1 ? Math.floor(fits) : fits;
  canvas.style.width = `${canvas.width * scale / ratio}px`;
  canvas.style.height = `${canvas.height * scale / ratio}px`;
}
window.addEventListener('resize', fitCanvas);
document.addEventListener('fullscreenchange', fitCanvas);
fitCanvas();

// --- the module and the run ---

async function fetchBytes(name) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`cannot load ${name}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

let module, keys, maker, builtInExe, currentExe, run = null, finished = Promise.resolve();
// Runs begin one after another: the module runs one program at a time.
// A run asked for while an earlier one still waits to begin takes its
// place, so that only the last one asked for shows.
let beginning = Promise.resolve(), runsAsked = 0;

function startRun(exe, typedAhead = []) {
  delete body.dataset.screenSha256;
  run?.stop();
  const asked = ++runsAsked;
  beginning = beginning.then(() => (asked === runsAsked ? beginRun(exe, typedAhead) : undefined));
  return beginning;
}

// Ends the run there is, then starts one on exe.
async function beginRun(exe, typedAhead) {
  run?.stop();
  await finished;
  currentExe = exe;
  consoleText.textContent = '';
  const started = performance.now();
  let sawPicture = false;
  const thisRun = new PageRun(module, canvas, speed, {
    onState: (state) => {
      if (state === 'key-wait' && stats.keyWaitMs === null) stats.keyWaitMs = performance.now() - started;
      setState(state);
    },
    onConsole: (line) => { consoleText.textContent += line.replace(/\r\n/g, '\n'); },
    onScreenHash: (hex) => { if (run === thisRun) body.dataset.screenSha256 = hex; },
    onResize: fitCanvas,
    onFrame: (graphics) => {
      stats.framesPresented++;
      if (!sawPicture && graphics) {
        sawPicture = true;
        stats.firstPictureMs = performance.now();
        performance.mark('quarvel-first-picture');
      }
    },
  });
  run = thisRun;
  finished = runDemo(module, thisRun, exe, typedAhead).then((end) => {
    if (run === thisRun && end.why !== 'stopped') setState('ended');
  }).catch((error) => {
    say(`The demo stopped: ${error.message}`);
    setState('ended');
    console.warn(error);
  });
}

function typeKeys(bytes) {
  if (run && bytes.length) run.type(bytes);
}

// --- controls ---

// After a control is used the keys go to the program again.
document.getElementById('again').addEventListener('click', () => {
  canvas.focus();
  startRun(currentExe);
});
document.getElementById('fullscreen').addEventListener('click', () => {
  canvas.focus();
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().catch((error) => say(`Fullscreen was refused: ${error.message}`));
});
speedChoice.addEventListener('change', () => {
  speed = speedChoice.value === 'turbo' ? null : Number(speedChoice.value);
  run?.setSpeed(speed);
  canvas.focus();
});
document.getElementById('screenshot').addEventListener('click', () => {
  canvas.toBlob((blob) => download(blob, 'quarvel.png'), 'image/png');
});

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Keys go to the program unless a control of the page has the focus.
document.addEventListener('keydown', (event) => {
  if (!keys || event.target.closest?.('input, select, button, summary, a')) return;
  const bytes = keys.fromEvent(event);
  if (bytes === null) return;
  event.preventDefault();
  typeKeys(bytes);
});
// A tap on the screen is a key, as on a touch screen there is no other.
canvas.addEventListener('pointerup', (event) => {
  canvas.focus();
  if (event.pointerType !== 'mouse') typeKeys([0x20]);
});

// --- the picture maker ---

const slots = [0, 1].map((which) => ({
  element: document.getElementById(`slot-${which}`),
  file: null,
}));
const fitChoice = document.getElementById('fit');
const ditherChoice = document.getElementById('dither');
const downloadButton = document.getElementById('download');
let made = null;
let making = 0;  // counts the makes begun: a later one overtakes an earlier

// Decodes the files into their slots (which: the first slot's number),
// then makes the pictures and the file.
async function choose(which, files) {
  say('');
  const started = performance.now();
  const decoded = await Promise.allSettled(files.map((file, k) => maker.decode(which + k, file)));
  decoded.forEach((result, k) => { if (result.status === 'fulfilled') slots[which + k].file = files[k]; });
  const failed = decoded.find((result) => result.status === 'rejected');
  if (failed) {
    const error = failed.reason;
    if (!(error instanceof PictureError)) console.warn(error);
    say(error instanceof PictureError ? error.message : `${files[decoded.indexOf(failed)].name}: ${error.message}`);
    if (decoded.every((result) => result.status === 'rejected')) return;
  }
  if (await make() && !failed) stats.importMs = performance.now() - started;
}

// The pictures in the slots fitted and dithered, shown, and with both the
// new QUARVEL.EXE and its show; true when a file was made.
async function make() {
  const mine = ++making;
  const ready = slots.map((slot) => slot.file !== null);
  statusText.textContent = ready.every(Boolean) ? 'fitting and dithering…' : 'choose the other picture too';
  let pictures;
  try {
    pictures = await Promise.all(slots.map((slot, which) => (ready[which]
      ? maker.importPicture(which, fitChoice.value, ditherChoice.value, slot.file.name) : null)));
  } catch (error) {
    if (mine === making) say(error.message);
    return false;
  }
  if (mine !== making) return false;
  pictures.forEach((words, which) => {
    if (words) slots[which].element.querySelector('canvas').getContext('2d').putImageData(maker.preview(words), 0, 0);
  });
  if (!pictures.every(Boolean)) return false;
  made = maker.container(pictures[0], pictures[1]);
  downloadButton.disabled = false;
  startRun(made);
  return true;
}

slots.forEach((slot, which) => {
  const input = slot.element.querySelector('input');
  input.addEventListener('change', () => {
    // Two files chosen at once fill both slots, in order.
    const files = [...input.files];
    input.value = '';
    if (files.length >= 2) choose(0, files.slice(0, 2));
    else if (files.length === 1) choose(which, files);
  });
  slot.element.addEventListener('dragover', (event) => {
    event.preventDefault();
    slot.element.classList.add('over');
  });
  slot.element.addEventListener('dragleave', () => slot.element.classList.remove('over'));
  slot.element.addEventListener('drop', (event) => {
    event.preventDefault();
    slot.element.classList.remove('over');
    const files = [...event.dataTransfer.files];
    if (files.length >= 2) choose(0, files.slice(0, 2));
    else if (files.length === 1) choose(which, files);
  });
});

fitChoice.addEventListener('change', make);
ditherChoice.addEventListener('change', make);
downloadButton.addEventListener('click', () => {
  if (made) download(new Blob([made], { type: 'application/octet-stream' }), 'QUARVEL.EXE');
});

// --- start ---

async function start() {
  setState('loading');
  const [loaded, exe, bios, vgaBios] = await Promise.all([
    createQuarvel({ printErr: (text) => console.warn(text) }),
    fetchBytes('QUARVEL.EXE'), fetchBytes('rom/bios.bin'), fetchBytes('rom/vgabios-stdvga.bin'),
  ]);
  module = loaded;
  module.FS.mkdir('/rom');
  module.FS.writeFile('/rom/bios.bin', bios);
  module.FS.writeFile('/rom/vgabios-stdvga.bin', vgaBios);
  keys = new KeyMapper(module);
  maker = new PictureMaker(module, exe);
  builtInExe = exe;
  let typedAhead = [];
  if (query.has('keys')) {
    const bytes = keys.unescape(query.get('keys'));
    if (bytes instanceof Error) say(`?keys: ${bytes.message}`);
    else typedAhead = bytes;
  }
  canvas.focus();
  startRun(builtInExe, typedAhead);
}

start().catch((error) => {
  say(`The page could not start: ${error.message}`);
  console.warn(error);
});
