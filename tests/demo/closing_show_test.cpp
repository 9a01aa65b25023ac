// closing_show on a known screen: what the eighth warp pass left, with the
// white frame and the prompt over it and nothing else changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo.h"
#include "display/display.h"
#include "effects/warp.h"
#include "tests/display/rom_font.h"
#include "tests/display/screen_checks.h"
#include "tests/support/test_pc.h"

namespace {

// Smooth gradients across the colour cube, so that the passes have
// something to fold.
void paint_gradients(test::TestPc& t) {
    // Red follows x, green follows y and blue steps every 37 units of x + 2y, wrapping after 31,
    // so bit 15 stays clear. At (320, 240) the fields are 16, 16 and 800 / 37 = 21, which packs to
    // 0x4215.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            t.set_pixel(x, y, uint16_t((x * 32 / 640) << 10 | (y * 32 / 480) << 5 | ((x + 2 * y) / 37 & 31)));
}

bool on_outline(int x, int y) { return y == 0 || y == 479 || x == 0 || x == 639; }

TEST(ClosingShowTest, FrameAndPromptOverTheEighthPass) {
    test::TestPc t;
    t.enter_hicolor();
    paint_gradients(t);
    std::vector<uint16_t> start = t.screen();
    for (int pass = 0; pass < 8; ++pass) warp_pass();
    std::vector<uint16_t> eighth = t.screen();
    // If the passes left the gradients as they were, a closing_show that made none of them would
    // still match below, so the test stops here.
    ASSERT_NE(test::screen_differences(start, eighth), "") << "the passes changed nothing";

    // The passes change the screen in place, so closing_show needs the same gradients painted
    // again to arrive at the same eighth picture.
    paint_gradients(t);
    closing_show();
    std::vector<uint16_t> shown = t.screen();

    test::LitMask prompt;
    std::string text = "Press A Key...";
    for (size_t j = 0; j < text.size(); ++j) prompt.glyph(t.pc().rom, uint8_t(text[j]), 264 + 8 * int(j), 460);
    std::vector<uint16_t> expected = prompt.over(eighth, WHITE);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (on_outline(x, y)) expected[size_t(640 * y + x)] = WHITE;
    EXPECT_EQ(test::screen_differences(expected, shown), "");

    size_t outline_white = 0, prompt_lit = 0, box_kept = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint16_t p = shown[size_t(640 * y + x)];
            // The outline and the prompt's box share no pixel, so the tallies stay apart. A corner
            // counts once: 2 * 640 + 2 * 478 = 2236.
            if (on_outline(x, y)) outline_white += p == WHITE;
            if (x < 264 || x > 375 || y < 460 || y > 467) continue;
            if (prompt.at(x, y)) prompt_lit += p == WHITE;
            else box_kept += p == eighth[size_t(640 * y + x)];
        }
    }
    EXPECT_EQ(outline_white, 2236u);
    EXPECT_EQ(prompt_lit, prompt.count()) << "a lit pixel of the prompt lies outside its box or is not white";
    // The box is 14 cells of 8 columns by 8 rows, and its unlit pixels must still show the warped
    // picture.
    EXPECT_EQ(box_kept, 112u * 8u - prompt.count());
    EXPECT_EQ(t.pc().dos.live_blocks(), 0u);
}

}  // namespace
