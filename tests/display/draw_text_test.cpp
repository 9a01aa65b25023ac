// draw_text and draw_text_centered: the scan that rewrites the caller's
// text, the cells drawn from the ROM font, the centring, and clipping at
// the edges of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/display.h"
#include "tests/display/rom_font.h"
#include "tests/display/screen_checks.h"
#include "tests/support/test_pc.h"

namespace {

constexpr uint16_t BACKGROUND = 0x0421;
// Full red and blue with no green, distinct from BACKGROUND in all three fields.
constexpr uint16_t INK = 0x7C1F;
constexpr char GUARD = 0x5A;  // lies behind the terminating zero; no routine may touch it

// Returns the painted screen as the base over which the expected strokes are laid.
std::vector<uint16_t> paint_background(test::TestPc& t) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) t.set_pixel(x, y, BACKGROUND);
    return t.screen();
}

// The text as the caller's writable storage: the bytes, the zero, a guard.
std::vector<char> storage(const std::vector<uint8_t>& bytes) {
    // The length comes from the vector, so zero bytes inside the text survive. The result is the
    // text plus two bytes, and its data() is writable, as the drawing routines need.
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back(0);
    text.push_back(GUARD);
    return text;
}

struct Cell {
    int x;  // left column of the cell
    uint8_t code;
};

// after is the whole text as the scan must leave it, including bytes it never reached. result is
// the length the routine returns, which can be larger than the number of cells in drawn.
struct ScanCase {
    const char* name;
    bool centred;
    int16_t x;  // top-left for draw_text, the centre for draw_text_centered
    std::vector<uint8_t> text, after;
    int16_t result;
    std::vector<Cell> drawn;
};

// A byte outside 20h to 7Ah turns to zero but keeps its cell, so B after the tab stands at 40 + 2
// * 8 = 56. A carriage return also turns to zero but ends the text, and the bytes after it stay.
// Centred text starts 4 columns left of x per scanned cell: five cells give 100 - 20 = 80. It
// returns 5 although drawing stops at the zeroed third byte, where draw_text would have gone on.
const ScanCase SCAN_CASES[] = {
    {"empty text", false, 40, {}, {}, 0, {}},
    {"a tab becomes a blank cell", false, 40, {0x41, 0x09, 0x42}, {0x41, 0x00, 0x42}, 3, {{40, 'A'}, {56, 'B'}}},
    {"a carriage return ends the text",
     false, 40,
     {0x41, 0x42, 0x0D, 0x43, 0x01},
     {0x41, 0x42, 0x00, 0x43, 0x01},
     2,
     {{40, 'A'}, {48, 'B'}}},
    {"a leading carriage return", false, 40, {0x0D, 0x41, 0x42}, {0x00, 0x41, 0x42}, 0, {}},
    {"bytes behind the carriage return stay", false, 40, {0x41, 0x0D, 0x09, 0xFF, 0x0D},
     {0x41, 0x00, 0x09, 0xFF, 0x0D}, 1, {{40, 'A'}}},
    {"z is drawn, 7Bh to FFh become 0",
     false, 40,
     {0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0xC1, 0xFF, 0x41},
     {0x7A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41},
     10,
     {{40, 'z'}, {112, 'A'}}},
    {"control codes become 0, space stays", false, 40, {0x01, 0x1F, 0x20, 0x41}, {0x00, 0x00, 0x20, 0x41}, 4,
     {{64, 'A'}}},
    {"centred: empty text", true, 100, {}, {}, 0, {}},
    {"centred: placed for five cells, drawn up to the zeroed byte",
     true, 100,
     {0x41, 0x42, 0x01, 0x43, 0x44},
     {0x41, 0x42, 0x00, 0x43, 0x44},
     5,
     {{80, 'A'}, {88, 'B'}}},
    {"centred: a leading carriage return", true, 100, {0x0D, 0x41}, {0x00, 0x41}, 0, {}},
    {"centred: two cells", true, 100, {0x41, 0x42}, {0x41, 0x42}, 2, {{92, 'A'}, {100, 'B'}}},
    {"centred on the length before the carriage return", true, 100, {0x41, 0x0D, 0x42, 0x43},
     {0x41, 0x00, 0x42, 0x43}, 1, {{96, 'A'}}},
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

// Runs one case through the routine it names and checks the four effects together: the returned
// length, the rewritten text, the number of stores and the picture.
TEST_P(ScanTest, RewritesTheTextAndDrawsItsCells) {
    const ScanCase& c = GetParam();
    SCOPED_TRACE(c.name);
    test::TestPc t;
    t.enter_hicolor();
    std::vector<uint16_t> background = paint_background(t);

    test::LitMask lit;
    // Zeroed bytes are absent from the mask, because glyph 0 has no lit pixels to add.
    for (const Cell& cell : c.drawn) lit.glyph(t.pc().rom, cell.code, cell.x, 100);

    std::vector<char> text = storage(c.text);
    // Taken after painting the background, so that only the text's own stores are counted.
    uint64_t before = t.pc().adapter.traffic().window_words_written;
    int16_t result = c.centred ? draw_text_centered(text.data(), c.x, 100, INK) : draw_text(text.data(), c.x, 100, INK);
    EXPECT_EQ(result, c.result);
    // storage() adds the zero and the guard to the expected text too, so this also proves that
    // both were left alone.
    EXPECT_EQ(text, storage(c.after));
    // One store for each lit pixel, none for the pixels around the strokes.
    EXPECT_EQ(t.pc().adapter.traffic().window_words_written - before, lit.count());
    EXPECT_EQ(test::screen_differences(lit.over(background, INK), t.screen()), "");
}

INSTANTIATE_TEST_SUITE_P(DrawText, ScanTest, testing::ValuesIn(SCAN_CASES),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Reads just the ROM font, so no graphics mode is needed.
TEST(DrawTextTest, TheFontHasAnEmptyGlyphZeroAndInkedLetters) {
    // The cases above would prove little over a blank font.
    test::TestPc t;
    int inked = 0;
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(test::font_row(t.pc().rom, 0, r), 0) << "glyph 0 row " << r;
        // Counts the rows of A that have any ink, adding 1 for each.
        inked += test::font_row(t.pc().rom, 'A', r) != 0;
    }
    EXPECT_GE(inked, 5);
}

TEST(DrawTextTest, EveryAcceptedCodeIsDrawnWithItsGlyph) {
    test::TestPc t;
    t.enter_hicolor();
    std::vector<uint16_t> background = paint_background(t);
    // Space to z is 91 cells, more than a row holds: the first 80 on one
    // row, the rest on the next.
    std::vector<uint8_t> first, second;
    // The first row takes 20h to 6Fh and the second 70h to 7Ah, 80 and 11 cells. The rows start 10
    // lines apart and glyphs are 8 high, so they do not overlap.
    for (int code = 0x20; code <= 0x7A; ++code) (code < 0x20 + 80 ? first : second).push_back(uint8_t(code));
    test::LitMask lit;
    for (size_t j = 0; j < first.size(); ++j) lit.glyph(t.pc().rom, first[j], 8 * int(j), 200);
    for (size_t j = 0; j < second.size(); ++j) lit.glyph(t.pc().rom, second[j], 8 * int(j), 210);

    std::vector<char> text1 = storage(first), text2 = storage(second);
    EXPECT_EQ(draw_text(text1.data(), 0, 200, INK), 80);
    EXPECT_EQ(draw_text(text2.data(), 0, 210, INK), 11);
    // Neither end of the accepted range may be rewritten: both texts must come back unchanged.
    EXPECT_EQ(text1, storage(first));
    EXPECT_EQ(text2, storage(second));
    EXPECT_EQ(test::screen_differences(lit.over(background, INK), t.screen()), "");
}

TEST(DrawTextTest, PromptCentredOn320Covers264To375) {
    test::TestPc t;
    t.enter_hicolor();
    std::vector<uint16_t> background = paint_background(t);
    std::string prompt = "Press A Key...";
    std::vector<char> text = storage({prompt.begin(), prompt.end()});

    test::LitMask lit;
    // Fourteen cells are 112 columns wide, so the text starts at 320 - 56 = 264 and its last
    // column is 375.
    for (size_t j = 0; j < prompt.size(); ++j) lit.glyph(t.pc().rom, uint8_t(prompt[j]), 264 + 8 * int(j), 460);

    EXPECT_EQ(draw_text_centered(text.data(), 320, 460, WHITE), 14);
    EXPECT_EQ(text, storage({prompt.begin(), prompt.end()}));
    std::vector<uint16_t> screen = t.screen();
    EXPECT_EQ(test::screen_differences(lit.over(background, WHITE), screen), "");

    // The limits start inside out, so that the first drawn pixel sets all four. If nothing is
    // drawn, left stays 640 and the check for 264 fails.
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (screen[size_t(640 * y + x)] == BACKGROUND) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_GE(left, 264);
    // The right and lower limits are bounds and not exact values, since a glyph need not ink the
    // last column or row of its cell.
    EXPECT_LE(right, 375);
    EXPECT_GE(top, 460);
    EXPECT_LE(bottom, 467);
    EXPECT_EQ(left, 264) << "P starts in its cell's first column";
}

struct ClipCase {
    const char* text;
    int16_t x, y;
};

TEST(DrawTextTest, CellsPartlyOffTheScreenAreClipped) {
    // At x -8 the first cell is wholly off and the second starts in column 0; at 624 both just
    // fit. At (635, 475) five columns and five rows of the first cell remain. The two extreme x
    // values try the ends of the 16-bit range, where adding 8 to 32767 no longer fits.
    const ClipCase cases[] = {
        {"AW", -4, 100},  {"AW", -8, 100},     {"WA", 636, 100},  {"MM", 624, 100},     {"AB", 100, -3},
        {"AB", 100, 476}, {"W#", -4, -4},      {"Wz", 635, 475},  {"MW", -32768, 0},   {"MW", 32767, 479},
        {"XY", 639, 0},   {"XY", -15, 472},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at (" << c.x << ", " << c.y << ")");
        test::TestPc t;
        t.enter_hicolor();
        std::vector<uint16_t> background = paint_background(t);
        std::string s = c.text;
        test::LitMask lit;
        // The cell's column is worked out in int, so at x 32767 the second cell is expected at
        // 32775, off the screen, with no wrap.
        for (size_t j = 0; j < s.size(); ++j) lit.glyph(t.pc().rom, uint8_t(s[j]), c.x + 8 * int(j), c.y);

        std::vector<char> text = storage({s.begin(), s.end()});
        uint64_t before = t.pc().adapter.traffic().window_words_written;
        // The length counts the cells of the text, seen or not: at x -32768 nothing shows and the
        // result is still 2.
        EXPECT_EQ(draw_text(text.data(), c.x, c.y, INK), int16_t(s.size()));
        // Clipped pixels must cost no store at all, so the count has to match the visible part of
        // the strokes.
        EXPECT_EQ(t.pc().adapter.traffic().window_words_written - before, lit.count());
        EXPECT_EQ(test::screen_differences(lit.over(background, INK), t.screen()), "");
    }
}

// The start column goes negative: 10 - 8 * 4 = -22. A and B fall wholly off the screen, C begins
// at -6 and shows its last two columns, and the returned length remains 8.
TEST(DrawTextTest, CentredTextRunningOffTheLeftEdgeIsClipped) {
    test::TestPc t;
    t.enter_hicolor();
    std::vector<uint16_t> background = paint_background(t);
    std::string s = "ABCDEFGH";  // 64 columns centred on 10: from -22 to 41
    test::LitMask lit;
    for (size_t j = 0; j < s.size(); ++j) lit.glyph(t.pc().rom, uint8_t(s[j]), -22 + 8 * int(j), 50);
    std::vector<char> text = storage({s.begin(), s.end()});
    EXPECT_EQ(draw_text_centered(text.data(), 10, 50, INK), 8);
    EXPECT_EQ(test::screen_differences(lit.over(background, INK), t.screen()), "");
}

}  // namespace
