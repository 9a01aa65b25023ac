// The warp's double arithmetic done in integers, the same on every machine.
// Used by resample_row; docs/integer-warp.md works each step through.
//
// State units: a double of the resampler is held as a uint64_t counting
// units of 2^-52, so 1.0 is 2^52. For band widths 81 to 639 (span 1 to 8)
// every double the rule stores is a multiple of 2^-52 and below 2^10, and
// every value it forms at 64-bit precision is exact there:
// - positions, e, f and the tail's lengths are below 2^10 (2^62 units);
// - a term p x (1 - f) + q x f, or a tail's, is below 2^5 (2^57 units);
// - a sum stays below 31 x 8 < 2^8 (2^60 units), the weight below 2^3.
// Forming them in integers is therefore exact, and the only rounding that
// is left is the one when a double is stored: round_to_double. The two
// divisions round twice, to 64 significant bits and then to 53: span_units
// replicates both on the long quotient, and channel_level decides from the
// remainder whether a quotient rounds up to the next whole number.
#ifndef QUARVEL_INTEGER_DOUBLES_H
#define QUARVEL_INTEGER_DOUBLES_H

#include <stdint.h>

const uint64_t STATE_ONE = uint64_t(1) << 52;  // 1.0 in state units
const uint64_t STATE_FRACTION = STATE_ONE - 1;  // the bits of a fraction below 1.0

// x with the low bits in dropped (a mask 2^d - 1, d up to 10) rounded off,
// to nearest with ties to even: half an ulp less one, plus one more when
// the kept part is odd, so a tie carries into the kept part only then.
static inline uint64_t round_off(uint64_t x, uint32_t dropped) {
    const uint32_t odd = (uint32_t(x) & (dropped + 1)) ? (dropped & 1) : 0;
    return (x + ((dropped >> 1) + odd)) & ~uint64_t(dropped);
}

// The bits of x beyond its 53 leading ones, for x below 2^63: the bits
// above bit 52 smeared downwards into a mask of as many low bits.
static inline uint32_t bits_beyond_double(uint64_t x) {
    uint32_t dropped = uint32_t(x >> 53);
    dropped |= dropped >> 1;
    dropped |= dropped >> 2;
    dropped |= dropped >> 4;
    dropped |= dropped >> 8;
    return dropped;
}

// The nearest number with 53 significant bits, ties to even: what storing
// x (below 2^63 units, 2^11) as a double gives.
static inline uint64_t round_to_double(uint64_t x) { return round_off(x, bits_beyond_double(x)); }

// The same for a sum, below 2^60 units (2^8): its bits beyond 53, x >> 53,
// are below 128, and a table gives the mask of as many low bits. x must be
// below 2^60, or the table is read past its end: a sum is at most 31 times
// its weight and a weight within a rounding of the span, which is below 8
// for the band widths resample_row takes (it checks this at compile time).
struct SumRoundingMasks {
    uint8_t of[128];
};
static constexpr SumRoundingMasks make_sum_rounding_masks() {
    SumRoundingMasks masks = {};
    for (int16_t extra = 0; extra < 128; ++extra) {
        uint8_t mask = 0;
        while (mask < extra) mask = uint8_t(mask << 1 | 1);
        masks.of[extra] = mask;
    }
    return masks;
}
static constexpr SumRoundingMasks SUM_ROUNDING_MASKS = make_sum_rounding_masks();

static inline uint64_t round_sum_to_double(uint64_t x) { return round_off(x, SUM_ROUNDING_MASKS.of[x >> 53]); }

// span = 640 / band_width in state units, rounded as the rule rounds it:
// to a 64-bit significand, then to 53 bits. band_width lies in 81..639.
static constexpr uint64_t span_units(int16_t band_width) {
    const uint64_t width = uint64_t(band_width);
    // The span lies in [2^m, 2^(m+1)) for m = 0, 1 or 2.
    const int16_t m = band_width <= 160 ? 2 : band_width <= 320 ? 1 : 0;
    // The leading 64 bits of the quotient, 640 x 2^(63-m) / width, by long
    // division in two halves of 32 bits, and the remainder after them.
    const uint64_t head = uint64_t(640) << (31 - m);
    const uint64_t tail = (head % width) << 32;
    uint64_t leading = (head / width) << 32 | tail / width;
    const uint64_t remainder = tail % width;
    // Round to 64 bits on the remainder. A quotient of two integers this
    // small is never within 2^-64 of a power of two it is not, so the
    // increment stays within 64 bits.
    if (2 * remainder > width || (2 * remainder == width && (leading & 1))) ++leading;
    // Round to 53 bits on the 11 bits dropped, then scale to state units:
    // the 53-bit significand counts units of 2^(m-52).
    const uint64_t kept = leading >> 11;
    const uint64_t dropped = leading & 0x7FF;
    const uint64_t up = (dropped > 0x400 || (dropped == 0x400 && (kept & 1))) ? 1 : 0;
    return (kept + up) << m;
}

// What the reciprocal multiplies: a sum in units of 2^28.
const int16_t SUM_SHIFT = 28;
// 2^84 / span to 32 bits, made a little small: a sum in units of 2^28
// times it, over 2^56, then lies at or below sum / weight by less than
// 2^-22 for any weight within a factor 1 + 2^-34 of the span, so its whole
// part is the quotient's or one less.
static inline uint32_t span_reciprocal(uint64_t span) {
    return uint32_t((uint64_t(1) << 63) / ((span >> 21) + 2));
}

// channel_level where the estimate lies near a whole number: the exact
// remainder decides. sum = k x weight + rest with rest in [0, weight), k
// the estimate's whole part or one off.
static inline uint16_t channel_level_near_whole(uint64_t total, bool stored, uint64_t weight, uint32_t reciprocal) {
    const uint64_t sum = stored ? total : round_sum_to_double(total);
    uint64_t k = uint64_t(uint32_t(sum >> SUM_SHIFT)) * reciprocal >> 56;
    int64_t rest = int64_t(sum - k * weight);
    if (rest < 0) {
        --k;
        rest += int64_t(weight);
    } else if (rest >= int64_t(weight)) {
        ++k;
        rest -= int64_t(weight);
    }
    // The quotient k + 1 - d, d = below / weight, rounds up to k + 1 when d
    // is at most 2049 x 2^(m-64), m = bit_length(k) - 1 (its binade): half a
    // double's ulp, 2^(m-53), plus the half 64-bit ulp by which a quotient
    // above it first rounds onto it, the midpoint, that then goes to even.
    // Only a handful of units below can be that close.
    const uint64_t below = weight - uint64_t(rest);
    if (below < 256) {
        // below x 2^(64-m) <= 2049 x weight, both sides divided by 2^11.
        const int16_t shift = int16_t(49 + (k < 16) + (k < 8) + (k < 4) + (k < 2) + (k < 1));
        if (int64_t((below << shift) - weight) <= int64_t(weight >> 11)) ++k;
    }
    return uint16_t(k & 31);
}

// The level of a channel from an estimate of its total in units of 2^28, no
// more than 62 below the total and no more than the stored sum's (storing
// moves a total by 2^6 units at most), where that settles it: true, and
// level set. The estimate times the reciprocal, in fixed point with 56 bits
// of fraction, is never above the quotient (the reciprocal times the weight
// is at most 2^84, and the estimate at most the stored sum over 2^28) and
// less than 2^-17 below it. Where
// it lies 2^-23 past a whole number and 2^-16 short of the next, its whole
// part is the quotient's, which is too far below the next whole number for
// any rounding to reach it. Its high word tells: 24 bits of fraction, from
// 2 up to 2^24 - 2^8, one range once shifted by 2^8 (the rare level 0 just
// above a whole number goes to the remainder too).
static inline bool level_from_estimate(uint32_t total_28, uint32_t reciprocal, uint16_t& level) {
    const uint32_t high = uint32_t((uint64_t(total_28) * reciprocal) >> 32);
    level = uint16_t((high >> 24) & 31);
    return ((high + 0x100) & 0xFFFFFF) >= 0x102;
}

// trunc(sum / weight) & 31 as the rule computes it, for a weight within a
// factor 1 + 2^-34 of the span the reciprocal was made from: the quotient is
// rounded to 64 significant bits, then to a double, then truncated. total
// is the sum before it is stored; stored says whether it already is one.
static inline uint16_t channel_level(uint64_t total, bool stored, uint64_t weight, uint32_t reciprocal) {
    uint16_t level;
    if (level_from_estimate(uint32_t(total >> SUM_SHIFT), reciprocal, level)) return level;
    return channel_level_near_whole(total, stored, weight, reciprocal);
}

#endif
