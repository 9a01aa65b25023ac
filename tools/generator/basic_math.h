// Roots, sine and cosine from the four basic operations alone. The default
// pictures are made at build time and must come out bit for bit the same
// from every build; IEEE arithmetic guarantees that for + - * / and sqrt,
// but not for a library's pow or sin, which a compiler may also fold at
// compile time with a different rounding.
#pragma once

namespace tools {

// y with y^n = a, for 0 <= a <= 1 and n >= 2.
double basic_root(double a, int n);

double basic_sin(double x);
double basic_cos(double x);

constexpr double PI = 3.14159265358979323846;

}  // namespace tools
