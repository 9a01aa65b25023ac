#include "tools/generator/colour_field.h"

#include "tools/generator/basic_math.h"

namespace tools {

namespace {

struct Rgb {
    double r, g, b;
};

// Oklab to linear sRGB (the published matrices).
Rgb from_oklab(double l, double a, double b) {
    double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    return {4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S,
            -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S,
            -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S};
}

bool on_screen(const Rgb& c) {
    return c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1;
}

// The most chroma the screen can show at lightness l and hue h: bisection
// between grey, always on the screen, and a chroma beyond every screen
// colour.
double chroma_limit(double l, double ca, double sa) {
    double low = 0, high = 0.4;
    for (int i = 0; i < 30; ++i) {
        double mid = (low + high) / 2;
        if (on_screen(from_oklab(l, mid * ca, mid * sa))) low = mid;
        else high = mid;
    }
    return low;
}

// The colour of lightness l and hue h with the wanted chroma, eased
// towards the screen's limit where it would reach it rather than clipped
// at it, so no crease shows where the limit takes over.
Rgb vivid(double l, double hue, double chroma) {
    const double ca = basic_cos(hue), sa = basic_sin(hue);
    const double limit = chroma_limit(l, ca, sa);
    constexpr double KNEE = 0.75;  // below this share of the limit, chroma is kept
    double t = limit > 0 ? chroma / limit : 0;
    if (t > KNEE) {
        double u = (t - KNEE) / (1 - KNEE);
        t = KNEE + (1 - KNEE) * u / (1 + u);  // the same slope at the knee, the limit far out
    }
    return from_oklab(l, t * limit * ca, t * limit * sa);
}

}  // namespace

LinearPicture colour_field() {
    LinearPicture picture(PICTURE_PIXELS * 3);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        const double v = y / double(PICTURE_HEIGHT - 1);
        const double lightness = 0.94 - 0.62 * v;
        // Chroma peaks at mid lightness, where the screen has most of it.
        const double from_peak = (lightness - 0.64) / 0.44;
        const double chroma = 0.20 * (1 - from_peak * from_peak);
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            const double u = x / double(PICTURE_WIDTH);
            const double hue = 2 * PI * u + 0.55 * basic_sin(2 * PI * (0.8 * v + 0.35 * u) + 1.3) +
                               0.20 * basic_sin(2 * PI * (1.7 * u - 0.6 * v));
            const Rgb c = vivid(lightness, hue, chroma);
            float* out = &picture[3 * (size_t(y) * PICTURE_WIDTH + x)];
            out[0] = float(c.r);
            out[1] = float(c.g);
            out[2] = float(c.b);
        }
    }
    return picture;
}

}  // namespace tools
