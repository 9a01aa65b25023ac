// Compares two PNG files pixel for pixel (their RGB; alpha is not looked
// at): status 0 when they are the same picture, 1 when they differ (the
// count and the first pixel that differs on standard error), 2 when one
// cannot be read.
#include <cstdio>

#include "tools/import/decode.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: same_png EXPECTED.png ACTUAL.png\n");
        return 2;
    }
    std::string error;
    auto expected = tools::decode_file(argv[1], error);
    if (!expected) {
        std::fprintf(stderr, "same_png: cannot read %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    auto actual = tools::decode_file(argv[2], error);
    if (!actual) {
        std::fprintf(stderr, "same_png: cannot read %s: %s\n", argv[2], error.c_str());
        return 2;
    }
    if (expected->width != actual->width || expected->height != actual->height) {
        std::fprintf(stderr, "same_png: %s is %d x %d, %s is %d x %d\n", argv[1], expected->width, expected->height,
                     argv[2], actual->width, actual->height);
        return 1;
    }
    size_t pixels = size_t(expected->width) * size_t(expected->height), differ = 0, first = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* e = &expected->rgba[4 * i];
        const uint8_t* a = &actual->rgba[4 * i];
        if (e[0] == a[0] && e[1] == a[1] && e[2] == a[2]) continue;
        if (differ++ == 0) first = i;
    }
    if (differ == 0) return 0;
    int x = int(first % size_t(expected->width)), y = int(first / size_t(expected->width));
    const uint8_t* e = &expected->rgba[4 * first];
    const uint8_t* a = &actual->rgba[4 * first];
    std::fprintf(stderr, "same_png: %zu of %zu pixels differ; the first at (%d, %d): %02X%02X%02X, not %02X%02X%02X\n",
                 differ, pixels, x, y, a[0], a[1], a[2], e[0], e[1], e[2]);
    return 1;
}
