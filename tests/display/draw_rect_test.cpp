// draw_rect: which pixels an outline sets, for ordinary, degenerate and
// partly or wholly off-screen rectangles, and that edges at the far end of
// the 16-bit range still end the loops.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "tests/display/screen_checks.h"
#include "tests/support/test_pc.h"

namespace {

// One step of red, green and blue. It is neither black nor white, so a pixel wrongly cleared shows
// as well as one wrongly lit.
constexpr uint16_t BACKGROUND = 0x0421;

// A filled box of lit pixels, both corners included.
struct Box {
    // Both x values come first here, unlike the corner order x1, y1, x2, y2 of RectCase.
    int x1, x2, y1, y2;
};

struct RectCase {
    const char* name;
    int16_t x1, y1, x2, y2;
    std::vector<Box> lit;
    // A pixel plotted twice counts twice, so this can exceed the number of lit pixels.
    uint64_t stores;  // put_pixel calls that land on the screen
};

// The top and bottom lines run from x1 to x2 and the sides fill the rows between. The ordinary
// rectangle takes 2 * 201 + 2 * 49 = 500 stores. One column wide, the ends take 2 and both sides
// plot rows 6 to 8, so 8 stores light 5 pixels. With y1 equal to y2 the second line falls one row
// lower, and with x2 left of x1 both lines are empty.
const RectCase RECT_CASES[] = {
    {"the full screen",
     0, 0, 639, 479,
     {{0, 639, 0, 0}, {0, 639, 479, 479}, {0, 0, 1, 478}, {639, 639, 1, 478}},
     2236},
    {"one row high: rows 10 and 11", 10, 10, 20, 10, {{10, 20, 10, 11}}, 22},
    {"x2 left of x1: only the sides", 20, 10, 10, 30, {{10, 10, 11, 29}, {20, 20, 11, 29}}, 38},
    {"one column wide", 5, 5, 5, 9, {{5, 5, 5, 9}}, 8},
    {"top-left corner off the screen", -5, -5, 5, 5, {{5, 5, 0, 4}, {0, 5, 5, 5}}, 11},
    {"an ordinary rectangle",
     100, 200, 300, 250,
     {{100, 300, 200, 200}, {100, 300, 250, 250}, {100, 100, 201, 249}, {300, 300, 201, 249}},
     500},
    {"bottom-right corner off the screen", 600, 450, 700, 500, {{600, 639, 450, 450}, {600, 600, 451, 479}}, 69},
    {"wholly right of the screen", 700, 10, 800, 20, {}, 0},
    {"one row at the bottom: the second line is off", 0, 479, 639, 479, {{0, 639, 479, 479}}, 640},
    {"x2 left of x1 and one row: nothing", 10, 20, 5, 20, {}, 0},
    {"to 32767 from the last pixel", 639, 479, 32767, 32767, {{639, 639, 479, 479}}, 1},
    {"a row to x 32767", 0, 0, 32767, 0, {{0, 639, 0, 1}}, 1280},
    {"a point at 32767", 32767, 32767, 32767, 32767, {}, 0},
    {"the whole 16-bit plane", -32768, -32768, 32767, 32767, {}, 0},
    {"a column from y -32768 to 32767: both sides plot it", 3, -32768, 3, 32767, {{3, 3, 0, 479}}, 960},
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class RectTest : public testing::TestWithParam<RectCase> {};

TEST_P(RectTest, SetsTheOutlineAndNothingElse) {
    const RectCase& c = GetParam();
    SCOPED_TRACE(c.name);
    test::TestPc t;
    t.enter_hicolor();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) t.set_pixel(x, y, BACKGROUND);

    std::vector<uint16_t> expected(640 * 480, BACKGROUND);
    for (const Box& b : c.lit)
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) expected[size_t(640 * y + x)] = WHITE;

    // Read after the background is painted, so that the difference belongs to draw_rect alone.
    uint64_t before = t.pc().adapter.traffic().window_words_written;
    draw_rect(c.x1, c.y1, c.x2, c.y2, WHITE);
    // Double plotting leaves the same picture, so this count is what pins it down.
    EXPECT_EQ(t.pc().adapter.traffic().window_words_written - before, c.stores);

    std::vector<uint16_t> screen = t.screen();
    EXPECT_EQ(test::screen_differences(expected, screen), "");
}

INSTANTIATE_TEST_SUITE_P(DrawRect, RectTest, testing::ValuesIn(RECT_CASES),
                         [](const testing::TestParamInfo<RectCase>& info) {
                             // The case names hold spaces and colons, which GoogleTest does not
                             // accept in a test name, so the index serves.
                             return "case" + std::to_string(info.index);
                         });

TEST(DrawRectTest, FullScreenOutlineIs2236WhitePixels) {
    test::TestPc t;
    t.enter_hicolor();
    draw_rect(0, 0, 639, 479, WHITE);
    // Pixels that are still zero go into neither tally, so this test relies on the mode set
    // leaving the screen black.
    size_t white = 0, other = 0;
    for (uint16_t p : t.screen()) {
        if (p == WHITE) ++white;
        else if (p != 0) ++other;
    }
    EXPECT_EQ(white, 2236u);
    EXPECT_EQ(other, 0u);
}

}  // namespace
