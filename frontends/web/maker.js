// The picture maker: the browser decodes a picture file (any format it
// reads, its EXIF orientation applied), the module fits and dithers the
// pixels with mkquarvel's own code and lays out QUARVEL.EXE as mkquarvel
// does.

const FITS = ['cover', 'contain', 'stretch'];
const DITHERS = ['fs', 'ordered', 'none'];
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

export class PictureMaker {
  constructor(module, exe) {
    this.module = module;
    this.proper = exe.subarray(0, module._quarvel_web_proper_size());
    this.maxPixels = module._quarvel_web_max_picture_pixels();
  }

  // The file's pixels as the browser decodes them: { width, height, rgba }.
  async decode(file) {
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
    let bitmap;
    try {
      // The pixels as the file stores them: no colour management, alpha
      // kept straight, as mkquarvel's decoders give them.
      bitmap = await createImageBitmap(file, { imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    } catch {
      throw refuse();
    }
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba };
  }

  // 640 x 480 5:5:5 words (a Uint16Array) from decoded pixels, fitted and
  // dithered as mkquarvel's --fit and --dither say.
  importPixels(decoded, fit, dither, name) {
    const m = this.module;
    const buffer = m._quarvel_web_picture_buffer(decoded.width, decoded.height);
    if (!buffer) throw new PictureError(`${name}: out of memory while reading it`);
    m.HEAPU8.set(decoded.rgba, buffer);
    const words = m._malloc(PICTURE_WIDTH * PICTURE_HEIGHT * 2);
    try {
      if (!m._quarvel_web_import_picture(FITS.indexOf(fit), DITHERS.indexOf(dither), words))
        throw new PictureError(`${name}: ${m.UTF8ToString(m._quarvel_web_error())}`);
      return new Uint16Array(m.HEAPU8.buffer.slice(words, words + PICTURE_WIDTH * PICTURE_HEIGHT * 2));
    } finally {
      m._free(words);
    }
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
