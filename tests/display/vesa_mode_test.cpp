// set_vesa_mode on the VESA cards and on cards it must refuse, and the
// banked frame buffer through the window it keeps: a row across a bank edge
// lands where it does in mode 72h, moved by the window function or by
// int 10h, in steps of the card's granularity.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "tests/support/test_pc.h"

namespace {

pc::AdapterModel card_like_vesa(uint16_t granularity_kib, uint16_t width, uint32_t stride) {
    pc::AdapterModel model = pc::adapter_model(pc::AdapterKind::vesa);
    model.name = "test card";
    model.vbe.granularity_kib = granularity_kib;
    model.width = width;
    model.stride = stride;
    return model;
}

struct VesaCase {
    const char* name;
    pc::AdapterModel model;
    bool accepted;
};

TEST(VesaModeTest, AcceptsOnlyTheFrameBufferOfMode72h) {
    const VesaCase cases[] = {
        {"vesa", pc::adapter_model(pc::AdapterKind::vesa), true},
        {"vesa-4k", pc::adapter_model(pc::AdapterKind::vesa_4k), true},
        {"vesa-wide, after 4F06h", pc::adapter_model(pc::AdapterKind::vesa_wide), true},
        {"16 KiB steps", card_like_vesa(16, 640, 1280), true},
        {"steps of 48 KiB, no whole number in a bank", card_like_vesa(48, 640, 1280), false},
        {"steps of 128 KiB", card_like_vesa(128, 640, 1280), false},
        {"800 pixels wide", card_like_vesa(64, 800, 1600), false},
        {"the ATI card, without VBE", pc::adapter_model(pc::AdapterKind::hicolor), false},
        {"a plain VGA", pc::adapter_model(pc::AdapterKind::vga), false},
    };
    for (const VesaCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPc t(c.model);
        EXPECT_EQ(set_vesa_mode() != 0, c.accepted);
        platform_vesa_window window;
        EXPECT_EQ(platform_kept_vesa_window(&window) != 0, c.accepted) << "the window is kept only when accepted";
        if (c.accepted) {
            EXPECT_EQ(t.pc().adapter.mode(), VESA_MODE_HICOLOR);
            EXPECT_EQ(t.pc().adapter.stride(), 1280u);
            EXPECT_EQ(window.steps_per_bank, 64 / c.model.vbe.granularity_kib);
        }
    }
}

// Row 51 straddles banks 0 and 1 at x = 128; row 460 banks 8 and 9 at 512.
TEST(VesaModeTest, RowsAcrossBankEdgesLandAsInMode72h) {
    for (pc::AdapterKind kind : {pc::AdapterKind::vesa, pc::AdapterKind::vesa_4k, pc::AdapterKind::vesa_wide}) {
        SCOPED_TRACE(pc::adapter_model(kind).name);
        test::TestPc t(kind);
        ASSERT_NE(set_vesa_mode(), 0);
        std::vector<Pixel> row(640);
        for (int16_t y : {0, 51, 255, 256, 460, 479}) {
            for (int x = 0; x < 640; ++x) row[size_t(x)] = Pixel((y * 640 + x) & 0x7FFF);
            uint64_t selects = t.pc().adapter.traffic().bank_selects;
            put_row(row.data(), 0, y, 640);
            for (int x = 0; x < 640; x += 127) EXPECT_EQ(t.pixel(x, y), row[size_t(x)]) << "x " << x << " y " << y;
            // Like the ATI register: one selection, two where the row
            // reaches the end of its bank.
            bool crosses = y == 51 || y == 255 || y == 460;
            EXPECT_EQ(t.pc().adapter.traffic().bank_selects - selects, crosses ? 2u : 1u) << "y " << y;
            std::vector<Pixel> back(640);
            get_row(back.data(), 0, y, 640);
            EXPECT_EQ(back, row);
        }
        put_pixel(639, 479, WHITE);
        EXPECT_EQ(t.pixel(639, 479), WHITE);
        EXPECT_EQ(t.pc().adapter.window_position(), 9 * (64 / pc::adapter_model(kind).vbe.granularity_kib));
        EXPECT_EQ(t.pc().adapter.traffic().port_writes, 0u) << "no port of the ATI card";
    }
}

}  // namespace
