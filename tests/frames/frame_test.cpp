// The frame every live front end shows: mode 72h pixel for pixel as the
// screenshot has it, mode 03h cell by cell from the font and the attribute
// colours in 9-dot cells, scaled evenly to 4:3, the cursor, and modes not
// drawn.
#include "frames/frame.h"

#include <gtest/gtest.h>

#include <random>

#include "frames/screen_image.h"
#include "pc/video_rom.h"
#include "tests/support/test_pc.h"

namespace {

using host::FRAME_HEIGHT;
using host::FRAME_WIDTH;
using host::FramePixel;

constexpr const char* VGA_BIOS = "/usr/share/seabios/vgabios-stdvga.bin";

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
    std::mt19937 random(7);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) machine.set_pixel(x, y, uint16_t(random()));  // bit 15 set too
    pc::ScreenView view = machine.pc().adapter.view();
    std::vector<FramePixel> frame = host::compose_frame(view);
    std::vector<uint8_t> rgb = host::to_rgb8(view);
    ASSERT_EQ(frame.size(), 640u * 480u);
    size_t mismatches = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        FramePixel expected = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        mismatches += frame[i] != expected;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(FrameTest, ThePitchLeavesTheGapBetweenRowsAlone) {
    test::TestPc machine;
    machine.enter_hicolor();
    machine.set_pixel(639, 0, 0x7FFF);
    const size_t pitch = 700;
    std::vector<FramePixel> pixels(pitch * 480, 0x12345678);
    host::compose_frame(machine.pc().adapter.view(), pixels.data(), pitch);
    EXPECT_EQ(pixels[639], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[640], 0x12345678u);
    EXPECT_EQ(pixels[pitch - 1], 0x12345678u);
    EXPECT_EQ(pixels[pitch], 0xFF000000u);
}

TEST(FrameTest, TheSixteenTextColoursAreTheVgaDefaults) {
    const FramePixel expected[16] = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
                                     0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                     0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(host::text_colour(i), expected[i]) << i;
}

// The 720 x 400 text frame as the adapter draws it.
std::vector<FramePixel> native_text_frame(const pc::ScreenView& view) {
    EXPECT_EQ(host::native_frame_size(view).width, 720);
    EXPECT_EQ(host::native_frame_size(view).height, 400);
    std::vector<FramePixel> frame(720 * 400);
    host::compose_native_frame(view, frame.data(), 720);
    return frame;
}

TEST(FrameTest, TextCellsAreNineDotsWideAndOnlyLineGraphicsFillTheNinth) {
    TextMachine t;
    pc::Adapter& adapter = t.machine.pc().adapter;
    // Every character in turn, yellow on blue, from the top left; the cursor
    // out of the way on the last row.
    for (unsigned c = 0; c < 256; ++c) adapter.text_store(c, uint16_t(0x1E00 | c));
    adapter.set_cursor(0, 24);
    std::vector<FramePixel> frame = native_text_frame(adapter.view());
    auto font = t.rom->font_8x16();
    size_t mismatches = 0;
    for (unsigned c = 0; c < 256; ++c) {
        int row = int(c) / 80, column = int(c) % 80;
        for (int line = 0; line < 16; ++line) {
            uint8_t bits = font[c * 16 + line];
            for (int dot = 0; dot < 9; ++dot) {
                bool ink = dot < 8 ? (bits & (0x80 >> dot)) != 0 : (c >= 0xC0 && c <= 0xDF && (bits & 1));
                FramePixel want = ink ? 0xFFFFFF55u : 0xFF0000AAu;
                mismatches += frame[size_t(row * 16 + line) * 720 + column * 9 + dot] != want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // A cell never written is black, and so is the cursor on one.
    EXPECT_EQ(frame[size_t(20 * 16 + 5) * 720 + 40 * 9], 0xFF000000u);
    // The box-drawing line C4h runs unbroken across its cells, as the
    // letters' ninth columns stay apart.
    adapter.text_store(24 * 80 + 10, 0x07C4);
    adapter.text_store(24 * 80 + 11, 0x07C4);
    frame = native_text_frame(adapter.view());
    int line_row = -1;
    for (int line = 0; line < 16 && line_row < 0; ++line)
        if (font[0xC4 * 16 + line] == 0xFF) line_row = 24 * 16 + line;
    ASSERT_GE(line_row, 0);
    for (int x = 90; x < 108; ++x) EXPECT_EQ(frame[size_t(line_row) * 720 + x], 0xFFAAAAAAu) << x;
}

TEST(FrameTest, TheTextScreenIsScaledToFourByThreeEvenly) {
    // One lit line or column at a time: wherever it lies, it gives the
    // 4:3 frame the same light (6/5 of a row's worth, 8/9 of a column's),
    // where doubling every fifth line gave some lines twice the weight.
    std::vector<FramePixel> text(720 * 400);
    std::vector<FramePixel> frame(640 * 480);
    auto light = [&] {
        uint64_t sum = 0;
        for (FramePixel p : frame) sum += p & 0xFF;
        return sum;
    };
    // Three periods of the 5-line and 9-dot pattern, and the last lines.
    for (int line : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 395, 396, 397, 398, 399}) {
        std::fill(text.begin(), text.end(), 0xFF000000u);
        std::fill_n(text.begin() + line * 720, 720, 0xFFFFFFFFu);
        host::scale_text_frame(text.data(), frame.data(), 640);
        EXPECT_NEAR(double(light()), 255.0 * 640 * 6 / 5, 640 * 2.0) << "line " << line;
    }
    for (int dot = 0; dot < 720; dot += dot == 27 ? 684 : 1) {
        std::fill(text.begin(), text.end(), 0xFF000000u);
        for (int y = 0; y < 400; ++y) text[size_t(y) * 720 + dot] = 0xFFFFFFFFu;
        host::scale_text_frame(text.data(), frame.data(), 640);
        EXPECT_NEAR(double(light()), 255.0 * 480 * 8 / 9, 480 * 2.0) << "dot " << dot;
    }
    // A screen of one colour stays that colour, and the frame the front
    // ends get is the scaled text frame.
    TextMachine t;
    pc::Adapter& adapter = t.machine.pc().adapter;
    for (unsigned i = 0; i < 2000; ++i) adapter.text_store(i, 0x1EDB);
    adapter.set_cursor(0, 0);
    std::vector<FramePixel> composed = host::compose_frame(adapter.view());
    std::vector<FramePixel> native = native_text_frame(adapter.view());
    host::scale_text_frame(native.data(), frame.data(), 640);
    EXPECT_EQ(composed, frame);
    EXPECT_EQ(composed[240 * 640 + 320], 0xFFFFFF55u);
}

TEST(FrameTest, TheCursorUnderlinesItsWholeCellInTheForegroundColour) {
    TextMachine t;
    pc::Adapter& adapter = t.machine.pc().adapter;
    adapter.text_store(12 * 80 + 40, 0x0A20);  // a light green space
    adapter.set_cursor(40, 12);
    std::vector<FramePixel> frame = native_text_frame(adapter.view());
    for (int y = 12 * 16; y < 13 * 16; ++y) {
        bool under = y % 16 == 13 || y % 16 == 14;
        for (int x = 360; x < 369; ++x)
            EXPECT_EQ(frame[size_t(y) * 720 + x], under ? 0xFF55FF55u : 0xFF000000u) << x << "," << y;
    }
}

TEST(FrameTest, ModesNoFrontEndDrawsShowADarkScreen) {
    test::TestPc machine;
    machine.pc().adapter.set_mode(0x13, false);
    machine.pc().adapter.video_memory_for_tests()[0] = 0xFF;
    std::vector<FramePixel> frame = host::compose_frame(machine.pc().adapter.view());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](FramePixel p) { return p == 0xFF000000u; }));
}

TEST(FrameTest, ModesAreDescribedForTitles) {
    test::TestPc machine;
    EXPECT_EQ(host::describe_mode(machine.pc().adapter.view()), "mode 03h, 80 x 25 text");
    machine.enter_hicolor();
    EXPECT_EQ(host::describe_mode(machine.pc().adapter.view()), "mode 72h, 640 x 480 in 32,768 colours");
    machine.pc().adapter.set_mode(0x13, true);
    EXPECT_EQ(host::describe_mode(machine.pc().adapter.view()), "mode 13h");
}

}  // namespace
