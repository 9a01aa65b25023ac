// The integer resampler against the x87 reference, bit for bit: every width
// it is exact for on the exactness rows, the rows of a pass, and the pieces
// of the arithmetic (the store, the span, the channel quotient) against the
// x87's own long double operations. And what an out-of-range width does.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "effects/integer_doubles.h"
#include "tests/effects/exactness_rows.h"
#include "tests/effects/x87_resample_row.h"

namespace {

using Row = std::vector<Pixel>;

struct Outputs {
    Row integer, reference;
    X87Quotients quotients;
};

Outputs both(const Row& source, int16_t width) {
    Outputs out;
    out.integer.assign(size_t(width) + 1, 0xDEAD);
    out.reference.assign(size_t(width) + 1, 0xDEAD);
    out.integer.resize(size_t(resample_row(source.data(), out.integer.data(), width)));
    out.reference.resize(size_t(x87_resample_row(source.data(), out.reference.data(), width, &out.quotients)));
    return out;
}

TEST(IntegerWarp, EveryExactWidthMatchesTheReferenceOnEveryRow) {
    long pixels = 0, midpoint_rows = 0;
    X87Quotients seen;
    for (const auto& row : exactness::rows()) {
        SCOPED_TRACE(row.name);
        for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; ++width) {
            const Outputs out = both(row.pixels, width);
            ASSERT_EQ(out.integer, out.reference) << "width " << width;
            ASSERT_TRUE(out.integer.size() == size_t(width) || out.integer.size() == size_t(width) + 1)
                << "width " << width;
            pixels += long(out.integer.size());
            midpoint_rows += out.quotients.midpoints > 0;
            seen.midpoints += out.quotients.midpoints;
            seen.raised += out.quotients.raised;
        }
    }
    // The rows reach the cases the replica of the roundings is there for:
    // quotients on a double midpoint after the 64-bit rounding, and
    // quotients rounded up onto a whole number.
    EXPECT_GT(midpoint_rows, 1000);
    EXPECT_GT(seen.midpoints, 10000);
    EXPECT_GT(seen.raised, 10000);
    EXPECT_GT(pixels, 10'000'000);
}

// The rows a pass meets after the first: its own output, black margins
// and all, pass after pass, as the reference made them.
TEST(IntegerWarp, EightPassesOfRowsMatchTheReference) {
    std::mt19937 engine(7);
    Row row(SCREEN_WIDTH);
    for (auto& p : row) p = Pixel(engine() & 0x7FFF);
    for (int pass = 0; pass < 8; ++pass) {
        for (int y = 0; y < SCREEN_HEIGHT; y += 7) {
            const int16_t width = int16_t(y < 240 ? 122 + 2 * y : 842 - y);
            const int16_t left = int16_t(y < 240 ? 268 - y : 29 + (y - 239) / 2);
            const Outputs out = both(row, width);
            ASSERT_EQ(out.integer, out.reference) << "pass " << pass << ", row " << y;
            if (y == 238) {
                Row next(SCREEN_WIDTH, 0);
                std::copy(out.reference.begin(), out.reference.begin() + width, next.begin() + left);
                row = next;
            }
        }
    }
}

TEST(IntegerDoubles, StoringRoundsToNearestEvenAt53Bits) {
    // The host's own conversion of a 64-bit integer to double rounds to
    // nearest, ties to even: the reference for every magnitude up to 2^63,
    // ties and their neighbours included.
    std::mt19937_64 engine(11);
    for (int bits = 1; bits <= 63; ++bits) {
        for (int i = 0; i < 2000; ++i) {
            uint64_t x = engine() >> (64 - bits);
            if (i % 4 == 1 && bits > 53) x = (x & ~((uint64_t(1) << (bits - 53)) - 1)) | (uint64_t(1) << (bits - 54));
            if (i % 4 == 2 && bits > 53) x += 1;
            const uint64_t want = uint64_t(double(x));
            ASSERT_EQ(round_to_double(x), want) << std::hex << x;
            if (x < (uint64_t(1) << 60)) {
                ASSERT_EQ(round_sum_to_double(x), want) << std::hex << x;
            }
        }
    }
}

TEST(IntegerDoubles, SpanIsTheX87QuotientStoredAsADouble) {
    for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; ++width) {
        const double span = double(640.0L / (long double)width);  // 64-bit quotient, then stored
        ASSERT_EQ(span_units(width), uint64_t(std::ldexp(span, 52))) << "width " << width;
    }
}

// trunc of the quotient as the x87 forms it and a double stores it.
uint16_t x87_level(uint64_t sum, uint64_t weight) {
    const long double quotient = (long double)sum / (long double)weight;  // exact operands, 64-bit result
    return uint16_t(int64_t(double(quotient)) & 31);
}

TEST(IntegerDoubles, ChannelLevelsMatchTheX87NearEveryWholeNumber) {
    std::mt19937_64 engine(13);
    long raised = 0, raised_from_midpoint = 0;
    for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; width += 3) {
        const uint64_t span = span_units(width);
        const uint32_t reciprocal = span_reciprocal(span);
        for (int i = 0; i < 400; ++i) {
            // Weights as a tail's rounding leaves them, a few ulps off the span.
            const uint64_t weight = span - 4096 + engine() % 8192;
            const uint64_t level = engine() % 32;
            uint64_t sum;
            if (i % 2) {
                sum = engine() % (32 * weight);
            } else {
                // Just below (level + 1) x weight, where rounding may lift it.
                sum = (level + 1) * weight - 1 - engine() % 300;
            }
            const uint16_t want = x87_level(sum, weight);
            ASSERT_EQ(channel_level(sum, true, weight, reciprocal), want) << "sum " << sum << ", weight " << weight;
            raised += want != uint16_t(sum / weight);
        }
    }
    // The double-rounding case itself: sums whose 64-bit quotient lies
    // exactly on the midpoint below a whole number, which the second
    // rounding then takes up to it (a single rounding would not). Whether a
    // weight has such a sum hardly changes within a few ulps of the span,
    // so every span and every whole number is tried.
    for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; ++width) {
        const uint64_t span = span_units(width);
        const uint32_t reciprocal = span_reciprocal(span);
        for (uint64_t k = 0; k < 31; ++k) {
            const int m = k == 0 ? -1 : int(std::log2(double(k)));  // the binade below k + 1
            const long double midpoint = (long double)(k + 1) - std::ldexp(1.0L, m - 53);
            for (uint64_t weight = span - 16; weight <= span + 16; ++weight) {
                const uint64_t sum = uint64_t(std::llround((long double)weight * midpoint));
                if ((long double)sum / (long double)weight != midpoint) continue;
                ASSERT_EQ(channel_level(sum, true, weight, reciprocal), x87_level(sum, weight)) << "weight " << weight;
                ASSERT_EQ(x87_level(sum, weight), k + 1);
                ++raised_from_midpoint;
            }
        }
    }
    EXPECT_GT(raised, 1000);
    EXPECT_GT(raised_from_midpoint, 100);
}

TEST(ResampleRowContract, WidthsOutsideTheExactRangeProduceNothing) {
    const Row source = exactness::rows().front().pixels;
    for (int16_t width : {int16_t(-1), int16_t(0), int16_t(1), int16_t(80), int16_t(640), int16_t(641),
                          int16_t(32767), int16_t(-32768)}) {
        SCOPED_TRACE(width);
        Row out(SCREEN_WIDTH + 2, 0xBEEF);
        EXPECT_EQ(resample_row(source.data(), out.data(), width), 0);
        EXPECT_EQ(out, Row(SCREEN_WIDTH + 2, 0xBEEF));
    }
    // The ends of the range work, each in exactly the room it may use.
    for (int16_t width : {RESAMPLE_MIN_WIDTH, RESAMPLE_MAX_WIDTH}) {
        Row out(size_t(width) + 1);
        EXPECT_GE(resample_row(source.data(), out.data(), width), width);
    }
}

}  // namespace
