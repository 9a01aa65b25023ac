/*
 * Builds an expected screen by filling a test PC's video memory and running the drawing routines
 * over it, and splices two screens at a row.
 */
#include "tests/faults/reference_show.h"

#include <cstring>

#include "demo/demo.h"
#include "display/display.h"
#include "effects/warp.h"
#include "tests/support/test_pc.h"

namespace faults {

std::vector<uint16_t> show_over(const std::vector<uint16_t>& screen, int passes) {
    test::TestPc t;
    t.enter_hicolor();
    auto memory = t.pc().adapter.video_memory_for_tests();
    for (size_t i = 0; i < screen.size(); ++i) {
        // Low byte first: 0x7C1F is stored as 1F, 7C.
        memory[2 * i] = uint8_t(screen[i]);
        memory[2 * i + 1] = uint8_t(screen[i] >> 8);
    }
    for (int pass = 0; pass < passes; ++pass) warp_pass();
    draw_rect(0, 0, 639, 479, WHITE);
    char prompt[] = "Press A Key...";
    draw_text_centered(prompt, 320, 460, WHITE);
    return t.screen();
}

std::vector<uint16_t> rows_of(const std::vector<uint16_t>& top, const std::vector<uint16_t>& bottom,
                              int first_of_bottom) {
    std::vector<uint16_t> mixed = bottom;
    // With first_of_bottom 2 this copies 2 * 640 * 2 = 2560 bytes; both screens must hold at least
    // that many rows.
    std::memcpy(mixed.data(), top.data(), size_t(first_of_bottom) * 640 * sizeof(uint16_t));
    return mixed;
}

}  // namespace faults
