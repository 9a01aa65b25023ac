// The DOS build's 64-bit division helpers, on the host against its own /
// and %: every size of numerator and denominator, the edges of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

extern "C" {
uint64_t __udivmoddi4(uint64_t numerator, uint64_t denominator, uint64_t* remainder);
uint64_t __udivdi3(uint64_t numerator, uint64_t denominator);
uint64_t __umoddi3(uint64_t numerator, uint64_t denominator);
}

namespace {

void check(uint64_t n, uint64_t d) {
    uint64_t remainder = 0;
    ASSERT_EQ(__udivmoddi4(n, d, &remainder), n / d) << n << " / " << d;
    ASSERT_EQ(remainder, n % d) << n << " % " << d;
    ASSERT_EQ(__udivdi3(n, d), n / d) << n << " / " << d;
    ASSERT_EQ(__umoddi3(n, d), n % d) << n << " % " << d;
}

TEST(LongDivision, MatchesTheHostForEveryWidthOfOperand) {
    std::mt19937_64 engine(17);
    for (int n_bits = 1; n_bits <= 64; ++n_bits) {
        for (int d_bits = 1; d_bits <= 64; ++d_bits) {
            for (int i = 0; i < 40; ++i) {
                const uint64_t n = engine() >> (64 - n_bits) | uint64_t(1) << (n_bits - 1);
                uint64_t d = engine() >> (64 - d_bits) | uint64_t(1) << (d_bits - 1);
                check(n, d);
                // A denominator that divides exactly, and one just off it.
                if (d <= n) {
                    check(n - n % d, d);
                    check(n - n % d - 1, d);
                }
            }
        }
    }
}

TEST(LongDivision, Edges) {
    const uint64_t top = ~uint64_t(0);
    const uint64_t cases[][2] = {{0, 1},       {1, 1},   {top, 1},       {top, top},     {top - 1, top},
                                 {top, 2},     {top, uint64_t(1) << 63}, {uint64_t(1) << 63, 3},
                                 {640ull << 31, 602}, {uint64_t(1) << 63, (uint64_t(1) << 33) + 2}};
    for (const auto& c : cases) check(c[0], c[1]);
    uint64_t remainder = 0;
    EXPECT_EQ(__udivmoddi4(5, 0, &remainder), top);  // the documented answer to a division by 0
    EXPECT_EQ(remainder, 5u);
    EXPECT_EQ(__udivmoddi4(7, 2, nullptr), 3u);
}

}  // namespace
