// 64-bit unsigned division for the freestanding DOS build: a 386 divides at
// most 64 by 32 bits, so the compiler turns a 64-bit / or % into calls to
// these, which libgcc would provide elsewhere. The warp uses them a few
// times a row, mostly by a band width. Plain C++ (32-bit divisions, shifts
// and subtractions), so the host tests check them against its own division.
#include <stdint.h>

namespace {

// The number of significant bits of x, 0 for 0, from the 386's bit scan
// on each half.
int16_t bit_length(uint64_t x) {
    const uint32_t high = uint32_t(x >> 32), low = uint32_t(x);
    if (high) return int16_t(64 - __builtin_clz(high));
    return low ? int16_t(32 - __builtin_clz(low)) : int16_t(0);
}

// A denominator below 2^16 is one digit of 16 bits: four 32-bit divisions,
// each of the remainder so far and the next digit, which stays below 2^32.
uint64_t divide_by_digit(uint64_t numerator, uint32_t digit, uint64_t* remainder) {
    uint64_t quotient = 0;
    uint32_t rest = 0;
    for (int16_t place = 48; place >= 0; place = int16_t(place - 16)) {
        const uint32_t part = rest << 16 | uint32_t(numerator >> place & 0xFFFF);
        quotient = quotient << 16 | part / digit;
        rest = part % digit;
    }
    if (remainder) *remainder = rest;
    return quotient;
}

}  // namespace

extern "C" {

// numerator / denominator, and the remainder through remainder when it is
// not null. Division by 0 gives the quotient with every bit set and the
// numerator as remainder; nothing in the system divides by 0.
uint64_t __udivmoddi4(uint64_t numerator, uint64_t denominator, uint64_t* remainder) {
    if (denominator != 0 && !(denominator >> 16)) return divide_by_digit(numerator, uint32_t(denominator), remainder);
    uint64_t quotient = 0;
    if (denominator != 0 && denominator <= numerator) {
        // Line the denominator's top bit up under the numerator's (one
        // place lower where it would then exceed it), then take one
        // quotient bit per shift back down.
        int16_t shift = int16_t(bit_length(numerator) - bit_length(denominator));
        denominator <<= shift;
        if (denominator > numerator) {
            denominator >>= 1;
            --shift;
        }
        for (; shift >= 0; --shift) {
            quotient <<= 1;
            if (numerator >= denominator) {
                numerator -= denominator;
                quotient |= 1;
            }
            denominator >>= 1;
        }
    } else if (denominator == 0) {
        quotient = ~uint64_t(0);
    }
    if (remainder) *remainder = numerator;
    return quotient;
}

uint64_t __udivdi3(uint64_t numerator, uint64_t denominator) {
    return __udivmoddi4(numerator, denominator, nullptr);
}

uint64_t __umoddi3(uint64_t numerator, uint64_t denominator) {
    uint64_t remainder;
    __udivmoddi4(numerator, denominator, &remainder);
    return remainder;
}

}  // extern "C"
