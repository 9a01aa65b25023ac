// The warp's resampler: one 640-pixel row squeezed into band_width pixels,
// each the area-weighted mean of the source pixels under its span.
//
// The rule's doubles are integers in state units (integer_doubles.h):
// every sum, the weight and the position are exact integers until they are
// stored, and each store is an explicit round to 53 significant bits. So
// the same code gives the same bits on every machine, with or without
// floating point.
#include "effects/integer_doubles.h"
#include "effects/warp.h"

// The three channels of a sum or a pixel: red, green and blue, bits 14-10,
// 9-5 and 4-0 of a Pixel. Bit 15 is never looked at.
struct Channels {
    uint64_t red, green, blue;
};

static inline Channels channels_of(Pixel pixel) {
    return {uint64_t(pixel >> 10 & 31), uint64_t(pixel >> 5 & 31), uint64_t(pixel & 31)};
}

// A sample past the end of the row is black. Such samples only fall in the
// last placed pixel, with no weight to speak of, and in the discarded extra
// pixel, and nothing is ever read beyond the row.
static inline Channels sample(const Pixel* source_row, int16_t index) {
    return channels_of(index < SCREEN_WIDTH ? source_row[index] : Pixel(0));
}

// Adds p x p_weight + q x q_weight to each sum and stores it as a double.
// A sum below 2^60 units needs at most 7 bits cut, so where the low 7 bits
// of all three are clear, which is most of the row, storing changes none.
static inline void add_piece(Channels& sums, Channels p, uint64_t p_weight, Channels q, uint64_t q_weight) {
    Channels x = {sums.red + p.red * p_weight + q.red * q_weight,
                  sums.green + p.green * p_weight + q.green * q_weight,
                  sums.blue + p.blue * p_weight + q.blue * q_weight};
    if ((x.red | x.green | x.blue) & 127) {
        x.red = round_sum_to_double(x.red);
        x.green = round_sum_to_double(x.green);
        x.blue = round_sum_to_double(x.blue);
    }
    sums = x;
}

int16_t resample_row(const Pixel* source_row, Pixel* resampled_row, int16_t band_width) {
    if (band_width < RESAMPLE_MIN_WIDTH || band_width > RESAMPLE_MAX_WIDTH) return 0;
    const uint64_t span = span_units(band_width);
    const int16_t unit_steps = int16_t(span >> 52);
    const uint64_t span_fraction = span & STATE_FRACTION;  // span - unit_steps, exact
    const uint64_t reciprocal = span_reciprocal(span);

    uint64_t position = 0;
    int16_t source_index = 0;
    int16_t n = 0;
    Channels p = sample(source_row, 0);
    do {
        Channels sums = {0, 0, 0};

        for (int16_t step = 0; step < unit_steps; ++step) {
            // f = position - trunc(position). With f = 0 the next pixel
            // gets no weight, which is the rule's "p alone".
            const uint64_t f = position & STATE_FRACTION;
            const Channels q = sample(source_row, int16_t(source_index + 1));
            add_piece(sums, p, STATE_ONE - f, q, f);
            // position + 1 needs no rounding within a binade; only a step
            // across a power of two meets a coarser ulp.
            const uint64_t stepped = position + STATE_ONE;
            position = (stepped ^ position) > position ? round_to_double(stepped) : stepped;
            // One step on is one pixel on, unless the position lay within a
            // rounding of its next whole number and that rounding lifted it
            // onto the next.
            p = q;
            if (int16_t(position >> 52) != ++source_index) {
                source_index = int16_t(position >> 52);
                p = sample(source_row, source_index);
            }
        }
        // Each unit step added (1 - f) + f, exactly 1: the weight so far is
        // unit_steps, a whole number no store can change.

        // The tail, span_fraction long, may cross into the next source pixel.
        const uint64_t e = round_to_double(position + span_fraction);
        const int16_t b = int16_t(e >> 52);
        // Within one pixel (b = source_index) it is the rule's p x
        // span_fraction: all on p, nothing on the next pixel.
        // Which it is follows the rounding of e, so the choice is made by
        // masks rather than a branch the processor could not foresee.
        const uint64_t crosses = 0 - uint64_t(b == source_index + 1);
        const Channels q = sample(source_row, int16_t(source_index + 1));
        const uint64_t head = (((uint64_t(b) << 52) - position) & crosses) | (span_fraction & ~crosses);
        const uint64_t reach = (e - (uint64_t(b) << 52)) & crosses;
        add_piece(sums, p, head, q, reach);
        const uint64_t weight =
            (round_to_double((uint64_t(unit_steps) << 52) + head + reach) & crosses) | (span & ~crosses);
        if (b != source_index) p = q;
        position = e;
        source_index = b;

        // Truncated, not rounded: the quotient is rounded to double first.
        resampled_row[n] = Pixel(channel_level(sums.red, weight, reciprocal) << 10 |
                                 channel_level(sums.green, weight, reciprocal) << 5 |
                                 channel_level(sums.blue, weight, reciprocal));
        ++n;
        // The test follows the pixel: a position just below 640.0 makes one
        // more pixel, which runs past the end of the row.
    } while (source_index < SCREEN_WIDTH);
    return n;
}
