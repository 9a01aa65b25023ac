// Runs the warp's resampler on rows given as text, for the exact-rational
// model (warp_model.py) to check. Each input record is band_width followed
// by the 640 source words; each output line is the number of pixels
// produced followed by the pixels, the extra one included. A single record
// may also be given as arguments. Built with QUARVEL_X87_REFERENCE, it
// runs the x87 reference resampler instead.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "effects/warp.h"
#if QUARVEL_X87_REFERENCE
#include "tests/effects/x87_resample_row.h"
#endif

namespace {

int16_t resample(const Pixel* source, Pixel* resampled, int16_t band_width) {
#if QUARVEL_X87_REFERENCE
    return x87_resample_row(source, resampled, band_width);
#else
    return resample_row(source, resampled, band_width);
#endif
}

bool read_record(std::istream& in, int& band_width, std::vector<Pixel>& source) {
    if (!(in >> band_width)) return false;
    for (auto& word : source) {
        unsigned value = 0;
        if (!(in >> value) || value > 0xFFFF) {
            std::cerr << "warp_row_tool: a record needs band_width and 640 words\n";
            std::exit(2);
        }
        word = Pixel(value);
    }
    return true;
}

void resample_and_print(int band_width, const std::vector<Pixel>& source) {
    if (band_width < 1 || band_width > 639) {
        std::cerr << "warp_row_tool: band_width " << band_width << " is out of range\n";
        std::exit(2);
    }
    // Exactly the room the resampler may use, so a sanitizer build catches
    // any write past it.
    std::vector<Pixel> resampled(size_t(band_width) + 1);
    int16_t n = resample(source.data(), resampled.data(), int16_t(band_width));
    std::string line = std::to_string(n);
    for (int16_t j = 0; j < n; ++j) line += ' ' + std::to_string(resampled[size_t(j)]);
    std::cout << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly 640 words, so a sanitizer build catches any read past the row.
    std::vector<Pixel> source(SCREEN_WIDTH);
    int band_width = 0;
    if (argc > 1) {
        std::string joined;
        for (int i = 1; i < argc; ++i) joined += std::string(argv[i]) + ' ';
        std::istringstream in(joined);
        if (!read_record(in, band_width, source)) return 2;
        resample_and_print(band_width, source);
        return 0;
    }
    while (read_record(std::cin, band_width, source)) resample_and_print(band_width, source);
    return 0;
}
