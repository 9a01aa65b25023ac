// The VGA BIOS ROM: the 8 x 16 font found in Debian's images by the shape of
// one glyph, the same font in images of two different VGA BIOSes at
// different places, decoys that look like it, and loads that cannot work.
#include "pc/video_rom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/files.h"

namespace {

constexpr const char* SEABIOS_VGA = "/usr/share/seabios/vgabios-stdvga.bin";
// The VGA BIOS of another project, packaged separately (vgabios).
constexpr const char* LGPL_VGA = "/usr/share/vgabios/vgabios.bin";

pc::VideoRom load(const char* path) {
    std::string error;
    auto rom = pc::VideoRom::load(path, error);
    if (!rom) throw std::runtime_error(error);
    return std::move(*rom);
}

std::vector<uint8_t> glyph(std::span<const uint8_t> font, uint8_t code) {
    auto rows = font.subspan(size_t(code) * 16, 16);
    return {rows.begin(), rows.end()};
}

TEST(VideoRomTest, FindsTheFontWhoseGlyphsHaveTheirShapes) {
    pc::VideoRom rom = load(SEABIOS_VGA);
    auto font = rom.font_8x16();
    ASSERT_EQ(font.size(), 4096u);
    // Space and NUL blank; the full block solid; the lower (DCh) and upper
    // (DFh) half blocks split it between them, the upper one on top.
    EXPECT_EQ(glyph(font, ' '), std::vector<uint8_t>(16, 0x00));
    EXPECT_EQ(glyph(font, 0xDB), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(font[0xDF * 16], 0xFF);
    for (int line = 0; line < 16; ++line) {
        uint8_t lower = font[0xDC * 16 + line], upper = font[0xDF * 16 + line];
        EXPECT_TRUE((lower == 0xFF && upper == 0x00) || (lower == 0x00 && upper == 0xFF)) << line;
    }
    // Every printable character but space has ink; '_' sits low.
    for (int c = '!'; c <= '~'; ++c)
        EXPECT_NE(glyph(font, uint8_t(c)), std::vector<uint8_t>(16, 0)) << char(c);
    auto underscore = glyph(font, '_');
    EXPECT_EQ(std::find_if(underscore.begin(), underscore.end(), [](uint8_t b) { return b; }) - underscore.begin(), 13);
    // The font is the image's own bytes where it was found.
    auto image = test::read_bytes(SEABIOS_VGA);
    EXPECT_TRUE(std::equal(font.begin(), font.end(), image.begin() + long(rom.font_offset())));
}

TEST(VideoRomTest, TwoDifferentVgaBiosesCarryTheSameFontInDifferentPlaces) {
    if (access(LGPL_VGA, R_OK) != 0) GTEST_SKIP() << LGPL_VGA << " is not installed (package vgabios)";
    pc::VideoRom seabios = load(SEABIOS_VGA), lgpl = load(LGPL_VGA);
    EXPECT_NE(seabios.font_offset(), lgpl.font_offset());
    EXPECT_TRUE(std::equal(seabios.font_8x16().begin(), seabios.font_8x16().end(), lgpl.font_8x16().begin()));
}

TEST(VideoRomTest, AnALookAlikeWithoutTheRestOfTheTableIsPassedOver) {
    pc::VideoRom rom = load(SEABIOS_VGA);
    auto font = rom.font_8x16();
    auto a = glyph(font, 'A');
    // A decoy 'A' early in an image, with no blank glyph 00h 410h bytes
    // before it, then the real table.
    std::vector<uint8_t> image(0x3000, 0x5A);
    std::copy(a.begin(), a.end(), image.begin() + 0x500);
    std::copy(font.begin(), font.end(), image.begin() + 0x1000);
    auto found = pc::VideoRom::find_font_8x16(image);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, 0x1000u);
    // The table cut short at the end of the image is no font.
    image.resize(0x1000 + 4095);
    EXPECT_FALSE(pc::VideoRom::find_font_8x16(image));
}

TEST(VideoRomTest, LoadsThatCannotWorkSayWhy) {
    test::TempDir tree{"quarvel-pc"};
    auto image = test::read_bytes(SEABIOS_VGA);
    std::vector<uint8_t> unsigned_image = image;
    unsigned_image[0] = 0;
    std::vector<uint8_t> no_font(image.begin(), image.begin() + 0x1000);
    std::vector<uint8_t> too_big = image;
    too_big.resize(0x10001, 0);
    test::write_bytes(tree.path() / "unsigned.bin", unsigned_image);
    test::write_bytes(tree.path() / "nofont.bin", no_font);
    test::write_bytes(tree.path() / "big.bin", too_big);
    test::write_bytes(tree.path() / "empty.bin", {});
    ASSERT_EQ(mkfifo((tree.path() / "fifo.bin").c_str(), 0644), 0);  // never written to
    struct Case {
        std::string name;
        std::string says;
    };
    const Case cases[] = {
        {"missing.bin", "cannot read VGA BIOS image"},
        {"fifo.bin", "it is a FIFO (named pipe), not a VGA BIOS image"},
        {"unsigned.bin", "not an option ROM"},
        {"big.bin", "not an option ROM"},
        {"empty.bin", "not an option ROM"},
        {"nofont.bin", "holds no 8 x 16 font"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto path = (tree.path() / c.name).string();
        EXPECT_FALSE(pc::VideoRom::load(path, error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
