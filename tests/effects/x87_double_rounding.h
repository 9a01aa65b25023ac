// The warp's rounding rule: every intermediate is an x87 extended value
// (64-bit significand) and each assignment to a double rounds it once.
#ifndef QUARVEL_X87_DOUBLE_ROUNDING_H
#define QUARVEL_X87_DOUBLE_ROUNDING_H

// Rounds an extended intermediate to double where it is assigned. The empty
// asm makes the double live in memory, so an x87 build, which would carry
// the wider value on to the next use, has to store it as a double first.
static inline double to_double(long double value) {
    double stored = (double)value;
    __asm__ volatile("" : "+m"(stored));
    return stored;
}

#endif
