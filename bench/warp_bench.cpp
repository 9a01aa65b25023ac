// Speed of the row-warp: the resampler on single rows of the widths a pass
// uses, and whole passes on a virtual PC in mode 72h: on noise, and the
// closing show's own eight over the built pictures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/warp.h"
#include "demo/demo.h"
#include "pictures/pictures.h"
#include "pc/virtual_pc.h"
#include "platform/host/host_platform.h"
#include "pc/directory_drive.h"

namespace {

std::vector<Pixel> noise_row(uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<Pixel> row(SCREEN_WIDTH);
    for (auto& p : row) p = Pixel(engine() & 0x7FFF);
    return row;
}

int16_t pass_width(int y) { return int16_t(y < 240 ? 122 + 2 * y : 842 - y); }

void resample_one_width(benchmark::State& state) {
    const auto source = noise_row(1);
    std::vector<Pixel> out(SCREEN_WIDTH);
    const int16_t width = int16_t(state.range(0));
    int64_t pixels = 0;
    for (auto _ : state) {
        pixels += resample_row(source.data(), out.data(), width);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(pixels);  // output pixels
}
BENCHMARK(resample_one_width)->Arg(122)->Arg(363)->Arg(602);

// The 480 rows of a pass, resampling only: no screen traffic.
void resample_pass_widths(benchmark::State& state) {
    const auto source = noise_row(2);
    std::vector<Pixel> out(SCREEN_WIDTH);
    for (auto _ : state) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y) resample_row(source.data(), out.data(), pass_width(y));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_HEIGHT);  // rows
}
BENCHMARK(resample_pass_widths)->Unit(benchmark::kMillisecond);

// Warp passes through the seam and the virtual adapter, on a virtual PC in
// mode 72h over drive: fill draws the first screen, and where restore is
// set each iteration starts from it again.
template <typename Fill>
void passes_on_pc(benchmark::State& state, const std::string& drive, int passes_per_iteration, bool restore,
                  Fill fill) {
    std::string error;
    auto rom = pc::Rom::load("/usr/share/seabios/bios.bin", error);
    if (!rom) {
        state.SkipWithError(error.c_str());
        return;
    }
    pc::VirtualPc machine(pc::AdapterKind::hicolor, std::move(*rom), pc::open_directory_drive(drive));
    host::CurrentPc current(machine);
    pc::Registers regs;
    regs.ax = 0x0072;
    machine.bios.interrupt_10h(regs);
    auto memory = machine.adapter.video_memory_for_tests();
    fill(memory);
    const std::vector<uint8_t> screen(memory.begin(), memory.begin() + size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 2);
    for (auto _ : state) {
        if (restore) {
            state.PauseTiming();
            std::copy(screen.begin(), screen.end(), memory.begin());
            state.ResumeTiming();
        }
        for (int pass = 0; pass < passes_per_iteration; ++pass) warp_pass();
    }
    state.SetItemsProcessed(state.iterations() * passes_per_iteration * SCREEN_HEIGHT);  // rows
}

// On a screen of noise. whole_pass: pass after pass, each on what the one
// before left, so mostly the black margins of a long run. eight_passes:
// the closing show's eight, from a fresh screen each time.
void warp_passes(benchmark::State& state, int passes_per_iteration) {
    std::string drive = (std::filesystem::temp_directory_path() / "quarvel-bench-XXXXXX").string();
    if (!mkdtemp(drive.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    passes_on_pc(state, drive, passes_per_iteration, passes_per_iteration > 1, [](auto memory) {
        std::mt19937 engine(3);
        for (size_t i = 0; i < size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 2; ++i) memory[i] = uint8_t(engine() & 0x7F);
    });
    std::filesystem::remove_all(drive);
}

// The closing show itself: its eight passes over the two pictures the built
// QUARVEL.EXE carries, loaded once, from that screen each time.
void show_passes(benchmark::State& state) {
    if (!std::filesystem::exists(std::filesystem::path(QUARVEL_BENCH_DRIVE) / PICTURE_FILE_NAME)) {
        state.SkipWithError("no QUARVEL.EXE in the build directory");
        return;
    }
    passes_on_pc(state, QUARVEL_BENCH_DRIVE, WARP_PASSES, true, [](auto) {
        load_picture(PICTURE_FILE_NAME, 0);
        load_picture(PICTURE_FILE_NAME, 1);
    });
}
BENCHMARK(show_passes)->Unit(benchmark::kMillisecond);

void whole_pass(benchmark::State& state) { warp_passes(state, 1); }
BENCHMARK(whole_pass)->Unit(benchmark::kMillisecond);

void eight_passes(benchmark::State& state) { warp_passes(state, 8); }
BENCHMARK(eight_passes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
