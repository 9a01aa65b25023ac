// The BIOS ROM: the top 64 KiB of the image at F0000h, 20-bit address
// wrap, the seabios 8x8 font, and the errors of a load that cannot work.
#include "pc/rom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "tests/support/files.h"

namespace {

constexpr const char* SEABIOS_IMAGE = "/usr/share/seabios/bios.bin";
// F000:FA6E is linear address FFA6Eh.
constexpr uint16_t FONT_SEGMENT = 0xF000, FONT_OFFSET = 0xFA6E;

// A failed load throws the loader's own message, which GoogleTest reports as a failure of the
// calling test, so callers need no check of their own.
pc::Rom seabios() {
    std::string error;
    auto rom = pc::Rom::load(SEABIOS_IMAGE, error);
    if (!rom) throw std::runtime_error(error);
    return std::move(*rom);
}

// Each glyph is eight bytes, one per row, so 'A' (41h) starts at FA6Eh + 208h = FC76h. The offset
// is cut to 16 bits: codes up to 177 stay inside the segment, higher ones would wrap to its start.
std::array<uint8_t, 8> glyph(const pc::Rom& rom, uint8_t code) {
    std::array<uint8_t, 8> rows;
    for (int i = 0; i < 8; ++i) rows[i] = rom.byte(FONT_SEGMENT, uint16_t(FONT_OFFSET + 8 * code + i));
    return rows;
}

TEST(RomTest, MapsTheLastSixtyFourKibibytesOfTheImage) {
    std::vector<uint8_t> image = test::read_bytes(SEABIOS_IMAGE);
    // This must stop the test, since the loop below indexes the image up to 1FFFFh.
    ASSERT_EQ(image.size(), 131072u);
    pc::Rom rom = seabios();
    for (uint32_t offset = 0; offset < 0x10000; ++offset)
        ASSERT_EQ(rom.byte(0xF000, uint16_t(offset)), image[0x10000 + offset]) << offset;
}

TEST(RomTest, SegmentAndOffsetCombineIntoOneLinearAddress) {
    // F000:FA6E and FFA6:000E both give F0000h + FA6Eh = FFA60h + Eh = FFA6Eh.
    pc::Rom rom = seabios();
    // The whole font, 128 glyphs, through two spellings of each address.
    for (uint16_t i = 0; i < 1024; ++i)
        ASSERT_EQ(rom.byte(0xF000, uint16_t(0xFA6E + i)), rom.byte(0xFFA6, uint16_t(0x000E + i))) << i;
    // Both name FFFFFh, the last byte below 1 MiB.
    EXPECT_EQ(rom.byte(0xFFFF, 0x000F), rom.byte(0xF000, 0xFFFF));
    EXPECT_EQ(rom.byte(0xF100, 0x0000), rom.byte(0xF000, 0x1000));
}

TEST(RomTest, AddressesOutsideTheRomReadAsAnEmptyBus) {
    // A ROM of zeros can't be confused with the FFh that an address outside it returns.
    std::vector<uint8_t> zeros(0x10000, 0x00);
    pc::Rom rom(zeros);
    struct Case {
        uint16_t segment, offset;
        uint8_t value;
    };
    // The cases sit on both sides of each edge: EFFF:000F is EFFFFh and EFFF:0010 is F0000h, while
    // FFFF:0010 is 100000h, which wraps to 0.
    const Case cases[] = {
        {0x0000, 0x0000, 0xFF}, {0xA000, 0x0000, 0xFF}, {0xEFFF, 0x000F, 0xFF},  // below F0000h
        {0xF000, 0x0000, 0x00}, {0xEFFF, 0x0010, 0x00}, {0xFFFF, 0x000F, 0x00},  // the ROM
        {0xFFFF, 0x0010, 0xFF}, {0xFFFF, 0xFFFF, 0xFF},                          // wrap to 0 at 1 MiB
    };
    for (const Case& c : cases)
        EXPECT_EQ(rom.byte(c.segment, c.offset), c.value) << std::hex << c.segment << ":" << c.offset;
}

TEST(RomTest, ConstructorKeepsTheTopSixtyFourKibibytes) {
    // Sixteen bytes too many, so the kept part starts at index 10h, which holds 70h; keeping the
    // first 64 KiB instead would put 0 there.
    std::vector<uint8_t> big(0x10010);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    pc::Rom rom(big);
    EXPECT_EQ(rom.byte(0xF000, 0x0000), big[0x10]);
    EXPECT_EQ(rom.byte(0xF000, 0xFFFF), big.back());
    // An image shorter than 64 KiB is aligned to the end of the range, and the addresses below it
    // read as FFh. The constructor accepts such an image, though load refuses it.
    pc::Rom small(std::vector<uint8_t>{0x12, 0x34});
    EXPECT_EQ(small.byte(0xF000, 0xFFFE), 0x12);
    EXPECT_EQ(small.byte(0xF000, 0xFFFF), 0x34);
    EXPECT_EQ(small.byte(0xF000, 0x0000), 0xFF);
}

TEST(RomTest, SeabiosFontHasItsGlyphsAtF000FA6E) {
    pc::Rom rom = seabios();
    EXPECT_EQ(glyph(rom, 0), (std::array<uint8_t, 8>{}));
    EXPECT_EQ(glyph(rom, ' '), (std::array<uint8_t, 8>{}));
    EXPECT_EQ(glyph(rom, 'A'), (std::array<uint8_t, 8>{0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}));
    EXPECT_NE(glyph(rom, 'A'), glyph(rom, 'B'));
}

TEST(RomTest, LoadTakesTheTailOfAnyImageOfSixtyFourKibibytesOrMore) {
    test::TempDir tree{"quarvel-pc"};
    // The smallest size accepted, and one whose tail starts at index 4464, where the pattern holds
    // 197 rather than the 0 at the image's start.
    for (size_t size : {size_t(65536), size_t(70000)}) {
        std::vector<uint8_t> image(size);
        for (size_t i = 0; i < size; ++i) image[i] = uint8_t(i % 251);
        auto path = tree.path() / "image.bin";
        test::write_bytes(path, image);
        // A successful load must clear text left from an earlier failure.
        std::string error = "stale";
        auto rom = pc::Rom::load(path.string(), error);
        ASSERT_TRUE(rom) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(rom->byte(0xF000, 0x0000), image[size - 65536]) << size;
        EXPECT_EQ(rom->byte(0xF000, 0xFFFF), image.back()) << size;
    }
}

TEST(RomTest, LoadExplainsWhyAnImageCannotServe) {
    test::TempDir tree{"quarvel-pc"};
    test::write_bytes(tree.path() / "small.bin", std::vector<uint8_t>(1000, 0xAA));
    test::write_bytes(tree.path() / "almost.bin", std::vector<uint8_t>(65535, 0xAA));
    test::write_bytes(tree.path() / "empty.bin", {});
    // Never written to: opening it to read would wait for good.
    ASSERT_EQ(mkfifo((tree.path() / "fifo").c_str(), 0644), 0);
    std::string root = tree.path().string();
    struct Case {
        std::string path, error;
    };
    // The path below small.bin uses a regular file as a directory, and almost.bin is one byte
    // short of the limit.
    const Case cases[] = {
        {root + "/missing.bin", "cannot read BIOS image " + root + "/missing.bin: No such file or directory"},
        {root, "cannot read BIOS image " + root + ": it is a directory, not a BIOS image"},
        {root + "/fifo", "cannot read BIOS image " + root + "/fifo: it is a FIFO (named pipe), not a BIOS image"},
        {root + "/small.bin/x", "cannot read BIOS image " + root + "/small.bin/x: Not a directory"},
        {root + "/small.bin", "BIOS image " + root + "/small.bin is 1,000 bytes; it needs at least 65,536"},
        {root + "/almost.bin", "BIOS image " + root + "/almost.bin is 65,535 bytes; it needs at least 65,536"},
        {root + "/empty.bin", "BIOS image " + root + "/empty.bin is 0 bytes; it needs at least 65,536"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that no message can carry over from the one before.
        std::string error;
        EXPECT_FALSE(pc::Rom::load(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

TEST(RomTest, LoadReportsAnUnreadableImage) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    test::TempDir tree{"quarvel-pc"};
    auto path = tree.path() / "locked.bin";
    // The size is acceptable, which leaves the permissions as the only reason to refuse the file.
    test::write_bytes(path, std::vector<uint8_t>(65536));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    std::string error;
    EXPECT_FALSE(pc::Rom::load(path.string(), error));
    EXPECT_EQ(error, "cannot read BIOS image " + path.string() + ": Permission denied");
}

}  // namespace
