#!/usr/bin/env python3
"""An exact-rational model of the warp's row resampler, checked against the
C++ resampler through warp_row_tool.

Every value is a Fraction. Each arithmetic operation is rounded to a 64-bit
significand (the x87 extended format), and each value that the resampler
assigns to a double is rounded once more, to a 53-bit significand; both
roundings are to nearest, ties to even. The model walks the source axis
first and describes each output pixel as a list of pieces, then folds each
channel over those pieces on its own, so it shares no structure with the
C++ beyond the order of the operations.

Usage: warp_model.py TOOL [TOOL...]   (each TOOL is a warp_row_tool build)
"""

import random
import subprocess
import sys
from fractions import Fraction

ROW = 640
EXTENDED_BITS = 64
DOUBLE_BITS = 53


def round_to_bits(x, bits):
    """x rounded to the nearest number with a bits-wide significand."""
    if x == 0:
        return Fraction(0)
    negative = x < 0
    n, d = abs(x.numerator), x.denominator
    # 2**k <= n/d < 2**(k+1)
    k = n.bit_length() - d.bit_length()
    if (n << max(0, -k)) < (d << max(0, k)):
        k -= 1
    assert k > -1000, "no value in the resampler comes near the subnormals"
    shift = bits - 1 - k  # n/d * 2**shift has exactly `bits` integer bits
    if shift >= 0:
        q, r = divmod(n << shift, d)
        den = d
    else:
        q, r = divmod(n, d << -shift)
        den = d << -shift
    if 2 * r > den or (2 * r == den and q % 2 == 1):
        q += 1
    result = Fraction(q, 1 << shift) if shift >= 0 else Fraction(q << -shift)
    return -result if negative else result


def ext(x):
    """One x87 operation: the exact result rounded to 64 bits."""
    return round_to_bits(x, EXTENDED_BITS)


def dbl(x):
    """An assignment to a double."""
    return round_to_bits(x, DOUBLE_BITS)


def floor_int(x):
    return x.numerator // x.denominator


# ---------------------------------------------------------------- the walk
#
# A piece is (index, weight) when one source pixel is taken alone, or
# (index, weight, next_index, next_weight) when it is split between two.
# Weights are the extended values the resampler multiplies by.

def row_pieces(band_width):
    """The output pixels of one row, each as its list of pieces."""
    span = dbl(ext(Fraction(ROW) / band_width))
    unit_steps = floor_int(span)
    span_fraction = dbl(ext(span - unit_steps))
    position = Fraction(0)
    pixels = []
    while True:
        pieces = []
        for _ in range(unit_steps):
            index = floor_int(position)
            f = dbl(ext(position - index))
            if f == 0:
                pieces.append((index, Fraction(1)))
            else:
                pieces.append((index, ext(1 - f), index + 1, f))
            position = dbl(ext(position + 1))
        index = floor_int(position)
        end = dbl(ext(position + span_fraction))
        boundary = floor_int(end)
        if boundary == index + 1:
            pieces.append((index, ext(boundary - position), boundary, ext(end - boundary)))
        else:
            pieces.append((index, span_fraction))
        position = end
        pixels.append(pieces)
        if floor_int(position) >= ROW:
            return pixels


def pixel_count(band_width):
    return len(row_pieces(band_width))


# --------------------------------------------------------------- the fold

def fold_channel(pieces, values):
    """One channel of one output pixel; values are that channel's 640 source
    values, and a sample at 640 or beyond is black."""
    def value(index):
        return values[index] if index < ROW else 0

    total = Fraction(0)
    weight = Fraction(0)
    for piece in pieces:
        if len(piece) == 2:
            index, w = piece
            # A whole pixel adds its value; a tail within one pixel adds
            # value x weight. Multiplying a whole pixel by 1 is exact.
            total = dbl(ext(total + ext(value(index) * w)))
            weight = dbl(ext(weight + w))
        else:
            index, w, next_index, next_w = piece
            share = ext(ext(value(index) * w) + ext(value(next_index) * next_w))
            total = dbl(ext(total + share))
            weight = dbl(ext(weight + ext(w + next_w)))
    quotient = dbl(ext(total / weight))
    return floor_int(quotient) & 31


def model_row(band_width, words):
    channels = [[(word >> shift) & 31 for word in words] for shift in (10, 5, 0)]
    out = []
    for pieces in row_pieces(band_width):
        red, green, blue = (fold_channel(pieces, values) for values in channels)
        out.append(red << 10 | green << 5 | blue)
    return out


# ------------------------------------------------------------ the inputs

def schedule_widths():
    """band_width of each of the 480 rows of a pass."""
    return [122 + 2 * y if y < 240 else 842 - y for y in range(480)]


def source_rows():
    noise = random.Random(19700101)
    rows = {
        "ramp": [((i // 20) & 31) << 10 | (i & 31) << 5 | ((639 - i) // 21) & 31 for i in range(ROW)],
        "noise": [noise.randrange(0x8000) for _ in range(ROW)],
        "all-31": [0x7FFF] * ROW,
        "bit-15": [0x8000 | noise.randrange(0x8000) for _ in range(ROW - 1)] + [0xFFFF],
        "stripes": [0x7FFF if (i // 3) % 2 else 0x0421 for i in range(ROW)],
        "last-bright": [0] * (ROW - 1) + [0x7FFF],
        # Row 0 as a pass leaves it: black margins round its band.
        "banded": [0] * 268 + [noise.randrange(0x8000) for _ in range(122)] + [0] * 250,
    }
    return rows


FULL_WIDTHS = [122, 123, 124, 126, 127, 128, 160, 200, 320, 333, 363, 364, 457, 599, 600, 601, 602]


# ------------------------------------------------------------- the checks

def check_model_facts(failures):
    """Facts about row lengths that the model must reproduce by itself."""
    for width in (122, 124, 128, 160, 320):
        if pixel_count(width) != width:
            failures.append(f"model: width {width} should give exactly {width} pixels")
    for width in (126, 363, 601, 602):
        if pixel_count(width) != width + 1:
            failures.append(f"model: width {width} should give one extra pixel")
    counts = {}
    for width in set(schedule_widths()):
        counts[width] = pixel_count(width)
    extra_rows = sum(counts[w] == w + 1 for w in schedule_widths())
    if extra_rows != 242:
        failures.append(f"model: {extra_rows} rows of a pass give the extra pixel, not 242")
    if any(counts[w] not in (w, w + 1) for w in counts):
        failures.append("model: a width gives neither band_width nor band_width + 1 pixels")
    return counts


def run_tool(tool, records):
    text = "".join(f"{width} {' '.join(map(str, words))}\n" for width, words in records)
    done = subprocess.run([tool], input=text, capture_output=True, text=True, check=True)
    results = []
    for line in done.stdout.splitlines():
        numbers = list(map(int, line.split()))
        count, pixels = numbers[0], numbers[1:]
        if count != len(pixels):
            raise RuntimeError(f"{tool}: a line says {count} pixels but holds {len(pixels)}")
        results.append(pixels)
    if len(results) != len(records):
        raise RuntimeError(f"{tool}: {len(results)} rows back for {len(records)} sent")
    return results


def main(tools):
    failures = []
    counts = check_model_facts(failures)

    rows = source_rows()
    full = [(width, name) for width in FULL_WIDTHS for name in rows]
    expected = {(width, name): model_row(width, rows[name]) for width, name in full}

    for tool in tools:
        # Every pixel of the chosen rows, the extra pixel included.
        records = [(width, rows[name]) for width, name in full]
        for (width, name), got in zip(full, run_tool(tool, records)):
            want = expected[(width, name)]
            if got != want:
                if len(got) != len(want):
                    failures.append(f"{tool}: width {width}, {name}: {len(got)} pixels, model {len(want)}")
                else:
                    j = next(j for j in range(len(want)) if got[j] != want[j])
                    failures.append(f"{tool}: width {width}, {name}: pixel {j} is {got[j]:04X}, "
                                    f"model {want[j]:04X}")
        # The length of every row of a pass.
        widths = sorted(counts)
        records = [(width, rows["noise"]) for width in widths]
        for width, got in zip(widths, run_tool(tool, records)):
            if len(got) != counts[width]:
                failures.append(f"{tool}: width {width} gives {len(got)} pixels, model {counts[width]}")

    for failure in failures:
        print(failure)
    pixels = sum(len(v) for v in expected.values())
    print(f"{len(full)} rows ({pixels} pixels) and {len(counts)} row lengths compared "
          f"against {len(tools)} build(s): {'FAILED' if failures else 'all equal'}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
