// One picture's worker: it decodes the picture file with the browser and
// fits and dithers its pixels with the module's copy of mkquarvel's code,
// off the page's thread, so the show and the page go on meanwhile; the
// page ends it once it has answered. Message: { wasm, picture: Blob, fit,
// dither } -> { words: Uint16Array }, { failed: true } (undecodable) or
// { error: text }.
import createQuarvel from './quarvel.js';

const PICTURE_BYTES = 640 * 480 * 2;
const FITS = ['cover', 'contain', 'stretch'];
const DITHERS = ['fs', 'ordered', 'none'];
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

onmessage = async ({ data }) => {
  const loading = createQuarvel({ wasmBinary: data.wasm, printErr: (text) => console.warn(text) });
  try {
    decoded = await decode(data.picture);
  } catch {
    postMessage({ failed: true });
    return;
  }
  const reply = importPixels(await loading, data.fit, data.dither);
  decoded = null;
  postMessage(reply, reply.words ? [reply.words.buffer] : []);
};
