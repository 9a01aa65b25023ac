// The text screen of mode 03h: the BIOS teletype (CR, LF, BS, BEL, the wrap
// at column 80, the scroll at row 25), console lines reaching it through
// DOS, the font loaded at a text mode set, and the view front ends get.
#include <gtest/gtest.h>

#include <string>

#include "pc/video_rom.h"
#include "tests/support/test_pc.h"
#include "tests/support/observer_hooks.h"

namespace {

constexpr const char* VGA_BIOS = "/usr/share/seabios/vgabios-stdvga.bin";

struct TextPc {
    pc::VirtualPc& pc() { return machine.pc(); }
    // The characters of one row, trailing blanks dropped.
    std::string row(int r) {
        std::string text;
        for (int c = 0; c < 80; ++c) {
            char ch = char(pc().adapter.text_load(uint16_t(r * 80 + c)) & 0xFF);
            text += ch == '\0' ? ' ' : ch;  // a cell never written holds 0
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    uint8_t attribute(int r, int c) { return uint8_t(pc().adapter.text_load(uint16_t(r * 80 + c)) >> 8); }
    void type(const std::string& text) {
        for (char c : text) pc().bios.teletype(uint8_t(c));
    }
    std::pair<int, int> cursor() { return {pc().adapter.cursor_row(), pc().adapter.cursor_column()}; }
    test::TestPc machine;
};

TEST(TextScreenTest, TeletypeWritesAtTheCursorAndObeysControlCharacters) {
    struct Case {
        const char* typed;
        const char* row0;
        const char* row1;
        int cursor_row, cursor_column;
    };
    const Case cases[] = {
        {"AB", "AB", "", 0, 2},
        {"AB\r\nC", "AB", "C", 1, 1},
        {"ABC\rX", "XBC", "", 0, 1},        // CR returns to column 0 only
        {"AB\nC", "AB", "  C", 1, 3},       // LF moves down only
        {"AB\bX", "AX", "", 0, 2},          // BS moves back; the next character overwrites
        {"\bA", "A", "", 0, 1},             // BS stops at column 0
        {"A\aB", "AB", "", 0, 2},           // BEL writes nothing
    };
    for (const Case& c : cases) {
        TextPc t;
        t.type(c.typed);
        EXPECT_EQ(t.row(0), c.row0) << c.typed;
        EXPECT_EQ(t.row(1), c.row1) << c.typed;
        EXPECT_EQ(t.cursor(), std::make_pair(c.cursor_row, c.cursor_column)) << c.typed;
        EXPECT_EQ(t.attribute(0, 0), 0x07) << "console output is light grey on black";
    }
}

TEST(TextScreenTest, TheEightiethColumnWrapsToTheNextRow) {
    TextPc t;
    t.type(std::string(79, 'a') + "bc");
    EXPECT_EQ(t.row(0), std::string(79, 'a') + "b");
    EXPECT_EQ(t.row(1), "c");
    EXPECT_EQ(t.cursor(), std::make_pair(1, 1));
}

TEST(TextScreenTest, ALineFeedOnTheLastRowScrollsEverythingUp) {
    TextPc t;
    for (int i = 0; i < 25; ++i) t.type("line " + std::to_string(i) + (i < 24 ? "\r\n" : ""));
    EXPECT_EQ(t.row(0), "line 0");
    EXPECT_EQ(t.row(24), "line 24");
    t.type("\r\nnew");
    EXPECT_EQ(t.row(0), "line 1");
    EXPECT_EQ(t.row(23), "line 24");
    EXPECT_EQ(t.row(24), "new");
    // The row scrolled in is blank in the console's colours.
    EXPECT_EQ(t.pc().adapter.text_load(24 * 80 + 79), 0x0720);
    EXPECT_EQ(t.cursor(), std::make_pair(24, 3));
    // Writing past the last column of the last row scrolls too.
    t.type(std::string(77, 'x'));
    EXPECT_EQ(t.row(23), "new" + std::string(77, 'x'));
    EXPECT_EQ(t.cursor(), std::make_pair(24, 0));
}

TEST(TextScreenTest, ConsoleLinesReachTheScreenAsWellAsTheConsole) {
    TextPc t;
    std::string console;
    test::ObserverHooks hooks;
    hooks.on_console = [&](const std::string& line) { console += line; };
    t.pc().observe(&hooks);
    t.pc().dos.console_line("first");
    t.pc().dos.console_line("");
    t.pc().dos.console_line("third");
    EXPECT_EQ(console, "first\r\n\r\nthird\r\n");
    EXPECT_EQ(t.row(0), "first");
    EXPECT_EQ(t.row(1), "");
    EXPECT_EQ(t.row(2), "third");
    EXPECT_EQ(t.cursor(), std::make_pair(3, 0));
}

TEST(TextScreenTest, GraphicsModesLoseTeletypeOutput) {
    TextPc t;
    t.machine.enter_hicolor();
    auto memory = t.pc().adapter.video_memory();
    std::vector<uint8_t> before(memory.begin(), memory.end());
    t.type("hello\r\n");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), t.pc().adapter.video_memory().begin()));
}

TEST(TextScreenTest, ATextModeSetHomesTheCursorAndLoadsTheCardsFont) {
    TextPc t;
    std::string error;
    auto rom = pc::VideoRom::load(VGA_BIOS, error);
    ASSERT_TRUE(rom) << error;
    t.type("abc\r\ndef");
    // Installed while in text mode, the font is there at once.
    t.pc().bios.install_font(rom->font_8x16());
    pc::ScreenView view = t.pc().adapter.view();
    EXPECT_TRUE(std::equal(view.font.begin(), view.font.end(), rom->font_8x16().begin()));
    EXPECT_EQ(view.font.size(), pc::FONT_BYTES);
    EXPECT_EQ(view.cursor_row, 1);
    EXPECT_EQ(view.cursor_column, 3);

    t.machine.enter_hicolor();
    EXPECT_EQ(t.pc().adapter.view().font.size(), 0u) << "graphics modes have no text font in the view";
    pc::Registers regs;
    regs.ax = 0x0003;
    t.pc().bios.interrupt_10h(regs);
    view = t.pc().adapter.view();
    EXPECT_EQ(view.font.size(), pc::FONT_BYTES);
    EXPECT_EQ(view.cursor_row, 0);
    EXPECT_EQ(view.cursor_column, 0);
    EXPECT_EQ(t.row(0), "");
}

TEST(TextScreenTest, TheViewDescribesTheCellsAndCountsChanges) {
    TextPc t;
    pc::ScreenView before = t.pc().adapter.view();
    EXPECT_EQ(before.mode, 0x03);
    EXPECT_EQ(before.text_columns, 80);
    EXPECT_EQ(before.text_rows, 25);
    EXPECT_EQ(before.stride, 160u);
    EXPECT_EQ(before.width, 0);
    t.type("Q");
    pc::ScreenView after = t.pc().adapter.view();
    EXPECT_GT(after.changes, before.changes);
    EXPECT_EQ(after.video_memory[0], 'Q');
    EXPECT_EQ(after.video_memory[1], 0x07);
    // Reads change nothing that is shown.
    (void)t.pc().adapter.text_load(0);
    (void)t.pc().adapter.window_load(0);
    EXPECT_EQ(t.pc().adapter.view().changes, after.changes);
}

}  // namespace
