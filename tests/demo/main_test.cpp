// The whole demo sequence through host::run_program: the show and the
// credits on a Hi-Color adapter, the failure path on a plain VGA, the break
// key, a two-byte key and a missing QUARVEL.EXE. Each full run makes eight
// warp passes, so the runs are few and each checks much.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/credits.h"
#include "display/display.h"
#include "platform/host/host_platform.h"
#include "tests/display/rom_font.h"
#include "tests/display/screen_checks.h"
#include "tests/golden/golden_picture.h"
#include "tests/pictures/picture_file.h"
#include "tests/support/credits_text.h"
#include "tests/support/files.h"
#include "tests/support/test_pc.h"
#include "tests/support/observer_hooks.h"

namespace {

// What the machine looked like when the program first waited for a key,
// and the mode in force as each console line went out.
struct Watch {
    bool waited = false;
    uint16_t mode_at_wait = 0;
    std::string transcript_at_wait;
    std::vector<uint16_t> screen_at_wait;
    std::vector<uint16_t> line_modes;
    test::ObserverHooks hooks;

    explicit Watch(test::TestPc& t) {
        t.pc().observe(&hooks);
        hooks.on_first_key_wait = [this, &t] {
            waited = true;
            mode_at_wait = t.pc().adapter.mode();
            transcript_at_wait = t.pc().dos.console_transcript();
            screen_at_wait = t.screen();
        };
        hooks.on_console = [this, &t](const std::string&) { line_modes.push_back(t.pc().adapter.mode()); };
    }
};

void expect_all_closed(test::TestPc& t) {
    EXPECT_EQ(t.pc().dos.open_handles(), 0u);
    EXPECT_EQ(t.pc().dos.live_blocks(), 0u);
}

// The screen the show leaves on a black screen: warping black gives black,
// so only the frame and the prompt are lit.
std::vector<uint16_t> show_on_black(const pc::Rom& rom) {
    test::LitMask lit;
    std::string prompt = "Press A Key...";
    for (size_t j = 0; j < prompt.size(); ++j) lit.glyph(rom, uint8_t(prompt[j]), 264 + 8 * int(j), 460);
    for (int x = 0; x < 640; ++x) lit.set(x, 0), lit.set(x, 479);
    for (int y = 0; y < 480; ++y) lit.set(0, y), lit.set(639, y);
    return lit.over(std::vector<uint16_t>(640 * 480, 0), WHITE);
}

// The build's QUARVEL.EXE with its own two pictures: the screen at the key
// wait is the golden show's.
TEST(MainTest, ShowThenOneKeyThenTextModeAndTheCredits) {
#ifndef QUARVEL_EXE_PATH
    GTEST_SKIP() << "a build without the DOS executable has no QUARVEL.EXE of its own";
#else
    const std::vector<uint16_t> golden = test::screen_of_picture(GOLDEN_PICTURE);
    ASSERT_FALSE(golden.empty()) << GOLDEN_PICTURE;
    test::TestPc t;  // in mode 03h, as after boot
    t.write_file("QUARVEL.EXE", test::read_bytes(QUARVEL_EXE_PATH));
    t.pc().dos.queue_keys(" x");
    Watch watch(t);

    pc::ProgramEnd end = host::run_program(t.pc());
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(t.pc().dos.console_transcript(), test::credits_text());
    EXPECT_EQ(watch.line_modes, std::vector<uint16_t>(16, 0x03)) << "a line went out before text mode";
    EXPECT_EQ(t.pc().adapter.mode(), 0x03);

    ASSERT_TRUE(watch.waited);
    EXPECT_EQ(watch.mode_at_wait, MODE_HICOLOR);
    EXPECT_EQ(watch.transcript_at_wait, "");
    const pc::DosCounts& counts = t.pc().dos.counts();
    EXPECT_EQ(counts.key_reads, 1u);
    // Both pictures: an open, a seek, the header and 480 rows each.
    EXPECT_EQ(counts.opens, 2u);
    EXPECT_EQ(counts.seeks, 2u);
    EXPECT_EQ(counts.reads, 962u);
    expect_all_closed(t);
    EXPECT_EQ(t.pc().dos.read_key(), 'x') << "more than one key was read";

    EXPECT_EQ(test::screen_differences(golden, watch.screen_at_wait), "");
#endif
}

TEST(MainTest, WithoutTheHicolorModeTheMessageAndTheCredits) {
    test::TestPc t(pc::AdapterKind::vga);
    t.write_file("QUARVEL.EXE", test::picture_file());
    Watch watch(t);  // no keys queued: a key read would end the run

    pc::ProgramEnd end = host::run_program(t.pc());
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(t.pc().dos.console_transcript(),
              "ATI video Mode 72h not supported by this Adapter\r\n" + test::credits_text());
    EXPECT_EQ(watch.line_modes.size(), 17u);
    EXPECT_FALSE(watch.waited);
    EXPECT_EQ(t.pc().dos.counts().key_reads, 0u);
    EXPECT_EQ(t.pc().dos.counts().opens, 0u) << "a picture was opened";
    EXPECT_EQ(t.pc().dos.counts().allocations, 0u);
    EXPECT_EQ(t.pc().adapter.mode(), 0x03);
    EXPECT_EQ(t.pc().adapter.traffic().port_writes, 0u) << "something was drawn";
    EXPECT_EQ(t.pc().adapter.traffic().window_words_written, 0u) << "something was drawn";
    expect_all_closed(t);
}

TEST(MainTest, CtrlCAtTheKeyWaitEndsTheProgramInHicolor) {
    test::TestPc t;
    t.write_file("QUARVEL.EXE", test::picture_file());
    t.pc().dos.queue_keys("\x03");
    Watch watch(t);

    pc::ProgramEnd end = host::run_program(t.pc());
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::break_key);
    EXPECT_EQ(t.pc().adapter.mode(), MODE_HICOLOR) << "a mode was set after the break";
    std::string transcript = t.pc().dos.console_transcript();
    for (const char* line : CREDIT_LINES) {
        if (*line) {
            EXPECT_EQ(transcript.find(line), std::string::npos) << "credit line written: " << line;
        }
    }
    EXPECT_EQ(t.pc().dos.counts().key_reads, 1u);
    EXPECT_EQ(test::screen_differences(watch.screen_at_wait, t.screen()), "") << "the show changed after the key";
}

TEST(MainTest, ATwoByteKeyEndsTheWaitWithItsFirstByte) {
    test::TestPc t;
    t.write_file("QUARVEL.EXE", test::picture_file());
    t.pc().dos.queue_keys(std::string("\0;", 2));  // F1: a zero, then scan code 3Bh
    Watch watch(t);

    pc::ProgramEnd end = host::run_program(t.pc());
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(t.pc().dos.counts().key_reads, 1u);
    EXPECT_EQ(t.pc().dos.console_transcript(), test::credits_text());
    EXPECT_EQ(t.pc().dos.read_key(), 0x3B) << "the scan code was not left pending";
}

TEST(MainTest, WithoutQuarvelExeTheShowRunsOnTheBlankScreen) {
    test::TestPc t;
    t.pc().dos.queue_keys(" ");
    Watch watch(t);

    pc::ProgramEnd end = host::run_program(t.pc());
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(t.pc().dos.console_transcript(), test::credits_text());
    EXPECT_EQ(t.pc().adapter.mode(), 0x03);
    EXPECT_EQ(t.pc().dos.counts().opens, 2u);
    EXPECT_EQ(t.pc().dos.counts().key_reads, 1u);
    ASSERT_TRUE(watch.waited);
    EXPECT_EQ(watch.mode_at_wait, MODE_HICOLOR);
    EXPECT_EQ(test::screen_differences(show_on_black(t.pc().rom), watch.screen_at_wait), "");
    expect_all_closed(t);
}

// The command tail chooses the path: the word /VESA in any letter case,
// among any others; anything else is the ATI path, here on a VESA card
// without mode 72h.
TEST(MainTest, TheWordVesaInTheCommandTailTakesTheVesaPath) {
    struct TailCase {
        const char* tail;
        bool vesa;
    };
    const TailCase cases[] = {
        {"", false},           {" /VESA", true},      {" /vesa", true},    {"/VeSa", true},
        {" x /VESA y", true},  {"\t/VESA\t", true},  {" /VESAX", false},  {" /VES", false},
        {" VESA", false},      {" -VESA", false},     {" /VESA/X", false}, {" //VESA", false},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tail \"" << c.tail << "\"");
        test::TestPc t(pc::AdapterKind::vesa);
        t.pc().dos.set_command_tail(c.tail);
        t.pc().dos.queue_keys(" ");
        Watch watch(t);
        pc::ProgramEnd end = host::run_program(t.pc());
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(watch.waited, c.vesa);
        if (c.vesa) {
            EXPECT_EQ(watch.mode_at_wait, VESA_MODE_HICOLOR);
            EXPECT_EQ(t.pc().dos.console_transcript(), test::credits_text());
            EXPECT_EQ(t.pc().adapter.mode(), 0x03);
        } else {
            EXPECT_EQ(t.pc().dos.console_transcript(),
                      "ATI video Mode 72h not supported by this Adapter\r\n" + test::credits_text());
        }
    }
}

TEST(MainTest, WithoutTheVesaModeTheVesaMessageAndTheCredits) {
    for (pc::AdapterKind kind : {pc::AdapterKind::hicolor, pc::AdapterKind::vga}) {
        test::TestPc t(kind);
        t.write_file("QUARVEL.EXE", test::picture_file());
        t.pc().dos.set_command_tail(" /VESA");
        Watch watch(t);  // no keys queued: a key read would end the run

        pc::ProgramEnd end = host::run_program(t.pc());
        EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(t.pc().dos.console_transcript(),
                  "VESA video Mode 110h not supported by this Adapter\r\n" + test::credits_text());
        EXPECT_FALSE(watch.waited);
        EXPECT_EQ(t.pc().dos.counts().opens, 0u) << "a picture was opened";
        EXPECT_EQ(t.pc().adapter.mode(), 0x03) << "the mode was touched";
        EXPECT_EQ(t.pc().adapter.traffic().port_writes, 0u) << "something was drawn";
        EXPECT_EQ(t.pc().adapter.traffic().window_words_written, 0u) << "something was drawn";
        expect_all_closed(t);
    }
}

// Only the wording of the credits is free: their number, blank lines and
// indentation are fixed.
TEST(CreditsTest, SixteenLinesWithTheirBlanksAndIndents) {
    enum Shape { blank, text, indent_2, indent_4 };
    const Shape shapes[16] = {blank,    text,     text,     blank,    text,  text,  text,  blank,
                              indent_2, indent_2, indent_4, indent_4, indent_4, blank, blank, blank};
    ASSERT_EQ(CREDIT_LINE_COUNT, 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i + 1 << ": \"" << CREDIT_LINES[i] << "\"");
        std::string line = CREDIT_LINES[i];
        size_t lead = line.find_first_not_of(' ');
        switch (shapes[i]) {
            case blank: EXPECT_EQ(line, ""); break;
            case text: EXPECT_EQ(lead, 0u); break;
            case indent_2: EXPECT_EQ(lead, 2u); break;
            case indent_4: EXPECT_EQ(lead, 4u); break;
        }
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
}

}  // namespace
