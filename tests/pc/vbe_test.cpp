// The VESA BIOS Extensions of the virtual PC's VESA cards: the controller
// and mode blocks as a program reads them, the mode set and read back, the
// window moved by 4F05h and by the window function, the line length of
// 4F06h; and cards without VBE, which leave function 4Fh alone.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "pc/video_bios.h"
#include "platform/shared_numbers.h"

namespace {

using pc::AdapterKind;

// Drives a video BIOS and its adapter through register calls, as a program would, then checks
// three places: the returned registers, the 512-byte block the BIOS may fill, and the adapter's
// own state. Most tests run over the CARDS table, whose rows hold what differs between the VESA
// models. The BIOS acts on the adapter beside it, so adapter is declared first and exists when
// bios is constructed. AX = 004Fh or 014Fh after a call means success or failure; an untouched AX
// means the card has no VBE.
struct Card {
    explicit Card(AdapterKind kind) : adapter(pc::adapter_model(kind)), bios(adapter) {}
    pc::Registers vbe(uint8_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::Registers regs{uint16_t(VBE << 8 | function), bx, cx, dx, 0x1234, 0x0100};
        // Refilled on each call, so bytes still EEh were not written by this one. Results in the
        // block must be read before the next vbe().
        block.fill(0xEE);
        bios.interrupt_10h(regs, block);
        return regs;
    }
    // Words in the block are little-endian, low byte first.
    uint16_t word(size_t at) const { return uint16_t(block[at] | block[at + 1] << 8); }
    // The far pointer at block[at], as an offset into the block (ES 1234h,
    // DI 0100h), and the text there.
    std::string text_at(size_t at) const {
        // The segment must be the ES that was passed in; the offset then becomes an index by
        // taking off DI, so 1234:0120 is block[0x20]. The text is read up to its zero byte.
        EXPECT_EQ(word(at + 2), 0x1234);
        size_t offset = size_t(word(at)) - 0x0100;
        return reinterpret_cast<const char*>(&block[offset]);
    }
    pc::Adapter adapter;
    pc::VideoBios bios;
    std::array<uint8_t, 512> block{};
};

// The expected values that vary by model. The stride is in bytes: 1280 is 640 pixels of two bytes,
// 2048 is 1024 of them.
struct CardFacts {
    AdapterKind kind;
    uint16_t version;
    uint16_t granularity_kib;
    uint16_t stride;
    bool window_function;
};
const CardFacts CARDS[] = {
    {AdapterKind::vesa, 0x0102, 64, 1280, true},
    {AdapterKind::vesa_4k, 0x0200, 4, 1280, true},
    {AdapterKind::vesa_wide, 0x0200, 64, 2048, false},
};

TEST(VbeTest, ControllerBlockNamesTheVersionMemoryAndModeList) {
    for (const CardFacts& c : CARDS) {
        SCOPED_TRACE(pc::adapter_model(c.kind).name);
        Card card(c.kind);
        // Calls the BIOS directly because vbe() would overwrite the "VBE2" signature, which has to
        // be in the block before the call.
        card.block.fill(0xEE);
        std::memcpy(card.block.data(), "VBE2", 4);
        pc::Registers regs{uint16_t(VBE << 8 | VBE_CONTROLLER_INFO), 0, 0, 0, 0x1234, 0x0100};
        card.bios.interrupt_10h(regs, card.block);
        EXPECT_EQ(regs.ax, VBE_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(card.block.data()), 4), "VESA");
        EXPECT_EQ(card.word(0x04), c.version);
        EXPECT_EQ(card.word(0x12), 16) << "1 MiB in 64 KiB blocks";
        // The mode list: 110h alone, ended by FFFFh.
        EXPECT_EQ(card.word(0x10), 0x1234);
        // The list lies inside the caller's block too, so its far pointer is turned into an index
        // the same way as in text_at().
        size_t list = size_t(card.word(0x0E)) - 0x0100;
        EXPECT_EQ(card.word(list), VESA_MODE_HICOLOR);
        EXPECT_EQ(card.word(list + 2), 0xFFFF);
        EXPECT_FALSE(card.text_at(0x06).empty());
        // Only a VBE 2.0 card asked with "VBE2" fills the 512-byte block.
        if (c.version >= 0x0200) EXPECT_EQ(card.text_at(0x1A), pc::adapter_model(c.kind).name);
        else EXPECT_EQ(card.block[0x100], 0xEE) << "a VBE 1.2 block is 256 bytes";
    }
}

TEST(VbeTest, ModeBlockOfMode110h) {
    for (const CardFacts& c : CARDS) {
        SCOPED_TRACE(pc::adapter_model(c.kind).name);
        Card card(c.kind);
        pc::Registers regs = card.vbe(VBE_MODE_INFO, 0, VESA_MODE_HICOLOR);
        EXPECT_EQ(regs.ax, VBE_SUCCESS);
        EXPECT_EQ(card.word(0x00) & 0x13, 0x13) << "supported, with facts, graphics";
        EXPECT_EQ(card.block[0x02], 0x07) << "window A there, readable, writable";
        EXPECT_EQ(card.block[0x03], 0x00) << "no window B";
        EXPECT_EQ(card.word(0x04), c.granularity_kib);
        EXPECT_EQ(card.word(0x06), 64);
        EXPECT_EQ(card.word(0x08), 0xA000);
        EXPECT_EQ(card.word(0x0C), c.window_function ? pc::WINDOW_FUNCTION_OFFSET : 0);
        EXPECT_EQ(card.word(0x0E), c.window_function ? pc::WINDOW_FUNCTION_SEGMENT : 0);
        EXPECT_EQ(card.word(0x10), c.stride);
        EXPECT_EQ(card.word(0x12), 640);
        EXPECT_EQ(card.word(0x14), 480);
        EXPECT_EQ(card.block[0x19], 15);
        // Size and position pairs for red, green, blue and the reserved bits: red is 5 bits from
        // bit 10, green 5 from bit 5, blue 5 from bit 0.
        const uint8_t masks[] = {5, 10, 5, 5, 5, 0};
        EXPECT_EQ(std::memcmp(&card.block[0x1F], masks, sizeof masks), 0) << "5:5:5";
        EXPECT_EQ(card.block[0xFF], 0) << "the whole 256 bytes are written";

        // Comes last because this call refills the block with EEh and so discards the mode facts
        // checked above.
        EXPECT_EQ(card.vbe(VBE_MODE_INFO, 0, 0x111).ax, 0x014F) << "a mode the card lacks";
        EXPECT_EQ(card.block[0], 0xEE) << "and its block is left alone";
    }
}

TEST(VbeTest, SetModeReadBackAndBackToText) {
    Card card(AdapterKind::vesa);
    // A marker byte that must outlive the refused sets and the set with bit 15, and then vanish at
    // the plain one.
    card.adapter.video_memory_for_tests()[5] = 0x55;
    // 4110h is mode 110h with bit 14, the request for a linear frame buffer.
    EXPECT_EQ(card.vbe(VBE_SET_MODE, 0x4110).ax, 0x014F) << "no linear frame buffer";
    EXPECT_EQ(card.vbe(VBE_SET_MODE, 0x0112).ax, 0x014F) << "a mode the card lacks";
    EXPECT_EQ(card.adapter.mode(), MODE_TEXT);
    EXPECT_EQ(card.vbe(VBE_SET_MODE, 0x8110).ax, VBE_SUCCESS);
    EXPECT_EQ(card.adapter.video_memory()[5], 0x55) << "bit 15 keeps video memory";
    EXPECT_EQ(card.vbe(VBE_SET_MODE, VESA_MODE_HICOLOR).ax, VBE_SUCCESS);
    EXPECT_EQ(card.adapter.video_memory()[5], 0);
    pc::Registers regs = card.vbe(VBE_GET_MODE);
    EXPECT_EQ(regs.ax, VBE_SUCCESS);
    EXPECT_EQ(regs.bx, VESA_MODE_HICOLOR);
    pc::ScreenView view = card.adapter.view();
    EXPECT_EQ(view.mode, VESA_MODE_HICOLOR);
    EXPECT_EQ(view.width, 640);
    EXPECT_EQ(view.stride, 1280u);
    // The VGA's own modes through 4F02h too.
    EXPECT_EQ(card.vbe(VBE_SET_MODE, MODE_TEXT).ax, VBE_SUCCESS);
    EXPECT_EQ(card.vbe(VBE_GET_MODE).bx, MODE_TEXT);
    EXPECT_EQ(card.vbe(VBE_SET_MODE, MODE_HICOLOR).ax, 0x014F) << "the ATI mode is not this card's";
}

// 4F05h and the window function move window A in granularity steps; the
// window then shows video memory from there.
TEST(VbeTest, TheWindowMovesByInt10hAndByTheWindowFunction) {
    for (const CardFacts& c : CARDS) {
        SCOPED_TRACE(pc::adapter_model(c.kind).name);
        Card card(c.kind);
        card.vbe(VBE_SET_MODE, VESA_MODE_HICOLOR);
        EXPECT_EQ(card.vbe(VBE_WINDOW, 0x0000, 0, 3).ax, VBE_SUCCESS);
        // DX goes in as 0, so the 3 that comes back must be the card's.
        EXPECT_EQ(card.vbe(VBE_WINDOW, 0x0100).dx, 3) << "BH = 1 reads the position back";
        card.adapter.window_store(0x10, 0xBEEF);
        // Position 3 is byte 30010h with 64 KiB steps but 3010h with 4 KiB steps. The stored word
        // BEEFh puts its low byte, EFh, there first.
        uint32_t at = 3u * c.granularity_kib * 1024 + 0x10;
        EXPECT_EQ(card.adapter.video_memory()[at], 0xEF);
        EXPECT_EQ(card.vbe(VBE_WINDOW, 0x0001, 0, 1).ax, 0x014F) << "there is no window B";
        EXPECT_EQ(card.adapter.window_position(), 3);

        // AX holds no function number, since the far call is chosen by its address; BX = 0 sets
        // window A and DX = 5 is the new position.
        pc::Registers call{0x7777, 0x0000, 0, 5};
        bool answered = card.bios.far_call(pc::WINDOW_FUNCTION_SEGMENT, pc::WINDOW_FUNCTION_OFFSET, call);
        EXPECT_EQ(answered, c.window_function);
        EXPECT_EQ(card.adapter.window_position(), c.window_function ? 5 : 3);
        pc::Registers elsewhere{};
        EXPECT_FALSE(card.bios.far_call(0xC000, 0x0000, elsewhere)) << "no code there";
        // Only moves that took effect count: the first 4F05h and, where it exists, the window
        // function. Reading the position and the refused window B add nothing.
        EXPECT_EQ(card.adapter.traffic().bank_selects, c.window_function ? 2u : 1u);
    }
}

TEST(VbeTest, LineLengthOfTheWideCard) {
    Card card(AdapterKind::vesa_wide);
    // Asked before any mode set, while the card is still in text mode.
    EXPECT_EQ(card.vbe(VBE_LINE_LENGTH, 1).ax, 0x014F) << "only in mode 110h";
    card.vbe(VBE_SET_MODE, VESA_MODE_HICOLOR);
    pc::Registers regs = card.vbe(VBE_LINE_LENGTH, 1);
    EXPECT_EQ(regs.ax, VBE_SUCCESS);
    EXPECT_EQ(regs.bx, 2048);
    EXPECT_EQ(regs.cx, 1024);
    EXPECT_EQ(card.vbe(VBE_LINE_LENGTH, 0, 639).ax, 0x014F) << "shorter than the mode's width";
    // 1100 pixels are 2200 bytes, and 480 such lines take 1,056,000 bytes of the 1,048,576 there
    // are.
    EXPECT_EQ(card.vbe(VBE_LINE_LENGTH, 0, 1100).ax, 0x014F) << "480 of them would not fit in 1 MiB";
    regs = card.vbe(VBE_LINE_LENGTH, 0, 640);
    EXPECT_EQ(regs.ax, VBE_SUCCESS);
    EXPECT_EQ(regs.bx, 1280);
    EXPECT_EQ(regs.cx, 640);
    // DX is the number of whole lines that fit: 1,048,576 / 1280 = 819.2, rounded down.
    EXPECT_EQ(regs.dx, 819);
    EXPECT_EQ(card.adapter.view().stride, 1280u);
    EXPECT_EQ(card.vbe(VBE_MODE_INFO, 0, VESA_MODE_HICOLOR).ax, VBE_SUCCESS);
    EXPECT_EQ(card.word(0x10), 1280) << "the mode block says the line it has now";
    EXPECT_EQ(card.vbe(VBE_LINE_LENGTH, 2, 1600).bx, 1600) << "in bytes, VBE 2.0";
    // 1,048,576 / 480 = 2184.5, rounded down to 2184 bytes.
    EXPECT_EQ(card.vbe(VBE_LINE_LENGTH, 3).bx, 2184) << "the longest: 480 lines in 1 MiB";
    card.vbe(VBE_SET_MODE, VESA_MODE_HICOLOR);
    EXPECT_EQ(card.adapter.view().stride, 2048u) << "a mode set gives the card's own length again";
}

TEST(VbeTest, CardsWithoutVbeLeaveFunction4FhAlone) {
    for (AdapterKind kind : {AdapterKind::hicolor, AdapterKind::vga}) {
        Card card(kind);
        for (uint8_t function : {VBE_CONTROLLER_INFO, VBE_MODE_INFO, VBE_SET_MODE, VBE_GET_MODE, VBE_WINDOW}) {
            // BX and CX both carry 110h, so a set mode or mode information call that was answered
            // by mistake would have a plausible mode to act on and would show in the checks below.
            pc::Registers regs = card.vbe(function, VESA_MODE_HICOLOR, VESA_MODE_HICOLOR, 2);
            EXPECT_EQ(regs.ax, uint16_t(VBE << 8 | function));
            EXPECT_EQ(regs.bx, VESA_MODE_HICOLOR);
            EXPECT_EQ(card.block[0], 0xEE);
        }
        EXPECT_EQ(card.adapter.mode(), MODE_TEXT);
        pc::Registers call{};
        EXPECT_FALSE(card.bios.far_call(pc::WINDOW_FUNCTION_SEGMENT, pc::WINDOW_FUNCTION_OFFSET, call));
    }
}

}  // namespace
