// The integer doubles (effects/integer_doubles.h) held to exact rational
// arithmetic, with no floating point at all, so that every compiler and
// machine can run it: the store (round to 53 significant bits), span_units
// (640 / width rounded to 64 bits, then to 53) and channel_level (a sum,
// stored first where it is not yet a double, over a weight, rounded twice
// and truncated), for sums placed around every threshold of the quotient:
// just below each whole number where the double rounding lifts it, on the
// 64-bit midpoint below it, and where the estimate hands over to the
// remainder. Also that the estimate is never above the quotient. Prints
// what it checked; exit status 1 on any mismatch.
#include <stdint.h>

#include <cstdio>
#include <random>

#include "effects/integer_doubles.h"
#include "effects/warp.h"

namespace {

using u128 = unsigned __int128;

int bit_length(u128 x) {
    int n = 0;
    for (; x; x >>= 1) ++n;
    return n;
}

// significand x 2^exponent.
struct Dyadic {
    u128 significand;
    int exponent;
};

// The number with bits significant bits nearest to num / den, ties to even.
Dyadic round_rational(u128 num, u128 den, int bits) {
    if (num == 0) return {0, 0};
    int exponent = bit_length(num) - bit_length(den) - bits;
    for (;;) {
        // quotient = floor(num / (den x 2^exponent)), remainder over divisor.
        const u128 scaled = exponent < 0 ? num << -exponent : num;
        const u128 divisor = exponent > 0 ? den << exponent : den;
        u128 quotient = scaled / divisor;
        const u128 remainder = scaled % divisor;
        if (quotient >> bits) {
            ++exponent;
            continue;
        }
        if (!(quotient >> (bits - 1))) {
            --exponent;
            continue;
        }
        if (2 * remainder > divisor || (2 * remainder == divisor && (quotient & 1))) ++quotient;
        if (quotient >> bits) {
            quotient >>= 1;
            ++exponent;
        }
        return {quotient, exponent};
    }
}

Dyadic round_dyadic(Dyadic x, int bits) {
    Dyadic r = round_rational(x.significand, 1, bits);
    r.exponent += x.exponent;
    return r;
}

u128 floor_of(Dyadic x) { return x.exponent >= 0 ? x.significand << x.exponent : x.significand >> -x.exponent; }

// An integer stored as a double.
uint64_t stored(uint64_t x) { return uint64_t(floor_of(round_rational(x, 1, 53))); }

// trunc(sum / weight) & 31 as the rule forms it: the quotient rounded to 64
// significant bits, then to 53.
uint16_t level_of(uint64_t sum, uint64_t weight) {
    const Dyadic quotient = round_dyadic(round_rational(sum, weight, 64), 53);
    return uint16_t(floor_of(quotient) & 31);
}

struct Tally {
    long cases = 0, mismatches = 0;
    void check(bool same, const char* what, uint64_t a, uint64_t b, uint64_t c) {
        ++cases;
        if (same) return;
        if (++mismatches <= 20)
            std::printf("MISMATCH %s: %llu %llu %llu\n", what, (unsigned long long)a, (unsigned long long)b,
                        (unsigned long long)c);
    }
};

void check_store(Tally& tally, std::mt19937_64& engine) {
    for (int bits = 1; bits <= 62; ++bits) {
        const uint64_t top = uint64_t(1) << (bits - 1);
        for (int i = 0; i < 400; ++i) {
            uint64_t x = top | (engine() & (top - 1));
            if (bits > 53) {
                const int d = bits - 53;
                const uint64_t kept = x & ~((uint64_t(1) << d) - 1), half = uint64_t(1) << (d - 1);
                if (i % 4 == 1) x = kept | half;  // a tie
                if (i % 4 == 2) x = (kept | half) + (i % 8 == 2 ? 1 : uint64_t(-1));  // either side of it
                if (i % 4 == 3 && i % 8 == 3) x = kept | (half - 1) << 1 | 1;  // all dropped bits set
            }
            const uint64_t want = stored(x);
            tally.check(round_to_double(x) == want, "round_to_double", x, round_to_double(x), want);
            if (bits <= 60) tally.check(round_sum_to_double(x) == want, "round_sum_to_double", x, 0, want);
        }
    }
}

// Every width; returns how many of them the double rounding of the span decides.
long check_spans(Tally& tally) {
    long decided = 0;
    for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; ++width) {
        const Dyadic twice = round_dyadic(round_rational(640, uint64_t(width), 64), 53);
        const Dyadic once = round_rational(640, uint64_t(width), 53);
        const uint64_t want = uint64_t(twice.significand << (twice.exponent + 52));
        tally.check(span_units(width) == want, "span_units", uint64_t(width), span_units(width), want);
        decided += once.significand != twice.significand;
    }
    return decided;
}

struct LevelTally {
    long lifted = 0, from_midpoint = 0;
};

// channel_level on sum, once stored and once not yet, against the model,
// and the estimate it starts from never above the quotient.
void check_level(Tally& tally, LevelTally& levels, uint64_t sum, uint64_t weight, uint32_t reciprocal) {
    if (sum >= uint64_t(32) * weight || sum >= uint64_t(1) << 60) return;
    // The rule stores the sum before it divides.
    const uint64_t as_double = stored(sum);
    const uint16_t want = level_of(as_double, weight);
    tally.check(channel_level(sum, false, weight, reciprocal) == want, "channel_level unstored", sum, weight, want);
    tally.check(channel_level(as_double, true, weight, reciprocal) == want, "channel_level stored", as_double,
                weight, want);
    levels.lifted += want != uint16_t((as_double / weight) & 31);
    // The estimate, E x R / 2^56 with E the total or the stored sum in
    // units of 2^28, is never above the quotient S / W.
    for (uint64_t total : {sum, as_double}) {
        const u128 estimate = u128(total >> SUM_SHIFT) * reciprocal;
        tally.check(estimate * weight <= u128(as_double) << 56, "estimate above the quotient", total, weight,
                    reciprocal);
    }
}

void check_levels(Tally& tally, LevelTally& levels, std::mt19937_64& engine) {
    for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; ++width) {
        const uint64_t span = span_units(width);
        const uint32_t reciprocal = span_reciprocal(span);
        // The span itself, a tail's weight (within 2^-43 of it) and one
        // near the edge of the factor 1 + 2^-34 the reciprocal allows.
        const int64_t edge = int64_t(span >> 35);
        const uint64_t weights[] = {span, span + uint64_t(int64_t(engine() % 1025) - 512),
                                    span + uint64_t(engine() & 1 ? edge : -edge)};
        for (uint64_t weight : weights) {
            for (uint64_t k = 0; k < 32; ++k) {
                const uint64_t below_next = (k + 1) * weight;
                // Just below k + 1: a quotient within 2049 x 2^(m-64) of it
                // is lifted onto it, m its binade; on either side of that.
                const int m = k ? bit_length(k) - 1 : -1;
                const uint64_t reach = uint64_t((u128(2049) * weight) >> (64 - m));
                for (uint64_t below : {uint64_t(0), uint64_t(1), reach, reach + 1, reach + 2})
                    check_level(tally, levels, below_next - below, weight, reciprocal);
                if (reach) check_level(tally, levels, below_next - reach + 1, weight, reciprocal);
                for (uint64_t below = 4; below <= 64; below += 4)
                    check_level(tally, levels, below_next - below, weight, reciprocal);
                // Where the estimate's fraction hands over to the remainder:
                // 2^-23 past k and 2^-16 short of k + 1, a unit of the
                // estimate (2^28) either side.
                const uint64_t past = k * weight + (weight >> 23), short_of = below_next - (weight >> 16);
                for (int64_t delta : {int64_t(-1) << 29, int64_t(-1) << 28, int64_t(-1), int64_t(0), int64_t(1),
                                      int64_t(1) << 28, int64_t(1) << 29}) {
                    check_level(tally, levels, past + uint64_t(delta), weight, reciprocal);
                    check_level(tally, levels, short_of + uint64_t(delta), weight, reciprocal);
                }
                // And anywhere between.
                for (int i = 0; i < 3; ++i)
                    check_level(tally, levels, k * weight + engine() % weight, weight, reciprocal);
            }
        }
        // The double rounding itself: sums whose 64-bit quotient lies
        // exactly on the midpoint below k + 1, which the second rounding
        // takes up to it. A few weights around the span have them.
        for (uint64_t k = 0; k < 31; ++k) {
            const int m = k ? bit_length(k) - 1 : -1;
            // midpoint = (k + 1) - 2^(m-53) = ((k + 1) 2^(53-m) - 1) / 2^(53-m)
            const Dyadic midpoint = {(u128(k + 1) << (53 - m)) - 1, m - 53};
            for (uint64_t weight = span - 16; weight <= span + 16; ++weight) {
                // The integer nearest to weight x midpoint.
                const u128 product = u128(weight) * midpoint.significand;
                const uint64_t sum = uint64_t((product + (u128(1) << (52 - m))) >> (53 - m));
                const Dyadic quotient = round_rational(sum, weight, 64);
                const Dyadic on = round_dyadic(midpoint, 64);
                if (quotient.significand != on.significand || quotient.exponent != on.exponent) continue;
                tally.check(channel_level(sum, true, weight, reciprocal) == level_of(sum, weight),
                            "channel_level on a midpoint", sum, weight, level_of(sum, weight));
                tally.check(level_of(sum, weight) == k + 1, "the model on a midpoint", sum, weight, k + 1);
                ++levels.from_midpoint;
            }
        }
    }
}

}  // namespace

int main() {
    std::mt19937_64 engine(17);
    Tally tally;
    check_store(tally, engine);
    const long store_cases = tally.cases;
    const long decided = check_spans(tally);
    LevelTally levels;
    check_levels(tally, levels, engine);
    std::printf("store: %ld values; span: %d widths, %ld of them decided by the double rounding; "
                "levels: %ld checks, %ld lifted onto the next whole number, %ld from a 64-bit midpoint; "
                "%ld mismatches\n",
                store_cases, RESAMPLE_MAX_WIDTH - RESAMPLE_MIN_WIDTH + 1, decided, tally.cases - store_cases,
                levels.lifted, levels.from_midpoint, tally.mismatches);
    // The cases the replica of the roundings is there for must be reached.
    if (levels.lifted == 0 || levels.from_midpoint == 0) {
        std::printf("the cases did not reach the double rounding\n");
        return 1;
    }
    return tally.mismatches ? 1 : 0;
}
