// set_video_mode on both adapter kinds: it switches through int 10h and
// gives back whatever the BIOS then reports, all eight bits of it.
#include <gtest/gtest.h>

#include "display/display.h"
#include "tests/support/test_pc.h"

namespace {

struct ModeCase {
    const char* name;
    pc::AdapterKind kind;
    int16_t requested;
    int16_t reported;       // what set_video_mode returns
    uint8_t adapter_mode;  // the mode in force afterwards
};

const ModeCase MODE_CASES[] = {
    {"hicolor takes 72h", pc::AdapterKind::hicolor, MODE_HICOLOR, MODE_HICOLOR, MODE_HICOLOR},
    {"hicolor takes 03h", pc::AdapterKind::hicolor, 0x03, 0x03, 0x03},
    {"hicolor reports 72h with bit 7 as F2h", pc::AdapterKind::hicolor, 0xF2, 0xF2, MODE_HICOLOR},
    {"vga refuses 72h and reports the mode it kept", pc::AdapterKind::vga, MODE_HICOLOR, MODE_TEXT, MODE_TEXT},
    {"vga takes 03h", pc::AdapterKind::vga, 0x03, 0x03, 0x03},
};

TEST(VideoModeTest, ReturnsTheModeTheBiosReports) {
    for (const ModeCase& c : MODE_CASES) {
        SCOPED_TRACE(c.name);
        test::TestPc t(c.kind);
        EXPECT_EQ(set_video_mode(c.requested), c.reported);
        EXPECT_EQ(t.pc().adapter.mode(), c.adapter_mode);
    }
}

TEST(VideoModeTest, BackToTextAfterHicolor) {
    test::TestPc t;
    ASSERT_EQ(set_video_mode(MODE_HICOLOR), MODE_HICOLOR);
    EXPECT_EQ(set_video_mode(MODE_TEXT), 0x03);
    EXPECT_EQ(t.pc().adapter.mode(), 0x03);
}

}  // namespace
