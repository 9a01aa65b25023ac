// A picture's pixels as its file stores them, for the maker's worker: 8-bit
// straight alpha, no colour management, the EXIF orientation applied, as
// mkquarvel's decoders give them. The 2D canvas stores its colours
// premultiplied by alpha, which changes every pixel that is partly
// transparent; a WebGL texture uploaded without premultiplying keeps them,
// so the pixels are read back from one, in tiles of at most the largest
// texture the browser takes.

const MAX_TILE = 4096;

// The browser's bitmap of file; size: [width, height] to decode it at, or
// null for its own size.
export function decodeBitmap(file, size) {
  const resize = size ? { resizeWidth: size[0], resizeHeight: size[1], resizeQuality: 'high' } : {};
  return createImageBitmap(file, { imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'none', ...resize });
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
