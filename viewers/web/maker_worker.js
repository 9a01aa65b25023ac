// One picture's worker: it decodes the picture file with the browser and
// fits and dithers its pixels with the module's copy of mkquarvel's code,
// off the page's thread, so the show and the page go on meanwhile; the
// page ends it once it has answered. Message: { wasm, picture: Blob, fit,
// dither, huge: how a huge picture is decoded (decode.js), or null } ->
// { words: Uint16Array, exact: whether the pixels were the file's own,
// resampled: whether the browser resampled them },
// { failed: true } (undecodable) or { error: text }.
import { decodeBitmap, readPixels } from './decode.js';
import createQuarvel from './quarvel.js';

const PICTURE_BYTES = 640 * 480 * 2;
const FITS = ['cover', 'contain', 'stretch'];
const DITHERS = ['fs', 'ordered', 'none'];

function importPixels(m, bitmap, fit, dither) {
  const buffer = m._quarvel_web_picture_buffer(bitmap.width, bitmap.height);
  if (!buffer) return { error: 'out of memory while reading it' };
  // The pixels go straight into the module's memory.
  const exact = readPixels(bitmap, m.HEAPU8.subarray(buffer, buffer + bitmap.width * bitmap.height * 4));
  bitmap.close();
  const words = m._malloc(PICTURE_BYTES);
  try {
    if (!m._quarvel_web_import_picture(FITS.indexOf(fit), DITHERS.indexOf(dither), words))
      return { error: m.UTF8ToString(m._quarvel_web_error()) };
    return { words: new Uint16Array(m.HEAPU8.slice(words, words + PICTURE_BYTES).buffer), exact };
  } finally {
    m._free(words);
  }
}

onmessage = async ({ data }) => {
  const loading = createQuarvel({ wasmBinary: data.wasm, printErr: (text) => console.warn(text) });
  let decoded;
  try {
    decoded = await decodeBitmap(data.picture, data.huge);
  } catch {
    postMessage({ failed: true });
    return;
  }
  let reply;
  try {
    reply = { ...importPixels(await loading, decoded.bitmap, data.fit, data.dither), resampled: decoded.resampled };
  } catch (error) {
    reply = { error: error.message };
  }
  postMessage(reply, reply.words ? [reply.words.buffer] : []);
};
