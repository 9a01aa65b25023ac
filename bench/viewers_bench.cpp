// What showing the screen costs: one frame composed from video memory (15-bit
// or text), one frame into the window's texture and up on the screen, one
// terminal frame (half-blocks, sixels); and the frame rate the window holds
// through the whole show at the period pace. The window opens on the X
// display there is, or on SDL's offscreen driver where there is none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "frames/frame.h"
#include "session/session.h"
#include "session/watcher.h"
#include "viewers/terminal/terminal_picture.h"
#include "viewers/window/window.h"
#include "pc/video_rom.h"
#include "pc/virtual_pc.h"
#include "platform/host/host_platform.h"
#include "pc/directory_drive.h"

namespace {

constexpr const char* VGA_BIOS = "/usr/share/seabios/vgabios-stdvga.bin";

// Two adapters in mode 72h with different noise, so that each frame shown
// differs from the last and is composed afresh.
struct TwoScreens {
    TwoScreens() {
        std::mt19937 random(3);
        for (pc::Adapter& adapter : adapters) {
            adapter.set_mode(0x72, true);
            auto memory = adapter.video_memory_for_tests();
            for (size_t i = 0; i < 640 * 480 * 2; ++i) memory[i] = uint8_t(random());
        }
        // The window composes a frame afresh when the change count moves.
        adapters[1].window_store(0, adapters[1].window_load(0));
    }
    pc::ScreenView view(int64_t i) const { return adapters[i & 1].view(); }
    pc::Adapter adapters[2];
};

pc::VideoRom vga_rom() {
    std::string error;
    auto rom = pc::VideoRom::load(VGA_BIOS, error);
    if (!rom) throw std::runtime_error(error);
    return std::move(*rom);
}

std::unique_ptr<host::Viewer> window_for_bench(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    auto window = host::open_window({1, "a benchmark"}, error);
    if (!window) state.SkipWithError(error.c_str());
    return window;
}

void compose_hicolor_frame(benchmark::State& state) {
    TwoScreens screens;
    std::vector<host::FramePixel> frame(640 * 480);
    int64_t i = 0;
    for (auto _ : state) {
        host::compose_frame(screens.view(i++), frame.data(), 640);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(i * 640 * 480);
}
BENCHMARK(compose_hicolor_frame);

void compose_text_frame(benchmark::State& state) {
    pc::Adapter adapter;
    pc::VideoBios bios(adapter);
    pc::VideoRom rom = vga_rom();
    bios.install_font(rom.font_8x16());
    for (int i = 0; i < 2000; ++i) bios.teletype(uint8_t(' ' + i % 95));
    std::vector<host::FramePixel> frame(640 * 480);
    for (auto _ : state) {
        host::compose_frame(adapter.view(), frame.data(), 640);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(compose_text_frame);

// 15-bit to the window's texture, and the frame presented.
void window_present_frame(benchmark::State& state) {
    auto window = window_for_bench(state);
    if (!window) return;
    TwoScreens screens;
    int64_t i = 0;
    for (auto _ : state) window->show(screens.view(i++));
    state.counters["frames_per_s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(window_present_frame)->UseRealTime();

void terminal_frame(benchmark::State& state, const char* term, host::PictureArea area) {
    setenv("TERM", term, 1);
    setenv("COLORTERM", "truecolor", 1);
    host::TerminalPicture picture;
    TwoScreens screens;
    std::vector<host::FramePixel> frames[2] = {host::compose_frame(screens.view(0)),
                                                    host::compose_frame(screens.view(1))};
    int64_t i = 0, bytes = 0;
    for (auto _ : state) bytes += int64_t(picture.draw(frames[i++ & 1].data(), area).size());
    state.SetBytesProcessed(bytes);  // the escape text sent to the terminal
}
BENCHMARK_CAPTURE(terminal_frame, half_blocks_160x59, "xterm-256color", host::PictureArea{160, 59, 0, 0});
BENCHMARK_CAPTURE(terminal_frame, half_blocks_80x23, "xterm-256color", host::PictureArea{80, 23, 0, 0});
BENCHMARK_CAPTURE(terminal_frame, sixels_80x23, "foot", host::PictureArea{80, 23, 10, 20});

// The whole show in a window at the period pace: the frames the window put
// up, per second of the host's clock, from the start to the key wait.
void window_show_frame_rate(benchmark::State& state) {
    auto window = window_for_bench(state);
    if (!window) return;
    std::string error;
    auto rom = pc::Rom::load("/usr/share/seabios/bios.bin", error);
    if (!rom) {
        state.SkipWithError(error.c_str());
        return;
    }
    pc::VideoRom vga = vga_rom();
    double seconds = 0, frames = 0;
    // Times the show from the start to the key wait.
    struct Stopwatch : host::Watcher {
        host::Viewer* window;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        uint64_t before = 0;
        double *seconds, *frames;
        void first_key_wait(const pc::VirtualPc&) override {
            *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            *frames += double(window->frames_presented() - before);
        }
    };
    for (auto _ : state) {
        auto machine = std::make_unique<pc::VirtualPc>(pc::AdapterKind::hicolor, *rom,
                                                       pc::open_directory_drive(QUARVEL_BUILD_DIR));
        machine->bios.install_font(vga.font_8x16());
        machine->dos.queue_keys(" ");  // typed ahead: the key wait ends at once
        host::Viewer* shown = window.get();
        host::Session session(std::move(machine), std::move(window), 1.0);
        auto stopwatch = std::make_unique<Stopwatch>();
        stopwatch->window = shown;
        stopwatch->before = shown->frames_presented();
        stopwatch->seconds = &seconds;
        stopwatch->frames = &frames;
        session.add_watcher(std::move(stopwatch));
        host::run_program(session.machine());  // no hold on the credits
    }
    state.counters["show_s"] = seconds / double(state.iterations());
    state.counters["window_fps"] = frames / seconds;
}
BENCHMARK(window_show_frame_rate)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
