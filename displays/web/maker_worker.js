// One picture slot's worker: it decodes the picture file with the browser
// and fits and dithers its pixels with the module's copy of mkquarvel's
// code, off the page's thread, so the show and the page go on meanwhile.
// Messages: { decode: File } -> { width, height } or { failed: true };
// { fit, dither } -> { words: Uint16Array } or { error: text }.
import createQuarvel from './quarvel.js';

const PICTURE_BYTES = 640 * 480 * 2;
const FITS = ['cover', 'contain', 'stretch'];
const DITHERS = ['fs', 'ordered', 'none'];
const loading = createQuarvel({ printErr: (text) => console.warn(text) });
let decoded = null;

async function decode(file) {
  // The pixels as the file stores them: no colour management, alpha kept
  // straight, as mkquarvel's decoders give them; EXIF orientation applied.
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return { width: canvas.width, height: canvas.height, rgba: context.getImageData(0, 0, canvas.width, canvas.height).data };
}

function importPixels(m, fit, dither) {
  const buffer = m._quarvel_web_picture_buffer(decoded.width, decoded.height);
  if (!buffer) return { error: 'out of memory while reading it' };
  m.HEAPU8.set(decoded.rgba, buffer);
  const words = m._malloc(PICTURE_BYTES);
  try {
    if (!m._quarvel_web_import_picture(FITS.indexOf(fit), DITHERS.indexOf(dither), words))
      return { error: m.UTF8ToString(m._quarvel_web_error()) };
    return { words: new Uint16Array(m.HEAPU8.slice(words, words + PICTURE_BYTES).buffer) };
  } finally {
    m._free(words);
  }
}

async function answer(data) {
  if (data.decode) {
    // A file that fails leaves the slot's last picture as it was.
    try {
      decoded = await decode(data.decode);
      postMessage({ width: decoded.width, height: decoded.height });
    } catch {
      postMessage({ failed: true });
    }
    return;
  }
  const reply = importPixels(await loading, data.fit, data.dither);
  postMessage(reply, reply.words ? [reply.words.buffer] : []);
}

// One message at a time, so the answers go back in the order asked.
let answered = Promise.resolve();
onmessage = ({ data }) => {
  answered = answered.then(() => answer(data));
};
