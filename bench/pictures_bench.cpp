// Quality and speed of the reduction to 5:5:5. For each method, on a smooth
// gradient and on the ray-traced scene (both as 8-bit sRGB sources at 640 x
// 480): the time of the whole import from decoded pixels, and as counters
// the PSNR of the result (each 5-bit channel widened to 8 bits as the front
// ends show it) against the source, plain and as seen from a little way
// off (both blurred in linear light by a Gaussian of one pixel's radius).
// Plain PSNR rewards rounding, whose error is smallest pixel by pixel;
// the blurred one measures what dithering is for: the right colour over a
// small area, without bands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/generator/default_pictures.h"
#include "tools/import/decode.h"
#include "tools/import/image_import.h"
#include "tools/generator/raytrace.h"
#include "tools/import/srgb.h"

namespace {

using namespace tools;

DecodedImage from_linear(const LinearPicture& linear) {
    DecodedImage d{PICTURE_WIDTH, PICTURE_HEIGHT, std::vector<uint8_t>(PICTURE_PIXELS * 4, 255)};
    for (size_t i = 0; i < PICTURE_PIXELS; ++i)
        for (int ch = 0; ch < 3; ++ch) d.rgba[4 * i + ch] = byte_of_linear(linear[3 * i + ch]);
    return d;
}

// Hue-free ramps along both axes and a diagonal, each channel 8-bit: the
// kind of sky or shading that a 5-bit channel shows as bands.
DecodedImage gradient() {
    DecodedImage d{PICTURE_WIDTH, PICTURE_HEIGHT, std::vector<uint8_t>(PICTURE_PIXELS * 4, 255)};
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            uint8_t* p = &d.rgba[4 * (size_t(y) * PICTURE_WIDTH + x)];
            p[0] = uint8_t(std::lround(40 + 180.0 * x / (PICTURE_WIDTH - 1)));
            p[1] = uint8_t(std::lround(30 + 200.0 * y / (PICTURE_HEIGHT - 1)));
            p[2] = uint8_t(std::lround(220 - 150.0 * (x + y) / (PICTURE_WIDTH + PICTURE_HEIGHT - 2)));
        }
    return d;
}

const DecodedImage& source(int which) {
    static const DecodedImage sources[2] = {gradient(), from_linear(render_scene())};
    return sources[which];
}

uint8_t widen(unsigned v) { return uint8_t(v << 3 | v >> 2); }

double psnr(double squared_error_sum, size_t samples) {
    double mse = squared_error_sum / double(samples);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// sRGB bytes (RGB, or RGBA when stride is 4) to linear light, blurred by a
// separable Gaussian of sigma one pixel, clamped at the edges.
std::vector<double> blurred_linear(const uint8_t* rgb, int stride) {
    const auto& linear = linear_of_byte();
    constexpr int R = 3;
    double weights[2 * R + 1], total = 0;
    for (int i = -R; i <= R; ++i) total += weights[i + R] = std::exp(-0.5 * i * i);
    for (double& w : weights) w /= total;
    std::vector<double> in(PICTURE_PIXELS * 3), across(PICTURE_PIXELS * 3), out(PICTURE_PIXELS * 3);
    for (size_t i = 0; i < PICTURE_PIXELS; ++i)
        for (int ch = 0; ch < 3; ++ch) in[3 * i + ch] = linear[rgb[stride * i + ch]];
    auto at = [](int x, int y) { return 3 * (size_t(y) * PICTURE_WIDTH + x); };
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double s = 0;
                for (int i = -R; i <= R; ++i) s += weights[i + R] * in[at(std::clamp(x + i, 0, PICTURE_WIDTH - 1), y) + ch];
                across[at(x, y) + ch] = s;
            }
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double s = 0;
                for (int i = -R; i <= R; ++i)
                    s += weights[i + R] * across[at(x, std::clamp(y + i, 0, PICTURE_HEIGHT - 1)) + ch];
                out[at(x, y) + ch] = s;
            }
    return out;
}

void report_quality(benchmark::State& state, const DecodedImage& src, const Picture& picture) {
    std::vector<uint8_t> shown(PICTURE_PIXELS * 3);
    double plain = 0;
    for (size_t i = 0; i < PICTURE_PIXELS; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            shown[3 * i + ch] = widen(picture[i] >> (10 - 5 * ch) & 31);
            double d = double(shown[3 * i + ch]) - src.rgba[4 * i + ch];
            plain += d * d;
        }
    const std::vector<double> a = blurred_linear(src.rgba.data(), 4), b = blurred_linear(shown.data(), 3);
    double seen = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = 255 * (linear_to_srgb(a[i]) - linear_to_srgb(b[i]));
        seen += d * d;
    }
    state.counters["PSNR_dB"] = psnr(plain, PICTURE_PIXELS * 3);
    state.counters["blurred_PSNR_dB"] = psnr(seen, PICTURE_PIXELS * 3);
}

void import_from_pixels(benchmark::State& state) {
    const DecodedImage& src = source(int(state.range(0)));
    const Dither how = Dither(state.range(1));
    Picture picture;
    for (auto _ : state) {
        std::string error;
        auto fitted = fit_picture(linear_source(src), Fit::cover, error);
        picture = dither_picture(*fitted, how);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "gradient" : "scene") + ", " +
                   (how == Dither::fs ? "fs" : how == Dither::ordered ? "ordered" : "none"));
    report_quality(state, src, picture);
}
BENCHMARK(import_from_pixels)
    ->ArgsProduct({{0, 1}, {int(Dither::fs), int(Dither::ordered), int(Dither::none)}})
    ->Unit(benchmark::kMillisecond);

// What every build spends making its two pictures.
void make_default_picture(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(default_picture(int(state.range(0))).data());
    state.SetLabel(state.range(0) == 0 ? "colour field" : "ray-traced scene");
}
BENCHMARK(make_default_picture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Shrinking a large photograph-sized source to the screen.
void fit_large_source(benchmark::State& state) {
    LinearSource s{4000, 3000, std::vector<uint16_t>(size_t(4000) * 3000 * 3)};
    for (size_t i = 0; i < s.rgb.size(); ++i) s.rgb[i] = uint16_t(i * 2654435761u >> 16);
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(fit_picture(s, Fit::cover, error)->data());
    }
}
BENCHMARK(fit_large_source)->Unit(benchmark::kMillisecond);

// Telling a file cut short from the few bytes of its header: an
// uncompressed 16-bit TGA claiming 992 x 53,248 pixels.
void refuse_cut_header(benchmark::State& state) {
    const std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0x35, 0x0A, 0x32, 0, 0xE0, 0x03, 0, 0xD0, 0x10, 0x50};
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(decode_bytes(tga, error).has_value());
    }
}
BENCHMARK(refuse_cut_header)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
