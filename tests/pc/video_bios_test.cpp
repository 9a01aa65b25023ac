// The video BIOS: int 10h set mode (00h) and get mode (0Fh) on both adapter
// kinds, bit 7 of AL keeping video memory, modes a kind lacks refused.
#include "pc/video_bios.h"
#include "platform/shared_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using pc::AdapterKind;

// Issues int 10h calls against a fresh adapter and compares the mode the adapter holds with the
// mode function 0Fh reports, which may also carry the keep bit. Tests mark video memory first,
// then set a mode, then look whether the marks survived: a plain set clears the memory, while a
// set with bit 7 or a refused one leaves it. The adapter is declared before the BIOS because the
// BIOS is constructed on it.
struct Bios {
    explicit Bios(AdapterKind kind) : adapter(pc::adapter_model(kind)), bios(adapter) {}
    void set_mode(uint8_t al) {
        pc::Registers regs;
        // Widening AL leaves AH at 0, which selects set mode.
        regs.ax = al;
        bios.interrupt_10h(regs);
    }
    pc::Registers get_mode() {
        pc::Registers regs;
        regs.ax = 0x0F00;
        // All ones, so that both the zeroed BH and the untouched BL can be seen in the result.
        regs.bx = 0xFFFF;
        bios.interrupt_10h(regs);
        return regs;
    }
    // Marks video memory so a clear shows.
    void mark_memory() {
        // Marks the first and last byte. memory_marked() looks only at the first, while
        // memory_clear() scans everything, so a clear that stops short is caught by the second
        // mark.
        auto memory = adapter.video_memory_for_tests();
        memory[0] = 0x11;
        memory[pc::VIDEO_MEMORY_SIZE - 1] = 0x22;
    }
    bool memory_marked() const { return adapter.video_memory()[0] == 0x11; }
    bool memory_clear() const {
        auto memory = adapter.video_memory();
        return std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0; });
    }

    pc::Adapter adapter;
    pc::VideoBios bios;
};

TEST(VideoBiosTest, StartsInTextModeAndReportsIt) {
    for (AdapterKind kind : {AdapterKind::hicolor, AdapterKind::vga}) {
        Bios b(kind);
        pc::Registers regs = b.get_mode();
        EXPECT_EQ(regs.ax, 0x5003);  // AH = 80 columns, AL = mode 03h
        EXPECT_EQ(regs.bx, 0x00FF);  // BH = page 0, BL untouched
    }
}

// Each case: the adapter kind, the AL given to function 00h, then what the
// adapter holds and what function 0Fh reports afterwards.
TEST(VideoBiosTest, SetModeThenGetModeReportsWhatTookEffect) {
    // mode is the bare number the adapter holds; reported is AL from function 0Fh with the keep
    // bit still in it. AL = F2h gives mode 72h but reports F2h. A refused set counts as memory
    // kept.
    struct Case {
        AdapterKind kind;
        uint8_t al;
        uint8_t mode;
        uint8_t reported;
        bool memory_kept;
    };
    const Case cases[] = {
        {AdapterKind::hicolor, MODE_HICOLOR, MODE_HICOLOR, MODE_HICOLOR, false},
        {AdapterKind::hicolor, 0xF2, MODE_HICOLOR, 0xF2, true},
        {AdapterKind::hicolor, 0x03, 0x03, 0x03, false},
        {AdapterKind::hicolor, 0x83, 0x03, 0x83, true},
        {AdapterKind::hicolor, 0x13, 0x03, 0x03, true},  // not offered: nothing changes
        {AdapterKind::vga, 0x03, 0x03, 0x03, false},
        {AdapterKind::vga, 0x83, 0x03, 0x83, true},
        {AdapterKind::vga, MODE_HICOLOR, MODE_TEXT, MODE_TEXT, true},
        {AdapterKind::vga, 0xF2, 0x03, 0x03, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == AdapterKind::vga ? "vga" : "hicolor") << " AL "
                                        << std::hex << int(c.al));
        Bios b(c.kind);
        b.mark_memory();
        b.set_mode(c.al);
        EXPECT_EQ(b.adapter.mode(), c.mode);
        EXPECT_EQ(b.memory_marked(), c.memory_kept);
        if (!c.memory_kept) {
            EXPECT_TRUE(b.memory_clear());
        }
        pc::Registers regs = b.get_mode();
        EXPECT_EQ(regs.ax & 0xFF, c.reported);
        EXPECT_EQ(regs.ax >> 8, 80);
        EXPECT_EQ(regs.bx >> 8, 0);
    }
}

TEST(VideoBiosTest, RefusedModeKeepsTheEarlierModeAndItsReport) {
    Bios b(AdapterKind::hicolor);
    b.set_mode(0xF2);
    b.mark_memory();
    b.set_mode(0x12);  // a VGA mode this adapter kind does not offer
    EXPECT_EQ(b.adapter.mode(), MODE_HICOLOR);
    EXPECT_TRUE(b.memory_marked());
    // F2h is still reported: the refused 12h, which has no bit 7, changed neither the mode nor the
    // remembered keep bit.
    EXPECT_EQ(b.get_mode().ax, 0x50F2);
    b.set_mode(0x03);  // a plain set clears the keep bit again
    EXPECT_EQ(b.get_mode().ax, 0x5003);
    EXPECT_TRUE(b.memory_clear());
}

TEST(VideoBiosTest, GetModeChangesOnlyAxAndBh) {
    Bios b(AdapterKind::hicolor);
    b.set_mode(MODE_HICOLOR);
    // Distinct values in the four registers, so a stray write shows; BX = 12ABh must become 00ABh,
    // with only its high byte replaced.
    pc::Registers regs{0x0F00, 0x12AB, 0x3456, 0x789A};
    b.bios.interrupt_10h(regs);
    EXPECT_EQ(regs.ax, 0x5072);
    EXPECT_EQ(regs.bx, 0x00AB);
    EXPECT_EQ(regs.cx, 0x3456);
    EXPECT_EQ(regs.dx, 0x789A);
}

TEST(VideoBiosTest, OtherFunctionsLeaveRegistersAndModeAlone) {
    // 0172h and FF72h have the hi-colour mode number in AL, so a BIOS that overlooked AH would
    // switch modes. 4F02h is the VBE set mode, which this adapter kind does not answer.
    for (uint16_t ax : {0x0172, 0x0E41, 0x1003, 0x4F02, 0xFF72}) {
        Bios b(AdapterKind::hicolor);
        b.mark_memory();
        pc::Registers regs{ax, 0x1111, 0x2222, 0x3333};
        b.bios.interrupt_10h(regs);
        EXPECT_EQ(regs.ax, ax);
        EXPECT_EQ(regs.bx, 0x1111);
        EXPECT_EQ(regs.cx, 0x2222);
        EXPECT_EQ(regs.dx, 0x3333);
        EXPECT_EQ(b.adapter.mode(), 0x03) << std::hex << ax;
        EXPECT_TRUE(b.memory_marked()) << std::hex << ax;
    }
}

TEST(VideoBiosTest, OffersTheModesOfEachKind) {
    Bios hicolor(AdapterKind::hicolor), vga(AdapterKind::vga);
    EXPECT_TRUE(hicolor.bios.offers_mode(0x03));
    EXPECT_TRUE(hicolor.bios.offers_mode(MODE_HICOLOR));
    EXPECT_TRUE(vga.bios.offers_mode(0x03));
    EXPECT_FALSE(vga.bios.offers_mode(MODE_HICOLOR));
    // F2h is not offered, although set mode accepts it on the hi-colour kind: offers_mode() takes
    // the bare number, without bit 7. The negated "or" requires that neither kind offers the mode.
    for (uint8_t mode : {0x00, 0x12, 0x13, 0x71, 0xF2})
        EXPECT_FALSE(hicolor.bios.offers_mode(mode) || vga.bios.offers_mode(mode)) << int(mode);
}

}  // namespace
