// The x87 reference resampler: the warp's rule computed with long double,
// as the system did before its arithmetic became integers. Tests compare
// resample_row with it bit for bit, and use what it notes about channel
// quotients to find the rows where the rounding of the divisions decides.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "effects/warp.h"

static_assert(LDBL_MANT_DIG == 64, "the x87 reference needs the x87's 80-bit long double");

// What the reference saw of its channel quotients: each one first rounded
// to 64 significant bits (extended), then to a double (stored).
struct X87Quotients {
    long quotients = 0;
    // The 64-bit quotient lay exactly halfway between two doubles, so the
    // second rounding went to the even one.
    long midpoints = 0;
    // The stored quotient was a whole number above the 64-bit one: rounding
    // raised the channel by one level.
    long raised = 0;
    // Both at once: a midpoint rounded up to a whole number, where only a
    // replica of both roundings gives the right level.
    long raised_from_midpoint = 0;

    void note(long double extended, double stored) {
        ++quotients;
        // The x87 format keeps its 64-bit significand, explicit leading bit
        // included, in the low 8 bytes; a double keeps the top 53 bits.
        uint64_t significand = 0;
        std::memcpy(&significand, &extended, sizeof significand);
        const bool midpoint = (significand & 0x7FF) == 0x400;
        const bool up = (long long)stored != (long long)extended;
        midpoints += midpoint;
        raised += up;
        raised_from_midpoint += midpoint && up;
    }
};

// Same contract as resample_row; quotients, where given, is told of every
// channel quotient.
int16_t x87_resample_row(const Pixel* source_row, Pixel* resampled_row, int16_t band_width,
                         X87Quotients* quotients = nullptr);
