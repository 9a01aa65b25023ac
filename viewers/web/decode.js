// A picture's pixels as its file stores them, for the maker's worker: 8-bit
// straight alpha, no colour management, the EXIF orientation applied, as
// mkquarvel's decoders give them. The 2D canvas stores its colours
// premultiplied by alpha, which changes every pixel that is partly
// transparent; a WebGL texture uploaded without premultiplying keeps them,
// so the pixels are read back from one, in tiles of at most the largest
// texture the browser takes.

const MAX_TILE = 4096;
const SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;
const OPTIONS = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };

// The browser's bitmap of file, and whether it was resampled: { bitmap,
// resampled }. huge: null for a picture decoded at its own size; or {
// width, height, whole } for one of more pixels than mkquarvel keeps whole
// (width x height as shown, turned as its EXIF says), which is decoded
// smaller: a JPEG as mkquarvel decodes it, its DCT scaled to the smallest
// eighth that still covers the screen; any other resampled by the browser
// to twice the screen each way, within whole pixels, where mkquarvel
// averages blocks of pixels.
export async function decodeBitmap(file, huge) {
  if (!huge) return { bitmap: await createImageBitmap(file, { imageOrientation: 'from-image', ...OPTIONS }), resampled: false };
  const head = new Uint8Array(await file.slice(0, 3).arrayBuffer());
  const jpeg = head[0] === 0xFF && head[1] === 0xD8 && head[2] === 0xFF;
  if (jpeg && typeof ImageDecoder === 'function') {
    let eighths = 1;
    while (eighths < 8 && (Math.ceil(huge.width * eighths / 8) < SCREEN_WIDTH || Math.ceil(huge.height * eighths / 8) < SCREEN_HEIGHT)) eighths++;
    // The decoder takes the largest eighth within the size asked for: a
    // pixel more each way leaves no doubt.
    const decoder = new ImageDecoder({ data: file.stream(), type: 'image/jpeg', colorSpaceConversion: 'none',
      desiredWidth: Math.ceil(huge.width * eighths / 8) + 1, desiredHeight: Math.ceil(huge.height * eighths / 8) + 1 });
    try {
      const { image } = await decoder.decode();
      // The frame carries its EXIF turn, which the bitmap applies.
      const bitmap = await createImageBitmap(image, OPTIONS);
      image.close();
      return { bitmap, resampled: false };
    } finally {
      decoder.close();
    }
  }
  const scale = Math.min(Math.max(2 * SCREEN_WIDTH / huge.width, 2 * SCREEN_HEIGHT / huge.height),
    Math.sqrt(huge.whole / (huge.width * huge.height)));
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image', ...OPTIONS, resizeQuality: 'high',
    resizeWidth: Math.max(1, Math.round(huge.width * scale)), resizeHeight: Math.max(1, Math.round(huge.height * scale)) });
  return { bitmap, resampled: true };
}

// Puts bitmap's pixels, R, G, B, A a pixel, top row first, into target (a
// Uint8Array of width x height x 4 bytes). True when they are exactly the
// file's; false when the browser has no WebGL and they came through a 2D
// canvas, the colours of partly transparent pixels rounded.
export function readPixels(bitmap, target) {
  const { width, height } = bitmap;
  const gl = new OffscreenCanvas(1, 1).getContext('webgl2', { premultipliedAlpha: false, antialias: false });
  if (!gl) {
    const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    for (let y = 0; y < height; y += MAX_TILE) {
      const rows = Math.min(MAX_TILE, height - y);
      target.set(context.getImageData(0, y, width, rows).data, y * width * 4);
    }
    return false;
  }
  const tile = Math.min(MAX_TILE, gl.getParameter(gl.MAX_TEXTURE_SIZE));
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  // Each tile lands in its own place of the whole picture's rows.
  gl.pixelStorei(gl.PACK_ROW_LENGTH, width);
  const texture = gl.createTexture(), framebuffer = gl.createFramebuffer();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  for (let y = 0; y < height; y += tile)
    for (let x = 0; x < width; x += tile) {
      const w = Math.min(tile, width - x), h = Math.min(tile, height - y);
      gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, x);
      gl.pixelStorei(gl.UNPACK_SKIP_ROWS, y);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, target, (y * width + x) * 4);
    }
  const failed = gl.getError() !== gl.NO_ERROR;
  gl.deleteFramebuffer(framebuffer);
  gl.deleteTexture(texture);
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  if (failed) throw new Error('the picture could not be read back from the graphics card');
  return true;
}
