#include "watchers/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "pc/adapter_model.h"
#include "platform/shared_numbers.h"

namespace host {

namespace {

constexpr uint64_t SCREEN_WORDS = uint64_t(HICOLOR_WIDTH) * HICOLOR_HEIGHT;
constexpr uint64_t PICTURES = 2, WARP_PASSES = 8;
// A run shorter than this shows no line at all; then it is brought up to
// date a few times a second.
constexpr auto FIRST_AFTER = std::chrono::milliseconds(500);
constexpr auto EVERY = std::chrono::milliseconds(250);

}  // namespace

uint64_t expected_show_ns() {
    // The period bus's costs: the show's length on the default adapter.
    const pc::BusCosts& bus = pc::PERIOD_BUS_COSTS;
    return PICTURES * SCREEN_WORDS * bus.window_write_ns +
           WARP_PASSES * SCREEN_WORDS * (bus.window_read_ns + bus.window_write_ns);
}

std::string progress_text(uint64_t emulated_ns) {
    double seconds = double(emulated_ns) / 1e9, length = double(expected_show_ns()) / 1e9;
    // The show's end is told by its key wait, not by this figure.
    int percent = std::min(99, int(100 * seconds / length));
    char text[96];
    std::snprintf(text, sizeof text, "quarvel: %.1f s of the show's %.1f s (%d%%)", seconds, length, percent);
    return text;
}

void ProgressLine::tick(const pc::VirtualPc& machine) {
    if (done_) return;
    auto now = Clock::now();
    if (now - started_ < FIRST_AFTER || now - last_ < EVERY) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r%s\x1B[K", progress_text(machine.clock.now_ns()).c_str());
    std::fflush(stderr);
}

void ProgressLine::clear() {
    done_ = true;
    if (!shown_) return;
    shown_ = false;
    std::fputs("\r\x1B[K", stderr);
    std::fflush(stderr);
}

}  // namespace host
