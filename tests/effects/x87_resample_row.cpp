// The warp's resampler as the system first computed it, kept as the
// reference the integer resampler is checked against: all arithmetic is
// long double (x87 extended) and every double is assigned through
// to_double. It is exact only where long double is the x87's 80-bit type,
// so it is built for x86 hosts alone.
#include "tests/effects/x87_resample_row.h"

#include "tests/effects/x87_double_rounding.h"

// Red, green and blue: bits 14-10, 9-5 and 4-0. Bit 15 is never looked at.
static const int16_t CHANNELS = 3;
static const int16_t CHANNEL_SHIFTS[CHANNELS] = {10, 5, 0};

static long double channel(Pixel pixel, int16_t c) {
    return (long double)((pixel >> CHANNEL_SHIFTS[c]) & 31);
}

// A sample past the end of the row is black. Such samples only fall in the
// last placed pixel, with no weight to speak of, and in the discarded extra
// pixel, and nothing is ever read beyond the row.
static Pixel sample(const Pixel* source_row, int16_t index) {
    return index < SCREEN_WIDTH ? source_row[index] : Pixel(0);
}

int16_t x87_resample_row(const Pixel* source_row, Pixel* resampled_row, int16_t band_width,
                         X87Quotients* quotients) {
    const double span = to_double((long double)SCREEN_WIDTH / (long double)band_width);
    const int16_t unit_steps = (int16_t)span;
    const double span_fraction = to_double((long double)span - (long double)unit_steps);

    double position = 0.0;
    int16_t source_index = 0;
    int16_t n = 0;
    do {
        double sums[CHANNELS] = {0.0, 0.0, 0.0};
        double weight = 0.0;

        for (int16_t step = 0; step < unit_steps; ++step) {
            const double f = to_double((long double)position - (long double)source_index);
            const Pixel p = sample(source_row, source_index);
            if (f == 0.0) {
                // On a pixel boundary: p alone, the next pixel plays no part.
                for (int16_t c = 0; c < CHANNELS; ++c)
                    sums[c] = to_double((long double)sums[c] + channel(p, c));
                weight = to_double((long double)weight + 1.0L);
            } else {
                const Pixel q = sample(source_row, int16_t(source_index + 1));
                const long double rest = 1.0L - (long double)f;
                for (int16_t c = 0; c < CHANNELS; ++c)
                    sums[c] = to_double((long double)sums[c] +
                                        (channel(p, c) * rest + channel(q, c) * (long double)f));
                weight = to_double((long double)weight + (rest + (long double)f));
            }
            position = to_double((long double)position + 1.0L);
            source_index = (int16_t)position;
        }

        // The tail, span_fraction long, may cross into the next source pixel.
        const double e = to_double((long double)position + (long double)span_fraction);
        const int16_t b = (int16_t)e;
        const Pixel p = sample(source_row, source_index);
        if (b == source_index + 1) {
            const Pixel q = sample(source_row, b);
            const long double head = (long double)b - (long double)position;
            const long double reach = (long double)e - (long double)b;
            for (int16_t c = 0; c < CHANNELS; ++c)
                sums[c] = to_double((long double)sums[c] + (channel(p, c) * head + channel(q, c) * reach));
            weight = to_double((long double)weight + (head + reach));
        } else {
            for (int16_t c = 0; c < CHANNELS; ++c)
                sums[c] = to_double((long double)sums[c] + channel(p, c) * (long double)span_fraction);
            weight = to_double((long double)weight + (long double)span_fraction);
        }
        position = e;
        source_index = b;

        // Truncated, not rounded: the quotient is rounded to double first.
        Pixel out = 0;
        for (int16_t c = 0; c < CHANNELS; ++c) {
            const long double extended = (long double)sums[c] / (long double)weight;
            const double quotient = to_double(extended);
            if (quotients) quotients->note(extended, quotient);
            out = Pixel(out | (((int16_t)quotient & 31) << CHANNEL_SHIFTS[c]));
        }
        resampled_row[n] = out;
        ++n;
        // The test follows the pixel: a position just below 640.0 makes one
        // more pixel, which runs past the end of the row.
    } while ((int16_t)position < SCREEN_WIDTH);
    return n;
}
