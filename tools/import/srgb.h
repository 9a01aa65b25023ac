// The sRGB transfer curve, and the levels of the Hi-Color screen on it.
#pragma once

#include <array>
#include <cstdint>

namespace tools {

// Both directions on [0, 1]; from basic arithmetic only (basic_math.h).
double srgb_to_linear(double encoded);
double linear_to_srgb(double linear);

// The front ends show a 5-bit level k as the 8-bit sRGB code with the top
// bits repeated below, (k << 3) | (k >> 2), and so this system takes level
// k to be that code: a picture already in 5:5:5, widened so, lies exactly
// on the levels and comes back as it was.
constexpr uint8_t widened(int level) { return uint8_t(level << 3 | level >> 2); }

// Linear light of each 8-bit sRGB code, as a float and in 16 bits (the
// form in which decoded pictures are resampled).
const std::array<float, 256>& linear_of_byte();
const std::array<uint16_t, 256>& linear16_of_byte();

// The 8-bit sRGB code nearest to a linear value.
uint8_t byte_of_linear(float linear);

// The 32 levels of a 5-bit channel in linear light (exactly the 16-bit
// values of their codes), and the points halfway between neighbours in
// sRGB: rounding to the nearest level is counting the midpoints a value
// reaches.
struct FiveBitLevels {
    std::array<float, 32> level;
    std::array<float, 31> midpoint;
};
const FiveBitLevels& five_bit_levels();

}  // namespace tools
