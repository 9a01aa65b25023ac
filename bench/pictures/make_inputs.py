#!/usr/bin/env python3
"""Writes the big and hostile picture files that picture_figures.sh times
mkquarvel on, into the folder given: nothing here is committed, since the
files run to gigabytes.

  photo48.jpg      8000 x 6000 baseline JPEG (a 48-megapixel photograph)
  photo108.jpg     12000 x 9000 baseline JPEG (108 megapixels)
  big.png          8192 x 8192 8-bit RGB PNG
  idat_bomb.png    1 x 1 PNG whose IDAT inflates 10 GiB past the image
  scans.jpg        progressive 4096 x 3072 JPEG of 2,112 legal scans
  prog8192.jpg     progressive 8192 x 8192 JPEG of 100 scans, full colour
                   resolution: the most a progressive JPEG may be
  limit.jpg        16384 x 16384 baseline JPEG, the most a JPEG may be
  limit.png        16384 x 16384 RGB PNG, the most a PNG may be
(every JPEG by many_scans_jpeg, named by $MANY_SCANS_JPEG)
  app_padded.jpg   small JPEG padded to 1 GiB with 16,000 APP1 markers
  big.hdr          8192 x 8192 Radiance HDR
  limit.hdr        8192 x 4096 Radiance HDR, the most an HDR file may be
  limit.tif        16384 x 16384 RGB TIFF in strips of 16 rows, the most a
                   TIFF may be
  big16.ppm        8192 x 8192 16-bit PPM
  packbits3900.tif 16384 x 16384 RGBA TIFF, PackBits strips of 3,900 rows
  packbits4095.tif the same in strips of 4,095 rows
  empty_scans.jpg  progressive arithmetic-coded 8192 x 8192 JPEG of 43
                   scans of every coefficient, their coded data left out
  refined.jpg      the same with its data: every block's last coefficient
  single_scans.jpg the same picture's headers with 42 scans of a single
                   AC coefficient
  paeth16.png      16384 x 16384 16-bit RGBA PNG, every row Paeth-filtered
  one_tile.tif     16384 x 16384 TIFF of 16 x 16 JPEG tiles, every tile's
                   offset that of the first
  arith_noise.jpg  16384 x 16384 sequential arithmetic-coded JPEG of noise
and the most the limits let through of the same kinds:
  paeth_rgb.png    16384 x 16384 8-bit RGB PNG, every row Paeth-filtered
  arith_24mb.jpg   2800 x 2800 arithmetic-coded JPEG of noise, 24 MB
  arith_large.jpg  3600 x 3600 arithmetic-coded JPEG, every coefficient
                   1023, 24 MB
  arith_ones.jpg   8192 x 4600 arithmetic-coded JPEG, every coefficient
                   -1, 0 or 1
  tiles_1gb.tif    16384 x 15360 TIFF of 240 JPEG tiles of noise, each
                   at its own place: 1 GB, nearly the most a file may be
  refined_arith.jpg, refined_huff.jpg
                   refined.jpg at 4000 x 4000, and at 5696 x 5696 coded
                   by Huffman codes, just within what their scans may
                   look at
"""
import os
import struct
import subprocess
import sys
import zlib


def ppm_rows(width, height):
    """A smooth colour field with some texture, one RGB row at a time."""
    base = bytes((x * 7 + (x >> 3) * 13) & 255 for x in range(3 * width * 2))
    for y in range(height):
        shift = (y * 5) % (3 * width)
        yield base[shift:shift + 3 * width]


def jpeg(path, width, height):
    """A baseline JPEG of the generator's pattern, colour subsampled."""
    many_scans(path, width, height, 1)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(path, width, height, idat):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header))
        for part in idat:
            out.write(chunk(b"IDAT", part))
        out.write(chunk(b"IEND", b""))


def big_png(path, side=8192):
    def parts():
        z = zlib.compressobj(6)
        for row in ppm_rows(side, side):
            yield z.compress(b"\0" + row)
        yield z.flush()
    png(path, side, side, parts())


def idat_bomb(path):
    # A block of zeros flushed whole can be repeated: each copy is a run of
    # complete deflate blocks with no reference behind it.
    z = zlib.compressobj(9)
    block = (z.compress(bytes(1 << 26)) + z.flush(zlib.Z_FULL_FLUSH))[2:]  # without the zlib header
    copies = 160  # 10 GiB
    total = copies << 26

    def parts():
        yield b"\x78\xda"
        for _ in range(copies):
            yield block
        # A last empty stored block, then the Adler-32 of so many zeros.
        yield b"\x01\x00\x00\xff\xff" + struct.pack(">I", (total % 65521) << 16 | 1)
    png(path, 1, 1, parts())


def many_scans(path, width, height, scans=None, *how):
    tool = os.environ.get("MANY_SCANS_JPEG", "build/many_scans_jpeg")
    subprocess.run([tool, path, str(width), str(height)] + ([str(scans)] if scans else []) + list(how), check=True,
                   stdout=subprocess.DEVNULL)


def app_padded(path):
    small = path + ".small"
    jpeg(small, 64, 48)
    with open(small, "rb") as f:
        data = f.read()
    os.unlink(small)
    marker = b"\xff\xe1" + struct.pack(">H", 65535) + b"NotExif\0" + bytes(65533 - 8)
    with open(path, "wb") as out:
        out.write(data[:2])
        for _ in range(16000):
            out.write(marker)
        out.write(data[2:])


def big_hdr(path, height=8192):
    with open(path, "wb") as out:
        out.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X 8192\n" % height)
        row = bytes((x & 255, (x >> 2) & 255, 128, 128)[i] for x in range(8192) for i in range(4))
        for _ in range(height):
            out.write(row)  # flat rows: stb reads them as they are


def limit_tiff(path, side=16384, rows=16):
    strips = side // rows
    strip_bytes = side * 3 * rows
    header_end = 8
    entries = 10
    ifd = header_end
    offsets_at = ifd + 2 + 12 * entries + 4
    counts_at = offsets_at + 4 * strips
    bits_at = counts_at + 4 * strips
    data_at = bits_at + 6

    def entry(tag, kind, count, value):
        return struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 and count == 1
                                                       else struct.pack("<I", value))
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", ifd))
        out.write(struct.pack("<H", entries))
        out.write(entry(256, 4, 1, side) + entry(257, 4, 1, side) + entry(258, 3, 3, bits_at) +
                  entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(273, 4, strips, offsets_at) +
                  entry(277, 3, 1, 3) + entry(278, 4, 1, rows) + entry(279, 4, strips, counts_at) +
                  entry(284, 3, 1, 1))
        out.write(struct.pack("<I", 0))
        out.write(b"".join(struct.pack("<I", data_at + i * strip_bytes) for i in range(strips)))
        out.write(struct.pack("<I", strip_bytes) * strips)
        out.write(struct.pack("<HHH", 8, 8, 8))
        for row in ppm_rows(side, side):
            out.write(row)


def big_ppm16(path):
    with open(path, "wb") as out:
        out.write(b"P6\n8192 8192\n65535\n")
        row = bytes(((x * 3 + i) >> (0 if i % 2 else 4)) & 255 for x in range(8192) for i in range(6))
        for _ in range(8192):
            out.write(row)


def packbits_tiff(path, rows_per_strip, side=16384):
    # Each row of 64 KiB: a literal of 128 bytes, then three runs of 128,
    # and again; the file is about a quarter of the picture.
    literal = bytes([127]) + bytes((i * 37) & 255 for i in range(128))
    unit = literal + bytes([129, 0x40]) * 3
    row = unit * (side * 4 // 512)
    strips = (side + rows_per_strip - 1) // rows_per_strip
    counts = [len(row) * min(rows_per_strip, side - i * rows_per_strip) for i in range(strips)]
    tiff(path, side, side, [(258, 3, 4, None, struct.pack("<HHHH", 8, 8, 8, 8)), (259, 3, 1, 32773),
                            (262, 3, 1, 2), (277, 3, 1, 4), (278, 4, 1, rows_per_strip), (338, 3, 1, 2)],
         273, 279, counts, lambda out: [out.write(row) for _ in range(side)])


def tiff(path, width, height, fields, offsets_tag, counts_tag, counts, write_data, same_offset=False):
    """A little-endian TIFF: the fields given (tag, type, count, value or
    None and the bytes), width and height, and one offset and byte count
    for each strip or tile, whose data write_data writes after the IFD."""
    entries = sorted([(256, 4, 1, width), (257, 4, 1, height)] + fields +
                     [(offsets_tag, 4, len(counts), None, b""), (counts_tag, 4, len(counts), None, b"")])
    at = 8 + 2 + 12 * len(entries) + 4
    def size(e):
        return 4 * len(counts) if e[0] in (offsets_tag, counts_tag) else len(e[4])
    extra = {}
    for e in entries:
        if e[3] is None and size(e) > 4:
            extra[e[0]] = at
            at += size(e)
    data_at = at
    offsets, o = [], data_at
    for c in counts:
        offsets.append(data_at if same_offset else o)
        o += c
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<IH", 8, len(entries)))
        for e in entries:
            tag, kind, count = e[:3]
            if e[3] is not None:
                value = struct.pack("<HH", e[3], 0) if kind == 3 else struct.pack("<I", e[3])
            else:
                value = struct.pack("<I", extra[tag]) if tag in extra else e[4].ljust(4, b"\0")
            out.write(struct.pack("<HHI", tag, kind, count) + value)
        out.write(struct.pack("<I", 0))
        for e in entries:
            if e[0] in extra:
                if e[0] == offsets_tag:
                    out.write(b"".join(struct.pack("<I", v) for v in offsets))
                elif e[0] == counts_tag:
                    out.write(b"".join(struct.pack("<I", v) for v in counts))
                else:
                    out.write(e[4])
        assert out.tell() == data_at
        write_data(out)


def without_scan_data(path, source):
    """The JPEG at source with the coded data after each scan's header
    left out."""
    data = open(source, "rb").read()
    os.unlink(source)
    out, i = bytearray(data[:2]), 2
    while i < len(data):
        marker = data[i + 1]
        if marker == 0xD9:
            out += data[i:i + 2]
            break
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        out += data[i:i + 2 + length]
        i += 2 + length
        if marker == 0xDA:
            while not (data[i] == 0xFF and data[i + 1] != 0 and not 0xD0 <= data[i + 1] <= 0xD7):
                i += 1
    with open(path, "wb") as f:
        f.write(out)


def single_scans(path, side=8192):
    """Headers alone of a progressive arithmetic-coded JPEG in full colour:
    the DC of all three components, then 42 scans of one AC coefficient of
    one component each; the decoder makes up the data it lacks."""
    out = bytearray(b"\xff\xd8\xff\xdb\x00\x43\x00" + bytes([1] * 64))
    out += b"\xff\xca" + struct.pack(">HBHHB", 17, 8, side, side, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"
    out += b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\x01\x00\x02\x00\x03\x00" + b"\x00\x00\x00"
    for i in range(42):
        out += b"\xff\xda" + struct.pack(">HBBB", 8, 1, i % 3 + 1, 0) + bytes([1 + i // 3, 1 + i // 3, 0])
    with open(path, "wb") as f:
        f.write(out + b"\xff\xd9")


def empty_scans(path):
    many_scans(path + ".whole", 8192, 8192, 43, "arithmetic", "refined")
    without_scan_data(path, path + ".whole")


def paeth_png(path, width, height, depth, colour, pixel_bytes):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    row = b"\4" + bytes((x * 13) & 255 for x in range(width * pixel_bytes))

    def parts():
        z = zlib.compressobj(1)
        for _ in range(height):
            yield z.compress(row)
        yield z.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header))
        for part in parts():
            if part:
                out.write(chunk(b"IDAT", part))
        out.write(chunk(b"IEND", b""))


def one_tile_tiff(path, side=16384, tile=1024, height=16384, same_offset=True):
    many_scans(path + ".jpg", tile, tile, 1, "noise")
    data = open(path + ".jpg", "rb").read()
    os.unlink(path + ".jpg")
    tiles = (side // tile) * (height // tile)
    tiff(path, side, height, [(258, 3, 3, None, struct.pack("<HHH", 8, 8, 8)), (259, 3, 1, 7), (262, 3, 1, 6),
                            (277, 3, 1, 3), (322, 4, 1, tile), (323, 4, 1, tile),
                            (530, 3, 2, None, struct.pack("<HH", 1, 1))],
         324, 325, [len(data)] * tiles, lambda out: [out.write(data) for _ in range(1 if same_offset else tiles)],
         same_offset=same_offset)


MAKERS = {
    "photo48.jpg": lambda p: jpeg(p, 8000, 6000),
    "photo108.jpg": lambda p: jpeg(p, 12000, 9000),
    "big.png": big_png,
    "idat_bomb.png": idat_bomb,
    "scans.jpg": lambda p: many_scans(p, 4096, 3072),
    "prog8192.jpg": lambda p: many_scans(p, 8192, 8192, 100),
    "limit.jpg": lambda p: jpeg(p, 16384, 16384),
    "limit.png": lambda p: big_png(p, 16384),
    "app_padded.jpg": app_padded,
    "big.hdr": big_hdr,
    "limit.hdr": lambda p: big_hdr(p, 4096),
    "limit.tif": limit_tiff,
    "big16.ppm": big_ppm16,
    "packbits3900.tif": lambda p: packbits_tiff(p, 3900),
    "packbits4095.tif": lambda p: packbits_tiff(p, 4095),
    "empty_scans.jpg": empty_scans,
    "single_scans.jpg": single_scans,
    "refined.jpg": lambda p: many_scans(p, 8192, 8192, 43, "arithmetic", "refined"),
    "paeth16.png": lambda p: paeth_png(p, 16384, 16384, 16, 6, 8),
    "paeth_rgb.png": lambda p: paeth_png(p, 16384, 16384, 8, 2, 3),
    "arith_24mb.jpg": lambda p: many_scans(p, 2800, 2800, 1, "arithmetic", "noise"),
    "arith_large.jpg": lambda p: many_scans(p, 3600, 3600, 1, "arithmetic", "large"),
    "arith_ones.jpg": lambda p: many_scans(p, 8192, 4600, 1, "arithmetic", "ones"),
    "refined_arith.jpg": lambda p: many_scans(p, 4000, 4000, 43, "arithmetic", "refined"),
    "refined_huff.jpg": lambda p: many_scans(p, 5696, 5696, 43, "refined"),
    "one_tile.tif": one_tile_tiff,
    "tiles_1gb.tif": lambda p: one_tile_tiff(p, height=15360, same_offset=False),
    "arith_noise.jpg": lambda p: many_scans(p, 16384, 16384, 1, "arithmetic", "noise"),
}

if __name__ == "__main__":
    folder = sys.argv[1]
    for name in sys.argv[2:] or MAKERS:
        MAKERS[name](os.path.join(folder, name))
