// 64-bit unsigned division for the freestanding DOS build: a 386 divides at
// most 64 by 32 bits, so the compiler turns a 64-bit / or % into calls to
// these, which libgcc would provide elsewhere. The warp uses them a few
// times a row. Plain C++ shifts and subtractions, so the host tests check
// them against its own division.
#include <stdint.h>

extern "C" {

// numerator / denominator, and the remainder through remainder when it is
// not null. Division by 0 gives the quotient with every bit set and the
// numerator as remainder; nothing in the system divides by 0.
uint64_t __udivmoddi4(uint64_t numerator, uint64_t denominator, uint64_t* remainder) {
    uint64_t quotient = 0;
    if (denominator != 0 && denominator <= numerator) {
        // Line the denominator's top bit up under the numerator's, then
        // take one quotient bit per shift back down.
        int16_t shift = 0;
        while (!(denominator >> 63) && (denominator << 1) <= numerator) {
            denominator <<= 1;
            ++shift;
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
