#include "tools/generator/basic_math.h"

#include <cmath>

namespace tools {

double basic_root(double a, int n) {
    if (a <= 0) return 0;
    // Newton's method from above: y^n - a is convex for y > 0, so from
    // y = 1 every step lands closer to the root and still above it, until
    // rounding stops the descent.
    double y = 1.0;
    for (;;) {
        double power = 1.0;  // y^(n - 1)
        for (int i = 1; i < n; ++i) power *= y;
        double next = y - (power * y - a) / (n * power);
        if (!(next < y)) return y;
        y = next;
    }
}

namespace {

// Taylor series on [-pi/4, pi/4], where 11 terms are exact to double.
double sin_near_zero(double x) {
    double x2 = x * x, term = x, sum = x;
    for (int k = 1; k < 11; ++k) {
        term = -term * x2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double cos_near_zero(double x) {
    double x2 = x * x, term = 1.0, sum = 1.0;
    for (int k = 1; k < 11; ++k) {
        term = -term * x2 / double((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

double basic_sin(double x) {
    // Quarter turns: floor is exact, so the reduction is the same bits on
    // every build.
    double quarter = std::floor(x / (PI / 2) + 0.5);
    double r = x - quarter * (PI / 2);
    long q = long(quarter) & 3;
    if (q < 0) q += 4;
    switch (q) {
        case 0: return sin_near_zero(r);
        case 1: return cos_near_zero(r);
        case 2: return -sin_near_zero(r);
        default: return -cos_near_zero(r);
    }
}

double basic_cos(double x) { return basic_sin(x + PI / 2); }

}  // namespace tools
