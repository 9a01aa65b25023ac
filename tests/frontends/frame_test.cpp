// The frame every live front end shows: mode 72h pixel for pixel as the
// screenshot has it, mode 03h cell by cell from the font and the attribute
// colours, 400 lines stretched to 480, the cursor, and modes not drawn.
#include "frontends/frame.h"

#include <gtest/gtest.h>

#include <random>

#include "frontends/screen_image.h"
#include "pc/video_rom.h"
#include "tests/support/test_pc.h"

namespace {

using frontends::FRAME_HEIGHT;
using frontends::FRAME_WIDTH;
using frontends::FramePixel;

constexpr const char* VGA_BIOS = "/usr/share/seabios/vgabios-stdvga.bin";

// A machine whose BIOS has the font of a video ROM file installed. The ROM is kept beside it so
// that a test can work out expected glyphs from the same font. The constructor throws when the
// file cannot be loaded, so the tests that use it need that file on the host.
struct TextMachine {
    TextMachine() {
        std::string error;
        auto loaded = pc::VideoRom::load(VGA_BIOS, error);
        if (!loaded) throw std::runtime_error(error);
        rom = std::move(*loaded);
        machine.pc().bios.install_font(rom->font_8x16());
    }
    test::TestPc machine;
    std::optional<pc::VideoRom> rom;
};

TEST(FrameTest, HiColorFramesAreTheScreenshotsPixels) {
    test::TestPc machine;
    machine.enter_hicolor();
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) machine.set_pixel(x, y, uint16_t(random()));  // bit 15 set too
    pc::ScreenView view = machine.pc().adapter.view();
    std::vector<FramePixel> frame = frontends::compose_frame(view);
    std::vector<uint8_t> rgb = frontends::to_rgb8(view);
    ASSERT_EQ(frame.size(), 640u * 480u);
    size_t mismatches = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        // Packs three bytes as an opaque pixel, red highest: 10, 20, 30 in hex give 0xFF102030.
        FramePixel expected = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        // Mismatches are counted and checked once, because an expectation per pixel could print
        // 307,200 failures for one broken frame.
        mismatches += frame[i] != expected;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(FrameTest, ThePitchLeavesTheGapBetweenRowsAlone) {
    test::TestPc machine;
    machine.enter_hicolor();
    machine.set_pixel(639, 0, 0x7FFF);
    // The pitch is counted in pixels: each row has 640 drawn ones and a gap of 60. The filler's
    // top byte is not FF, so no opaque pixel can be mistaken for it.
    const size_t pitch = 700;
    std::vector<FramePixel> pixels(pitch * 480, 0x12345678);
    frontends::compose_frame(machine.pc().adapter.view(), pixels.data(), pitch);
    // Pixel 639 is the last one drawn in row 0, 640 and 699 are the two ends of the gap, and 700
    // begins row 1, which was never set and so is black.
    EXPECT_EQ(pixels[639], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[640], 0x12345678u);
    EXPECT_EQ(pixels[pitch - 1], 0x12345678u);
    EXPECT_EQ(pixels[pitch], 0xFF000000u);
}

TEST(FrameTest, TheSixteenTextColoursAreTheVgaDefaults) {
    // Bits 0, 1 and 2 of the index add AA to blue, green and red, and bit 3 adds 55 to all three,
    // so 9 is 5555FF. Index 6 is the exception: its green is 55 and not AA, which makes it brown.
    const FramePixel expected[16] = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
                                     0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                     0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(frontends::text_colour(i), expected[i]) << i;
}

TEST(FrameTest, TextCellsAreDrawnFromTheFontInTheirAttributesColours) {
    TextMachine t;
    pc::Adapter& adapter = t.machine.pc().adapter;
    // 'A' in yellow on blue at row 3, column 10; a blinking-bit attribute at
    // row 24, column 79 shows its background without the bit.
    adapter.text_store(3 * 80 + 10, 0x1E00 | 'A');
    // The low four bits of attribute C7 give foreground 7, and the glyph of DB is all ink, so the
    // whole cell is expected in that colour.
    adapter.text_store(24 * 80 + 79, 0xC700 | 0xDB);
    adapter.set_cursor(0, 0);
    pc::ScreenView view = adapter.view();
    std::vector<FramePixel> frame = frontends::compose_frame(view);
    auto font = t.rom->font_8x16();
    size_t mismatches = 0;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        int line = y * 400 / 480;
        int row = line / 16, glyph_line = line % 16;
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            int column = x / 8;
            // A cell never written is black, and so is the cursor on it at 0, 0.
            FramePixel expected = 0xFF000000;
            if (row == 3 && column == 10) {
                // A glyph is 16 bytes, one a line, with the leftmost pixel in bit 7: at x = 80 the
                // mask is 80 hex, at x = 87 it is 1. Attribute 1E gives ink colour 14 on
                // background 1.
                bool ink = font['A' * 16 + glyph_line] & (0x80 >> (x % 8));
                expected = ink ? 0xFFFFFF55 : 0xFF0000AA;
            } else if (row == 24 && column == 79) {
                expected = 0xFFAAAAAA;  // the full block in light grey
            }
            mismatches += frame[size_t(y) * FRAME_WIDTH + x] != expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(FrameTest, TextLinesStretchFromFourHundredToFourHundredAndEighty) {
    // Every fifth line of the text screen is shown twice, the rest once.
    std::vector<int> shown(400, 0);
    for (int y = 0; y < 480; ++y) ++shown[frontends::text_line_for_frame_row(y)];
    for (int line = 0; line < 400; ++line) EXPECT_EQ(shown[line], line % 5 == 0 ? 2 : 1) << line;
}

TEST(FrameTest, TheCursorUnderlinesItsCellInTheForegroundColour) {
    TextMachine t;
    pc::Adapter& adapter = t.machine.pc().adapter;
    // A space has no ink, so whatever is lit in this cell comes from the cursor.
    adapter.text_store(12 * 80 + 40, 0x0A20);  // a light green space
    adapter.set_cursor(40, 12);
    std::vector<FramePixel> frame = frontends::compose_frame(adapter.view());
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        int line = y * 400 / 480;
        if (line / 16 != 12) continue;
        bool under = line % 16 == 13 || line % 16 == 14;
        for (int x = 320; x < 328; ++x)
            EXPECT_EQ(frame[size_t(y) * FRAME_WIDTH + x], under ? 0xFF55FF55u : 0xFF000000u) << x << "," << y;
    }
}

TEST(FrameTest, ModesNoFrontEndDrawsShowADarkScreen) {
    test::TestPc machine;
    machine.pc().adapter.set_mode(0x13, false);
    // The frame has to be opaque black whatever video memory holds, so a byte is written there
    // first.
    machine.pc().adapter.video_memory_for_tests()[0] = 0xFF;
    std::vector<FramePixel> frame = frontends::compose_frame(machine.pc().adapter.view());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](FramePixel p) { return p == 0xFF000000u; }));
}

TEST(FrameTest, ModesAreDescribedForTitles) {
    // One machine goes through all three modes, so the order counts: the first check relies on a
    // new machine being in text mode. Mode 13h is described by its number alone.
    test::TestPc machine;
    EXPECT_EQ(frontends::describe_mode(machine.pc().adapter.view()), "mode 03h, 80 x 25 text");
    machine.enter_hicolor();
    EXPECT_EQ(frontends::describe_mode(machine.pc().adapter.view()), "mode 72h, 640 x 480 in 32,768 colours");
    machine.pc().adapter.set_mode(0x13, true);
    EXPECT_EQ(frontends::describe_mode(machine.pc().adapter.view()), "mode 13h");
}

}  // namespace
