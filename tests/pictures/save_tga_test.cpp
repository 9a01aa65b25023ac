// save_tga on the virtual PC: the file's exact form for whole and partial
// screens, rectangles it refuses, the file it replaces, and every injected
// failure, after which the old file is as it was and nothing else is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "pictures/pictures.h"
#include "tests/display/screen_checks.h"
#include "tests/pictures/picture_file.h"
#include "tests/support/test_pc.h"

namespace {

// The screen the saves read: every word different from its neighbours,
// about half with bit 15 set (stored as the frame buffer holds it).
std::vector<uint16_t> paint_screen(test::TestPc& t) {
    t.enter_hicolor();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) t.set_pixel(x, y, test::picture_word(0, x, y));
    return t.screen();
}

// The file save_tga should write: header, then rows y2 up to y1.
std::vector<uint8_t> expected_tga(const std::vector<uint16_t>& screen, int x1, int y1, int x2, int y2) {
    int width = x2 - x1 + 1, height = y2 - y1 + 1;
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                 uint8_t(height), uint8_t(height >> 8), 16, 0};
    for (int y = y2; y >= y1; --y) {
        for (int x = x1; x <= x2; ++x) {
            uint16_t word = screen[size_t(640 * y + x)];
            file.push_back(uint8_t(word));
            file.push_back(uint8_t(word >> 8));
        }
    }
    return file;
}

// Every file in the drive, by its path below it.
std::set<std::string> drive_files(const test::TestPc& t) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(t.drive()))
        if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(t.drive()).generic_string());
    return names;
}

void expect_nothing_left_open(test::TestPc& t) {
    EXPECT_EQ(t.pc().dos.open_handles(), 0u) << "a file was left open";
    EXPECT_EQ(t.pc().dos.live_blocks(), 0u) << "the row buffer was not released";
}

std::vector<uint8_t> old_file_bytes() {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + 1);
    return bytes;
}

// save(t) makes a save of the painted screen fail, onto a free name and
// over an old SHOT.TGA: after it the drive holds the old file as it was,
// or nothing, and nothing is left open.
void expect_failed_save_loses_nothing(const std::function<void(test::TestPc&)>& save) {
    for (bool old_file : {false, true}) {
        SCOPED_TRACE(old_file ? "with an old file" : "without an old file");
        test::TestPc t;
        paint_screen(t);
        if (old_file) t.write_file("SHOT.TGA", old_file_bytes());
        save(t);
        if (old_file) {
            EXPECT_EQ(drive_files(t), std::set<std::string>{"SHOT.TGA"});
            EXPECT_EQ(test::byte_differences(old_file_bytes(), t.read_file("SHOT.TGA")), "");
        } else {
            EXPECT_EQ(drive_files(t), std::set<std::string>{});
        }
        expect_nothing_left_open(t);
    }
}

TEST(SaveTgaTest, FullScreenIsHeaderAndRowsBottomFirst) {
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    ASSERT_EQ(save_tga("SHOT.TGA", 0, 0, 639, 479), 0);
    std::vector<uint8_t> file = t.read_file("SHOT.TGA");
    ASSERT_EQ(file.size(), 614418u);
    const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 16, 0};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 18), header);
    // The first stored row is screen row 479, the last is row 0.
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(file[18 + 2 * x] | file[19 + 2 * x] << 8, screen[size_t(640 * 479 + x)]) << "x " << x;
        ASSERT_EQ(file[18 + 1280 * 479 + 2 * x] | file[19 + 1280 * 479 + 2 * x] << 8, screen[size_t(x)]) << "x " << x;
    }
    EXPECT_EQ(test::byte_differences(expected_tga(screen, 0, 0, 639, 479), file), "");
    // One write for the header and one a row.
    EXPECT_EQ(t.pc().dos.counts().writes, 481u);
    EXPECT_EQ(drive_files(t), std::set<std::string>{"SHOT.TGA"});
    EXPECT_EQ(test::screen_differences(screen, t.screen()), "") << "saving changed the screen";
    expect_nothing_left_open(t);
}

struct Rect {
    const char* name;
    int16_t x1, y1, x2, y2;
};

void PrintTo(const Rect& r, std::ostream* os) { *os << r.name; }

const Rect ACCEPTED[] = {
    {"one pixel", 5, 7, 5, 7},
    {"the last pixel", 639, 479, 639, 479},
    {"the first pixel", 0, 0, 0, 0},
    {"a run of row 51 across the edge of banks 0 and 1", 100, 51, 200, 51},
    {"rows 50 to 52 around the edge at x 128", 120, 50, 140, 52},
    {"rows 459 to 461 around the edge at x 512", 500, 459, 520, 461},
    {"rows 255 and 256, the first ending on a bank", 0, 255, 639, 256},
    {"the bottom-right corner", 600, 470, 639, 479},
    {"the top row", 0, 0, 639, 0},
    {"the right column", 639, 0, 639, 479},
};

class AcceptedTest : public testing::TestWithParam<Rect> {};

TEST_P(AcceptedTest, StoresTheRectangleAsTheScreenHoldsIt) {
    const Rect& r = GetParam();
    SCOPED_TRACE(r.name);
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    EXPECT_EQ(save_tga("RECT.TGA", r.x1, r.y1, r.x2, r.y2), 0);
    std::vector<uint8_t> file = t.read_file("RECT.TGA");
    EXPECT_EQ(file.size(), 18u + 2u * uint32_t(r.x2 - r.x1 + 1) * uint32_t(r.y2 - r.y1 + 1));
    EXPECT_EQ(test::byte_differences(expected_tga(screen, r.x1, r.y1, r.x2, r.y2), file), "");
    EXPECT_EQ(drive_files(t), std::set<std::string>{"RECT.TGA"});
    expect_nothing_left_open(t);
}

INSTANTIATE_TEST_SUITE_P(SaveTga, AcceptedTest, testing::ValuesIn(ACCEPTED),
                         [](const testing::TestParamInfo<Rect>& info) { return "case" + std::to_string(info.index); });

const Rect REJECTED[] = {
    {"x2 = 640", 0, 0, 640, 479},
    {"y2 = 480", 0, 0, 639, 480},
    {"x1 = -1", -1, 0, 10, 10},
    {"y1 = -1", 0, -1, 10, 10},
    {"x2 < x1", 10, 10, 9, 20},
    {"y2 < y1", 10, 10, 20, 9},
    {"the whole 16-bit plane", -32768, -32768, 32767, 32767},
    {"far past the corner", 32767, 32767, 32767, 32767},
};

class RejectedTest : public testing::TestWithParam<Rect> {};

TEST_P(RejectedTest, ReturnsMinusOneAndTouchesNoFile) {
    const Rect& r = GetParam();
    SCOPED_TRACE(r.name);
    expect_failed_save_loses_nothing([&](test::TestPc& t) {
        EXPECT_EQ(save_tga("SHOT.TGA", r.x1, r.y1, r.x2, r.y2), -1);
        EXPECT_EQ(t.pc().dos.counts().opens, 0u);
        EXPECT_EQ(t.pc().dos.counts().allocations, 0u);
    });
}

INSTANTIATE_TEST_SUITE_P(SaveTga, RejectedTest, testing::ValuesIn(REJECTED),
                         [](const testing::TestParamInfo<Rect>& info) { return "case" + std::to_string(info.index); });

TEST(SaveTgaTest, AnOldFileIsReplacedFromItsStart) {
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    t.write_file("SHOT.TGA", std::vector<uint8_t>(1000000, 0xEE));
    EXPECT_EQ(save_tga("SHOT.TGA", 10, 10, 11, 11), 0);
    EXPECT_EQ(test::byte_differences(expected_tga(screen, 10, 10, 11, 11), t.read_file("SHOT.TGA")), "");
    EXPECT_EQ(drive_files(t), std::set<std::string>{"SHOT.TGA"});
    expect_nothing_left_open(t);
}

TEST(SaveTgaTest, AnOldFileSpelledInSmallLettersIsReplaced) {
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    t.write_file("shot.tga", old_file_bytes());
    EXPECT_EQ(save_tga("SHOT.TGA", 0, 0, 3, 2), 0);
    std::set<std::string> files = drive_files(t);
    ASSERT_EQ(files.size(), 1u) << "old and new file side by side";
    EXPECT_EQ(test::byte_differences(expected_tga(screen, 0, 0, 3, 2), t.read_file(*files.begin())), "");
}

TEST(SaveTgaTest, ALeftOverTemporaryDoesNotStandInTheWay) {
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    t.write_file("~QTGA.$$$", std::vector<uint8_t>(70000, 0x11));
    EXPECT_EQ(save_tga("SHOT.TGA", 1, 2, 30, 40), 0);
    EXPECT_EQ(test::byte_differences(expected_tga(screen, 1, 2, 30, 40), t.read_file("SHOT.TGA")), "");
    EXPECT_EQ(drive_files(t), std::set<std::string>{"SHOT.TGA"});
}

TEST(SaveTgaTest, ATargetWithTheTemporaryNameIsSaved) {
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    EXPECT_EQ(save_tga("~qtga.$$$", 0, 0, 9, 9), 0);
    std::set<std::string> files = drive_files(t);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(test::byte_differences(expected_tga(screen, 0, 0, 9, 9), t.read_file(*files.begin())), "");
}

TEST(SaveTgaTest, TheTemporaryLiesInTheTargetsDirectory) {
    test::TestPc t;
    std::vector<uint16_t> screen = paint_screen(t);
    // A directory under the temporary's name keeps it from being made in the
    // root, but not in SUB.
    std::filesystem::create_directory(t.drive() / "~QTGA.$$$");
    std::filesystem::create_directory(t.drive() / "SUB");
    EXPECT_EQ(save_tga("SUB\\SHOT.TGA", 0, 470, 639, 479), 0);
    EXPECT_EQ(drive_files(t), std::set<std::string>{"SUB/SHOT.TGA"});
    EXPECT_EQ(test::byte_differences(expected_tga(screen, 0, 470, 639, 479), t.read_file("SUB/SHOT.TGA")), "");
    EXPECT_EQ(save_tga("SHOT.TGA", 0, 0, 9, 9), -1);
    // Nor can it be made in a directory that is not there.
    EXPECT_EQ(save_tga("NONE\\SHOT.TGA", 0, 0, 9, 9), -1);
    EXPECT_EQ(drive_files(t), std::set<std::string>{"SUB/SHOT.TGA"});
    expect_nothing_left_open(t);
}

struct FailureCase {
    const char* name;
    pc::FaultPlan faults;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

pc::FaultPlan plan(uint32_t pc::FaultPlan::*fault, uint32_t n) {
    pc::FaultPlan p;
    p.*fault = n;
    return p;
}

// The save is of the full screen: write 1 is the header, write 2 row 479,
// write 481 row 0.
const FailureCase FAILURES[] = {
    {"the open fails", plan(&pc::FaultPlan::fail_open, 1)},
    {"the row buffer can't be had", plan(&pc::FaultPlan::fail_allocation, 1)},
    {"the header write fails", plan(&pc::FaultPlan::fail_write, 1)},
    {"the first row's write fails", plan(&pc::FaultPlan::fail_write, 2)},
    {"the last row's write fails", plan(&pc::FaultPlan::fail_write, 481)},
    {"the header write falls short", plan(&pc::FaultPlan::short_write, 1)},
    {"the first row's write falls short", plan(&pc::FaultPlan::short_write, 2)},
    {"the last row's write falls short", plan(&pc::FaultPlan::short_write, 481)},
    // The first rename moves an old file aside; the second puts the image in place.
    {"the rename into place fails", plan(&pc::FaultPlan::fail_rename, 2)},
};

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, ReturnsMinusOneAndLosesNothing) {
    const FailureCase& c = GetParam();
    SCOPED_TRACE(c.name);
    expect_failed_save_loses_nothing([&](test::TestPc& t) {
        t.pc().dos.faults = c.faults;
        EXPECT_EQ(save_tga("SHOT.TGA", 0, 0, 639, 479), -1);
    });
}

INSTANTIATE_TEST_SUITE_P(SaveTga, FailureTest, testing::ValuesIn(FAILURES),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

}  // namespace
