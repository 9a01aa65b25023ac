// load_picture on the virtual PC: a sound file draws every pixel as stored,
// picture numbers and header slots, and files that are missing, cut short
// or fail to read, always leaving no handle open and no memory held.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "pictures/pictures.h"
#include "tests/display/screen_checks.h"
#include "tests/pictures/picture_file.h"
#include "tests/support/test_pc.h"

namespace {

// Checks load_picture by comparing all 640 x 480 words of the screen with a copy built from the
// formula that filled the file. Where untouched rows matter, a test paints this background first,
// so a row shows whether it was drawn. The sum peaks at 639 * 3 + 479 * 7 = 5270, so it never runs
// into bit 15, and neighbouring words differ. Each test enters hi-colour mode before the load,
// then reads the DOS counters to see which calls were made and what was left open.
uint16_t background_word(int x, int y) { return uint16_t(0x8000 | (x * 3 + y * 7)); }

// Needs hi-colour mode to be on already. The returned screen is read back from the machine, so a
// test can later compare against what was really there.
std::vector<uint16_t> paint_background(test::TestPc& t) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) t.set_pixel(x, y, background_word(x, y));
    return t.screen();
}

// Rows 0 to rows - 1 of picture which over the background below them.
std::vector<uint16_t> drawn_down_to(int which, int rows) {
    std::vector<uint16_t> screen = test::picture_screen(which);
    // With rows = 480 the loop does nothing and the whole picture is expected; with rows = 0 only
    // background is left.
    for (int y = rows; y < 480; ++y)
        for (int x = 0; x < 640; ++x) screen[size_t(640 * y + x)] = background_word(x, y);
    return screen;
}

// Uses EXPECT rather than ASSERT, so a leaked handle does not hide a leaked buffer in the same
// run.
void expect_nothing_left_open(test::TestPc& t) {
    EXPECT_EQ(t.pc().dos.open_handles(), 0u) << "the file was left open";
    EXPECT_EQ(t.pc().dos.live_blocks(), 0u) << "the row buffer was not released";
}

TEST(LoadPictureTest, EveryPixelIsTheWordInTheFile) {
    struct Case {
        int16_t which;
        int picture;
    };
    // Zero picks the first picture and every other number the second. The odd values catch a
    // narrowed test: 2 has its lowest bit clear, and -32768 is 0x8000, whose low byte is zero.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}, {32767, 1}, {-32768, 1}};
    test::TestPc t;
    t.enter_hicolor();
    t.write_file("QUARVEL.EXE", test::picture_file());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "which = " << c.which);
        // Five cases in a row expect picture 1. Without repainting, a load that drew nothing would
        // pass on the picture the case before it left.
        paint_background(t);
        // Must be a copy: the machine is shared by all the cases and its counters run on, so only
        // the differences belong to this load.
        pc::DosCounts before = t.pc().dos.counts();
        load_picture(PICTURE_FILE_NAME, c.which);
        EXPECT_EQ(test::screen_differences(test::picture_screen(c.picture), t.screen()), "");
        const pc::DosCounts& after = t.pc().dos.counts();
        // One open, one seek, the header and one read a row, one close.
        EXPECT_EQ(after.opens - before.opens, 1u);
        EXPECT_EQ(after.seeks - before.seeks, 1u);
        EXPECT_EQ(after.reads - before.reads, 481u);
        EXPECT_EQ(after.closes - before.closes, 1u);
        EXPECT_EQ(after.allocations - before.allocations, 1u);
        expect_nothing_left_open(t);
    }
}

TEST(LoadPictureTest, BitFifteenReachesTheScreen) {
    test::TestPc t;
    t.enter_hicolor();
    t.write_file("QUARVEL.EXE", test::picture_file());
    load_picture(PICTURE_FILE_NAME, 0);
    size_t in_file = 0, on_screen = 0;
    for (uint16_t w : test::picture_screen(0)) in_file += (w & 0x8000) != 0;
    for (uint16_t w : t.screen()) on_screen += (w & 0x8000) != 0;
    // Keeps the comparison below from passing on two small or zero counts. Of the 307,200 words
    // about half have the bit set, well above this bound.
    ASSERT_GT(in_file, 100000u);
    EXPECT_EQ(on_screen, in_file);
}

// The second case swaps the default headers of picture_file, so a loader that looked for a valid
// header in either slot would fail in one of the two cases.
TEST(LoadPictureTest, HeaderSlotsAreNotExamined) {
    test::SlotHeader junk;
    junk.fill(0xFF);
    struct Case {
        const char* name;
        test::SlotHeader first, second;
    };
    const Case cases[] = {
        {"junk in both slots", junk, junk},
        {"the TGA header in the second slot, zeros in the first", test::ZERO_SLOT_HEADER, test::TGA_SLOT_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPc t;
        t.enter_hicolor();
        t.write_file("QUARVEL.EXE", test::picture_file(c.first, c.second));
        for (int which = 0; which < 2; ++which) {
            paint_background(t);
            load_picture(PICTURE_FILE_NAME, int16_t(which));
            EXPECT_EQ(test::screen_differences(test::picture_screen(which), t.screen()), "") << "picture " << which;
        }
        expect_nothing_left_open(t);
    }
}

TEST(LoadPictureTest, NamesMatchWithoutRegardToCase) {
    test::TestPc t;
    t.enter_hicolor();
    // The other tests store the file in capitals and open it by the same constant, so one of the
    // two spellings must differ from it.
    t.write_file("quarvel.exe", test::picture_file());
    load_picture(PICTURE_FILE_NAME, 1);
    EXPECT_EQ(test::screen_differences(test::picture_screen(1), t.screen()), "");
}

TEST(LoadPictureTest, MissingFileLeavesTheScreenAlone) {
    test::TestPc t;
    t.enter_hicolor();
    t.write_file("OTHER.EXE", test::picture_file());
    std::vector<uint16_t> background = paint_background(t);
    // Read after painting, so that the test's own drawing is not counted against load_picture.
    uint64_t port_writes = t.pc().adapter.traffic().port_writes;
    load_picture(PICTURE_FILE_NAME, 0);
    load_picture(PICTURE_FILE_NAME, 1);
    EXPECT_EQ(test::screen_differences(background, t.screen()), "");
    EXPECT_EQ(t.pc().adapter.traffic().port_writes, port_writes);
    // Failed opens count too, one for each call. The zero allocations below mean the row buffer
    // may be asked for only once the file is open.
    EXPECT_EQ(t.pc().dos.counts().opens, 2u);
    EXPECT_EQ(t.pc().dos.counts().reads, 0u);
    EXPECT_EQ(t.pc().dos.counts().allocations, 0u);
    expect_nothing_left_open(t);
}

// Ways for the picture to end early, and how many rows reach the screen.
struct ShortCase {
    const char* name;
    int16_t which;
    uint32_t file_size;  // the whole picture file when PICTURE_FILE_SIZE
    pc::FaultPlan faults;
    int rows_drawn;
};

pc::FaultPlan short_read_at(uint32_t n) {
    pc::FaultPlan plan;
    plan.short_read = n;
    return plan;
}

pc::FaultPlan failed_read_at(uint32_t n) {
    pc::FaultPlan plan;
    plan.fail_read = n;
    return plan;
}

pc::FaultPlan failed_seek() {
    pc::FaultPlan plan;
    // Seek 1 is the only one a load makes, so the fault always hits the move to the picture's
    // slot.
    plan.fail_seek = 1;
    return plan;
}

// Read 1 is the header slot, read 2 + k is row k.
const ShortCase SHORT_CASES[] = {
    {"cut in the middle of row 0", 0, test::PICTURE_1_PIXELS + 640, {}, 0},
    {"cut in the middle of row 1", 0, test::PICTURE_1_PIXELS + 1280 + 640, {}, 1},
    {"cut in the middle of row 51", 0, test::PICTURE_1_PIXELS + 1280 * 51 + 640, {}, 51},
    {"cut in the middle of row 255", 0, test::PICTURE_1_PIXELS + 1280 * 255 + 640, {}, 255},
    {"cut in the middle of row 479", 0, test::PICTURE_1_PIXELS + 1280 * 479 + 640, {}, 479},
    {"cut one byte into row 100", 0, test::PICTURE_1_PIXELS + 1280 * 100 + 1, {}, 100},
    {"cut after 100 whole rows", 0, test::PICTURE_1_PIXELS + 1280 * 100, {}, 100},
    {"cut inside the header slot", 0, PICTURE_1_OFFSET + 10, {}, 0},
    {"only the executable proper", 0, EXECUTABLE_PROPER_SIZE, {}, 0},
    {"a file of 1,000 bytes", 0, 1000, {}, 0},
    {"second picture cut in the middle of row 300", 1, test::PICTURE_2_PIXELS + 1280 * 300 + 640, {}, 300},
    {"second picture, file ends with the first", 1, PICTURE_2_OFFSET, {}, 0},
    {"second picture, last byte missing", 1, test::PICTURE_FILE_SIZE - 1, {}, 479},
    {"first picture of a file that ends with the first", 0, PICTURE_2_OFFSET, {}, 480},
    {"the header read falls short", 0, test::PICTURE_FILE_SIZE, short_read_at(1), 0},
    {"the read of row 0 falls short", 0, test::PICTURE_FILE_SIZE, short_read_at(2), 0},
    {"the read of row 200 falls short", 1, test::PICTURE_FILE_SIZE, short_read_at(202), 200},
    {"the read of row 479 fails", 0, test::PICTURE_FILE_SIZE, failed_read_at(481), 479},
    {"the seek fails", 1, test::PICTURE_FILE_SIZE, failed_seek(), 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShortCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortPictureTest : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortPictureTest, RowsNoReadFilledKeepTheScreen) {
    const ShortCase& c = GetParam();
    SCOPED_TRACE(c.name);
    test::TestPc t;
    t.enter_hicolor();
    std::vector<uint8_t> file = test::picture_file();
    // Cuts the file at the size given, or leaves it whole when the case works through a fault
    // instead.
    file.resize(c.file_size);
    t.write_file("QUARVEL.EXE", file);
    paint_background(t);
    t.pc().dos.faults = c.faults;

    load_picture(PICTURE_FILE_NAME, c.which);
    // A row that was only partly read must not show at all. Cut at PICTURE_1_PIXELS + 1280 + 640,
    // the file holds row 0 and half of row 1, so one row is drawn and row 1 keeps its background
    // even on the left.
    EXPECT_EQ(test::screen_differences(drawn_down_to(c.which, c.rows_drawn), t.screen()), "");
    expect_nothing_left_open(t);
}

INSTANTIATE_TEST_SUITE_P(LoadPicture, ShortPictureTest, testing::ValuesIn(SHORT_CASES),
                         [](const testing::TestParamInfo<ShortCase>& info) {
                             // Test names may hold only letters, digits and underscores, which the
                             // case names do not keep to, so the index is used. Reordering the
                             // table therefore renames the tests.
                             return "case" + std::to_string(info.index);
                         });

TEST(LoadPictureTest, NoRowBufferNothingDrawn) {
    test::TestPc t;
    t.enter_hicolor();
    t.write_file("QUARVEL.EXE", test::picture_file());
    std::vector<uint16_t> background = paint_background(t);
    t.pc().dos.faults.fail_allocation = 1;
    uint64_t port_writes = t.pc().adapter.traffic().port_writes;
    load_picture(PICTURE_FILE_NAME, 0);
    EXPECT_EQ(test::screen_differences(background, t.screen()), "");
    EXPECT_EQ(t.pc().adapter.traffic().port_writes, port_writes);
    // The file is already open when the allocation fails, so this path has to close it as well.
    EXPECT_EQ(t.pc().dos.counts().closes, 1u);
    expect_nothing_left_open(t);
}

}  // namespace
