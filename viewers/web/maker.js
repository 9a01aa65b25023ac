// The picture maker: the browser decodes a picture file (any format it
// reads, its EXIF orientation applied; an SVG drawn at its fitted size)
// and the module fits and dithers the pixels with mkquarvel's own code, in
// a worker of its own for each picture (maker_worker.js), one picture at a
// time; here the module lays out QUARVEL.EXE as mkquarvel does. A picture
// mkquarvel keeps whole is decoded whole, and gives mkquarvel's file; a
// larger one is decoded reduced (decode.js): a JPEG as mkquarvel reduces
// it, any other its own way.

export const PICTURE_WIDTH = 640, PICTURE_HEIGHT = 480;

// The first bytes of the formats a browser decodes: a file that begins so
// and still will not decode is damaged, any other is no picture at all.
const SIGNATURES = [
  [0x89, 0x50, 0x4E, 0x47], [0xFF, 0xD8, 0xFF], [0x47, 0x49, 0x46, 0x38], [0x42, 0x4D],
  [0x52, 0x49, 0x46, 0x46], [0x00, 0x00, 0x01, 0x00], [0xFF, 0x0A], [0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58, 0x4C],
];

// Formats a browser may not read, named when it does not: a photograph
// from a phone says what it is and what to do.
const NAMED_FORMATS = [
  { name: 'HEIC', test: (head) => ftyp(head, ['heic', 'heix', 'hevc', 'hevx', 'heim', 'heis', 'mif1', 'msf1']), to: 'JPEG' },
  { name: 'AVIF', test: (head) => ftyp(head, ['avif', 'avis']), to: 'JPEG' },
  { name: 'JPEG XL', test: (head) => (head[0] === 0xFF && head[1] === 0x0A)
    || String.fromCharCode(...head.slice(4, 8)) === 'JXL ', to: 'JPEG' },
  { name: 'TIFF', test: (head) => ['II*\0', 'MM\0*'].includes(String.fromCharCode(...head.slice(0, 4))), to: 'PNG or JPEG' },
];

function ftyp(head, brands) {
  return head.length >= 12 && String.fromCharCode(...head.slice(4, 8)) === 'ftyp'
    && brands.includes(String.fromCharCode(...head.slice(8, 12)));
}

function looksLikePicture(head) {
  if (head.length >= 12 && String.fromCharCode(...head.slice(4, 8)) === 'ftyp') return true;  // AVIF, HEIF
  return SIGNATURES.some((signature) => signature.every((byte, i) => head[i] === byte));
}

// A picture that cannot be used: the message names the file and says why.
export class PictureError extends Error {}

const isSvg = (file, head) => file.type === 'image/svg+xml' || /\.svgz?$/i.test(file.name)
  || /^\s*(<\?xml|<svg)/.test(new TextDecoder().decode(head));

function loadImage(blob) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    const url = URL.createObjectURL(blob);
    image.onload = () => {
      URL.revokeObjectURL(url);
      resolve(image);
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('undecodable'));
    };
    image.src = url;
  });
}

// The size a picture of width x height is drawn at to fill the screen as
// fit says, so that an SVG is rasterised once at the size it is shown.
function fittedSize(width, height, fit) {
  if (fit === 'stretch') return [PICTURE_WIDTH, PICTURE_HEIGHT];
  const scale = (fit === 'cover' ? Math.max : Math.min)(PICTURE_WIDTH / width, PICTURE_HEIGHT / height);
  return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
}

// A worker for one import (maker_worker.js): it decodes, fits and dithers
// one picture and is ended when it has answered, so that the memory of a
// large photograph is given back at once.
function askWorker(message) {
  // One at a time: two huge photographs are not decoded at once.
  const turn = workerQueue.then(() => startWorker(message));
  workerQueue = turn.catch(() => {});
  return turn;
}
let workerQueue = Promise.resolve();

function startWorker(message) {
  const worker = new Worker(new URL('./maker_worker.js', import.meta.url), { type: 'module' });
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.onerror = (event) => reject(new Error(event.message || 'the picture could not be made'));
    worker.postMessage(message);
  }).finally(() => worker.terminate());
}

export class PictureMaker {
  // wasm: the module's bytes, which the workers start from.
  constructor(module, exe, wasm) {
    this.module = module;
    this.wasm = wasm;
    this.proper = exe.subarray(0, module._quarvel_web_proper_size());
    this.maxPixels = module._quarvel_web_max_picture_pixels();
    this.wholePixels = module._quarvel_web_whole_picture_pixels();
  }

  // Whether file is a picture this page can use: its size { width,
  // height, svg }, or a PictureError saying why not.
  async check(file) {
    const name = file.name || 'the picture';
    if (file.size === 0) throw new PictureError(`${name}: the file is empty`);
    const head = new Uint8Array(await file.slice(0, 64).arrayBuffer());
    const svg = isSvg(file, head);
    let image;
    try {
      image = await loadImage(file);
    } catch {
      const named = NAMED_FORMATS.find((format) => format.test(head));
      if (named) throw new PictureError(`${name}: ${named.name} pictures cannot be read by this browser; convert it to ${named.to}`);
      throw new PictureError(looksLikePicture(head) || svg
        ? `${name}: the picture is damaged or cut short, and this browser cannot read it`
        : `${name}: this is not a picture this browser can read (PNG, JPEG, GIF, WebP, AVIF, BMP and SVG are)`);
    }
    const size = { width: image.naturalWidth, height: image.naturalHeight, svg };
    // Refused before any pixel memory is taken: the most mkquarvel reads.
    if (!svg && size.width * size.height > this.maxPixels)
      throw new PictureError(`${name}: the picture is ${size.width} x ${size.height} pixels, more than the ${this.maxPixels.toLocaleString('en')} pixels that can be read`);
    return size;
  }

  // From file, fitted and dithered as mkquarvel's --fit and --dither say:
  // { words: 640 x 480 5:5:5 words (a Uint16Array), width, height, and
  // note: why mkquarvel's file may hold other words, or '' }.
  async importPicture(file, fit, dither) {
    const name = file.name || 'the picture';
    const { svg, width, height } = await this.check(file);
    const picture = svg ? await this.rasterise(file, fit) : file;
    const huge = !svg && width * height > this.wholePixels ? { width, height, whole: this.wholePixels } : null;
    const reply = await askWorker({ wasm: this.wasm, picture, fit, dither, huge });
    if (reply.failed) throw new PictureError(`${name}: the picture is damaged or cut short, and this browser cannot read it`);
    if (reply.error) throw new PictureError(`${name}: ${reply.error}`);
    const note = reply.resampled ? 'reduced as it was decoded, so mkquarvel\'s file may differ slightly'
      : reply.exact ? '' : 'this browser rounds the colours of its partly transparent pixels, so mkquarvel\'s file may differ slightly';
    return { words: reply.words, width, height, note };
  }

  // An SVG drawn at the size it is fitted to, as a PNG.
  async rasterise(file, fit) {
    const image = await loadImage(file);
    // An SVG without a size of its own is drawn at the screen's.
    const [width, height] = fittedSize(image.naturalWidth || PICTURE_WIDTH, image.naturalHeight || PICTURE_HEIGHT, fit);
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext('2d').drawImage(image, 0, 0, width, height);
    return canvas.convertToBlob({ type: 'image/png' });
  }

  // The picture as the screen will show it, for a canvas.
  preview(words) {
    const m = this.module;
    const input = m._malloc(words.byteLength), output = m._malloc(PICTURE_WIDTH * PICTURE_HEIGHT * 4);
    m.HEAPU8.set(new Uint8Array(words.buffer, words.byteOffset, words.byteLength), input);
    m._quarvel_web_picture_rgba(input, output);
    const rgba = new Uint8ClampedArray(m.HEAPU8.slice(output, output + PICTURE_WIDTH * PICTURE_HEIGHT * 4));
    m._free(input);
    m._free(output);
    return new ImageData(rgba, PICTURE_WIDTH, PICTURE_HEIGHT);
  }

  // The bytes of QUARVEL.EXE with the two pictures.
  container(first, second) {
    const m = this.module;
    const size = m._quarvel_web_container_size();
    const proper = m._malloc(this.proper.length), a = m._malloc(first.byteLength), b = m._malloc(second.byteLength);
    const out = m._malloc(size);
    m.HEAPU8.set(this.proper, proper);
    m.HEAPU8.set(new Uint8Array(first.buffer, first.byteOffset, first.byteLength), a);
    m.HEAPU8.set(new Uint8Array(second.buffer, second.byteOffset, second.byteLength), b);
    m._quarvel_web_container(proper, a, b, out);
    const file = m.HEAPU8.slice(out, out + size);
    for (const pointer of [proper, a, b, out]) m._free(pointer);
    return file;
  }
}
