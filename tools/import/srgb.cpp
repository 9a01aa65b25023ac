/*
 * Converts between sRGB codes and linear light, by formula in double or through tables built on
 * first use and shared from then on. The 5-bit levels are taken from the 16-bit table, so both
 * agree exactly. Going back to a code needs no inverse curve: a binary search counts the midpoints
 * passed.
 */
#include "tools/import/srgb.h"

#include <algorithm>

#include "tools/generator/basic_math.h"

namespace tools {

double srgb_to_linear(double encoded) {
    if (encoded <= 0) return 0;
    if (encoded >= 1) return 1;
    if (encoded <= 0.04045) return encoded / 12.92;
    double t = (encoded + 0.055) / 1.055;
    double t2 = t * t;
    return t2 * basic_root(t2, 5);  // t^2.4 = t^2 * (t^2)^(1/5)
}

double linear_to_srgb(double linear) {
    if (linear <= 0) return 0;
    if (linear >= 1) return 1;
    if (linear <= 0.0031308) return linear * 12.92;
    // Both roots are whole-numbered, as the fractional powers are rewritten for basic_root.
    double l5 = linear * linear * linear * linear * linear;
    return 1.055 * basic_root(l5, 12) - 0.055;  // l^(1/2.4) = (l^5)^(1/12)
}

const std::array<float, 256>& linear_of_byte() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = float(srgb_to_linear(i / 255.0));
        return t;
    }();
    return table;
}

uint8_t byte_of_linear(float linear) {
    static const std::array<float, 255> midpoints = [] {
        std::array<float, 255> m{};
        for (int i = 0; i < 255; ++i) m[i] = float(srgb_to_linear((i + 0.5) / 255.0));
        return m;
    }();
    // Counts the midpoints at or below the value, so 0 or less gives 0 and 1 or more gives 255.
    return uint8_t(std::upper_bound(midpoints.begin(), midpoints.end(), linear) - midpoints.begin());
}

const std::array<uint16_t, 256>& linear16_of_byte() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = uint16_t(srgb_to_linear(i / 255.0) * 65535 + 0.5);
        return t;
    }();
    return table;
}

const FiveBitLevels& five_bit_levels() {
    static const FiveBitLevels levels = [] {
        FiveBitLevels l{};
        // Divided just as fit_picture divides its 16-bit values, so a widened 5:5:5 source equals
        // its level; a value a hair low would make level_below return k - 1.
        for (int k = 0; k < 32; ++k) l.level[k] = linear16_of_byte()[widened(k)] / 65535.0f;
        for (int k = 0; k < 31; ++k)
            l.midpoint[k] = float(srgb_to_linear((widened(k) + widened(k + 1)) / (2 * 255.0)));
        return l;
    }();
    return levels;
}

}  // namespace tools
