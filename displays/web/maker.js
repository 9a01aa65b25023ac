// The picture maker: the browser decodes a picture file (any format it
// reads, its EXIF orientation applied) and the module fits and dithers the
// pixels with mkquarvel's own code, in a worker a slot (maker_worker.js);
// here the module lays out QUARVEL.EXE as mkquarvel does.

export const PICTURE_WIDTH = 640, PICTURE_HEIGHT = 480;

// The first bytes of the formats a browser decodes: a file that begins so
// and still will not decode is damaged, any other is no picture at all.
const SIGNATURES = [
  [0x89, 0x50, 0x4E, 0x47], [0xFF, 0xD8, 0xFF], [0x47, 0x49, 0x46, 0x38], [0x42, 0x4D],
  [0x52, 0x49, 0x46, 0x46], [0x00, 0x00, 0x01, 0x00], [0xFF, 0x0A], [0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58, 0x4C],
];

function looksLikePicture(head) {
  if (head.length >= 12 && String.fromCharCode(...head.slice(4, 8)) === 'ftyp') return true;  // AVIF, HEIF
  return SIGNATURES.some((signature) => signature.every((byte, i) => head[i] === byte));
}

// A picture that cannot be used: the message names the file and says why.
export class PictureError extends Error {}

function sizeOf(blob) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    const url = URL.createObjectURL(blob);
    image.onload = () => {
      URL.revokeObjectURL(url);
      resolve({ width: image.naturalWidth, height: image.naturalHeight });
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('undecodable'));
    };
    image.src = url;
  });
}

// A worker that answers every message in the order asked.
class WorkerLink {
  constructor(url) {
    this.worker = new Worker(url, { type: 'module' });
    this.waiting = [];
    this.worker.onmessage = ({ data }) => this.waiting.shift().resolve(data);
    this.worker.onerror = (event) => {
      const error = new Error(event.message || 'the picture worker failed');
      for (const waiter of this.waiting.splice(0)) waiter.reject(error);
    };
  }

  ask(message) {
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.worker.postMessage(message);
    });
  }
}

export class PictureMaker {
  constructor(module, exe) {
    this.module = module;
    this.proper = exe.subarray(0, module._quarvel_web_proper_size());
    this.maxPixels = module._quarvel_web_max_picture_pixels();
    // One worker a slot, so that both pictures are made at once.
    this.workers = [];
  }

  worker(slot) {
    this.workers[slot] ??= new WorkerLink(new URL('./maker_worker.js', import.meta.url));
    return this.workers[slot];
  }

  // Decodes file into the slot's worker, where it stays for importPicture.
  async decode(slot, file) {
    const name = file.name || 'the picture';
    if (file.size === 0) throw new PictureError(`${name}: the file is empty`);
    const head = new Uint8Array(await file.slice(0, 16).arrayBuffer());
    const refuse = () => new PictureError(looksLikePicture(head)
      ? `${name}: the picture is damaged or cut short, and this browser cannot decode it`
      : `${name}: not a picture this browser can read`);
    let size;
    try {
      size = await sizeOf(file);
    } catch {
      throw refuse();
    }
    // Refused before any pixel memory is taken, as mkquarvel refuses it.
    if (size.width * size.height > this.maxPixels)
      throw new PictureError(`${name}: the picture is ${size.width} x ${size.height} pixels; at most 8192 x 8192 (${this.maxPixels.toLocaleString('en')} pixels) can be imported`);
    const decoded = await this.worker(slot).ask({ decode: file });
    if (decoded.failed) throw refuse();
  }

  // 640 x 480 5:5:5 words (a Uint16Array) from the slot's decoded pixels,
  // fitted and dithered as mkquarvel's --fit and --dither say.
  async importPicture(slot, fit, dither, name) {
    const reply = await this.worker(slot).ask({ fit, dither });
    if (reply.error) throw new PictureError(`${name}: ${reply.error}`);
    return reply.words;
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
