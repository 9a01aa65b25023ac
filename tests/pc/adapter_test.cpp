// The virtual adapter: bank routing through ports 1CEh/1CFh, a window that
// never reaches outside video memory, traffic counts, modes and the view.
#include "pc/adapter.h"
#include "platform/shared_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using pc::Adapter;

constexpr uint16_t bank_select_word(uint32_t bank) { return uint16_t((2 * bank) << 8 | ATI_BANK_REGISTER); }

// The bytes of video memory that are not zero, as (address, value) pairs.
std::vector<std::pair<uint32_t, uint8_t>> nonzero_bytes(const Adapter& adapter) {
    std::vector<std::pair<uint32_t, uint8_t>> found;
    auto memory = adapter.video_memory();
    for (uint32_t i = 0; i < memory.size(); ++i)
        if (memory[i]) found.emplace_back(i, memory[i]);
    return found;
}

TEST(AdapterTest, HasOneMebibyteOfClearVideoMemoryAndStartsInTextMode) {
    Adapter adapter;
    EXPECT_EQ(adapter.video_memory().size(), pc::VIDEO_MEMORY_SIZE);
    EXPECT_TRUE(nonzero_bytes(adapter).empty());
    EXPECT_EQ(adapter.mode(), MODE_TEXT);
    EXPECT_EQ(adapter.bank(), 0u);
}

TEST(AdapterTest, StoresThroughEachBankLandAtItsPlaceInVideoMemory) {
    const uint32_t banks[] = {0, 1, 4, 5, 9, 15};
    const uint16_t offsets[] = {0x0000, 0x0002, 0x1234, 0x7FFE, 0xFFFE};
    for (uint32_t bank : banks) {
        for (uint16_t offset : offsets) {
            SCOPED_TRACE(testing::Message() << "bank " << bank << " offset " << offset);
            Adapter adapter;
            adapter.port_out16(ATI_INDEX_PORT, bank_select_word(bank));
            ASSERT_EQ(adapter.bank(), bank);
            adapter.window_store(offset, 0xBEEF);
            uint32_t at = pc::WINDOW_SIZE * bank + offset;
            std::vector<std::pair<uint32_t, uint8_t>> expected = {{at, 0xEF}, {at + 1, 0xBE}};
            EXPECT_EQ(nonzero_bytes(adapter), expected);
        }
    }
}

TEST(AdapterTest, LoadsThroughEachBankReadItsPlaceInVideoMemory) {
    Adapter adapter;
    auto memory = adapter.video_memory_for_tests();
    for (uint32_t bank = 0; bank < 16; ++bank) {
        memory[pc::WINDOW_SIZE * bank + 0x0100] = uint8_t(bank);
        memory[pc::WINDOW_SIZE * bank + 0x0101] = uint8_t(0xA0 + bank);
    }
    for (uint32_t bank = 0; bank < 16; ++bank) {
        adapter.port_out16(ATI_INDEX_PORT, bank_select_word(bank));
        EXPECT_EQ(adapter.window_load(0x0100), uint16_t((0xA0 + bank) << 8 | bank)) << "bank " << bank;
    }
}

TEST(AdapterTest, ByteOutputsSetTheIndexThenTheRegister) {
    Adapter adapter;
    adapter.port_out8(ATI_INDEX_PORT, ATI_BANK_REGISTER);
    EXPECT_EQ(adapter.bank(), 0u);  // the index alone selects nothing
    adapter.port_out8(ATI_DATA_PORT, 2 * 7);
    EXPECT_EQ(adapter.bank(), 7u);
    EXPECT_EQ(adapter.extended_register(ATI_BANK_REGISTER), 14);
    // The index stays, so a second data byte goes to the same register.
    adapter.port_out8(ATI_DATA_PORT, 2 * 3);
    EXPECT_EQ(adapter.bank(), 3u);
    adapter.window_store(0x10, 0x1234);
    EXPECT_EQ(adapter.video_memory()[3 * pc::WINDOW_SIZE + 0x10], 0x34);
}

TEST(AdapterTest, OtherRegistersLeaveTheBankAlone) {
    Adapter adapter;
    adapter.port_out16(ATI_INDEX_PORT, bank_select_word(6));
    adapter.port_out16(ATI_INDEX_PORT, 0x55B3);
    adapter.port_out8(ATI_INDEX_PORT, 0xB0);
    adapter.port_out8(ATI_DATA_PORT, 0x22);
    adapter.port_out16(0x3C4, 0x0402);  // a port the adapter does not decode here
    EXPECT_EQ(adapter.bank(), 6u);
    EXPECT_EQ(adapter.extended_register(0xB3), 0x55);
    EXPECT_EQ(adapter.extended_register(0xB0), 0x22);
    EXPECT_EQ(adapter.extended_register(0x04), 0x00);
}

TEST(AdapterTest, BankNumberIsDataShiftedRightWrappedToTheMemoryPresent) {
    struct Case {
        uint8_t data;
        uint32_t bank;
    };
    const Case cases[] = {
        {0x00, 0}, {0x01, 0}, {0x12, 9}, {0x13, 9}, {0x1E, 15}, {0x20, 0}, {0x22, 1}, {0xFE, 15}, {0xFF, 15},
    };
    for (const Case& c : cases) {
        Adapter adapter;
        adapter.port_out16(ATI_INDEX_PORT, uint16_t(c.data << 8 | ATI_BANK_REGISTER));
        EXPECT_EQ(adapter.bank(), c.bank) << "data " << int(c.data);
        adapter.window_store(0x0040, 0x0101);
        EXPECT_EQ(adapter.video_memory()[c.bank * pc::WINDOW_SIZE + 0x40], 0x01) << "data " << int(c.data);
    }
}

TEST(AdapterTest, CopiesMoveWholeRunsThroughTheSelectedBank) {
    Adapter adapter;
    std::vector<uint16_t> row(640);
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint16_t(0x4001 + 2 * i);  // no zero bytes
    // 640 words from FB00h fill the window exactly to its end.
    adapter.port_out16(ATI_INDEX_PORT, bank_select_word(4));
    adapter.window_copy_in(0xFB00, row);
    auto memory = adapter.video_memory();
    EXPECT_EQ(memory[4 * pc::WINDOW_SIZE + 0xFB00], 0x01);
    EXPECT_EQ(memory[4 * pc::WINDOW_SIZE + 0xFB01], 0x40);
    EXPECT_EQ(memory[4 * pc::WINDOW_SIZE + 0xFFFE], 0xFF);
    EXPECT_EQ(memory[4 * pc::WINDOW_SIZE + 0xFFFF], 0x44);
    auto written = nonzero_bytes(adapter);
    ASSERT_EQ(written.size(), 1280u);
    EXPECT_EQ(written.front().first, 4 * pc::WINDOW_SIZE + 0xFB00);
    EXPECT_EQ(written.back().first, 5 * pc::WINDOW_SIZE - 1);  // nothing spilled into bank 5

    std::vector<uint16_t> back(640);
    adapter.window_copy_out(0xFB00, back);
    EXPECT_EQ(back, row);
    adapter.port_out16(ATI_INDEX_PORT, bank_select_word(5));
    adapter.window_copy_out(0xFB00, back);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint16_t w) { return w == 0; }));
}

// Whatever offsets the system passes, the window stays inside the 64 KiB of
// the selected bank: a run that would pass FFFFh wraps to 0000h.
TEST(AdapterTest, WindowAccessesWrapInsideTheBankAndNeverLeaveVideoMemory) {
    Adapter adapter;
    adapter.port_out16(ATI_INDEX_PORT, bank_select_word(15));
    const uint32_t base = 15 * pc::WINDOW_SIZE;
    auto memory = adapter.video_memory();

    adapter.window_store(0xFFFF, 0xA1B2);  // odd, at the very end of video memory
    EXPECT_EQ(memory[base + 0xFFFF], 0xB2);
    EXPECT_EQ(memory[base + 0x0000], 0xA1);
    EXPECT_EQ(adapter.window_load(0xFFFF), 0xA1B2);

    const uint16_t run[] = {0x1111, 0x2222, 0x3333};
    adapter.window_copy_in(0xFFFC, run);
    EXPECT_EQ(memory[base + 0xFFFC], 0x11);
    EXPECT_EQ(memory[base + 0xFFFE], 0x22);
    EXPECT_EQ(memory[base + 0x0000], 0x33);
    EXPECT_EQ(memory[base + 0x0001], 0x33);

    const uint16_t odd_run[] = {0x4455, 0x6677};
    adapter.window_copy_in(0xFFFD, odd_run);
    EXPECT_EQ(memory[base + 0xFFFD], 0x55);
    EXPECT_EQ(memory[base + 0xFFFE], 0x44);
    EXPECT_EQ(memory[base + 0xFFFF], 0x77);
    EXPECT_EQ(memory[base + 0x0000], 0x66);

    uint16_t out[3] = {};
    adapter.window_copy_out(0xFFFC, out);
    EXPECT_EQ(out[0], 0x5511);
    EXPECT_EQ(out[1], 0x7744);
    EXPECT_EQ(out[2], 0x3366);

    // Nothing landed outside bank 15.
    for (auto [address, value] : nonzero_bytes(adapter)) EXPECT_GE(address, base) << address;
}

TEST(AdapterTest, CountsPortBankAndWindowTraffic) {
    Adapter adapter;
    adapter.port_out16(ATI_INDEX_PORT, bank_select_word(2));  // one output, one select
    adapter.port_out8(ATI_INDEX_PORT, 0xB3);
    adapter.port_out8(ATI_DATA_PORT, 0x00);  // another register: no select
    adapter.port_out8(ATI_INDEX_PORT, ATI_BANK_REGISTER);
    adapter.port_out8(ATI_DATA_PORT, 0x02);  // a select by bytes
    adapter.window_store(0, 1);
    std::vector<uint16_t> words(100);
    adapter.window_copy_in(0x100, words);
    adapter.window_copy_in(0xFFF0, words);  // the wrapping path counts too
    adapter.window_copy_out(0x200, std::span(words).first(30));
    (void)adapter.window_load(0);

    const pc::AdapterTraffic& t = adapter.traffic();
    EXPECT_EQ(t.port_writes, 5u);
    EXPECT_EQ(t.bank_selects, 2u);
    EXPECT_EQ(t.window_words_written, 201u);
    EXPECT_EQ(t.window_words_read, 31u);
}

TEST(AdapterTest, SetModeClearsVideoMemoryUnlessAskedToKeepIt) {
    Adapter adapter;
    auto memory = adapter.video_memory_for_tests();
    memory[0] = 1;
    memory[pc::VIDEO_MEMORY_SIZE - 1] = 2;
    adapter.set_mode(MODE_HICOLOR, false);
    EXPECT_EQ(adapter.mode(), MODE_HICOLOR);
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[pc::VIDEO_MEMORY_SIZE - 1], 2);
    adapter.set_mode(MODE_TEXT, true);
    EXPECT_EQ(adapter.mode(), MODE_TEXT);
    EXPECT_TRUE(nonzero_bytes(adapter).empty());
}

TEST(AdapterTest, ViewDescribesTheHicolorScreenAndNothingInTextMode) {
    Adapter adapter;
    pc::ScreenView text = adapter.view();
    EXPECT_EQ(text.mode, MODE_TEXT);
    EXPECT_EQ(text.width, 0);
    EXPECT_EQ(text.height, 0);

    adapter.set_mode(MODE_HICOLOR, true);
    adapter.window_store(0, 0x7FFF);
    pc::ScreenView hicolor = adapter.view();
    EXPECT_EQ(hicolor.mode, MODE_HICOLOR);
    EXPECT_EQ(hicolor.width, 640);
    EXPECT_EQ(hicolor.height, 480);
    EXPECT_EQ(hicolor.stride, 1280u);
    ASSERT_EQ(hicolor.video_memory.size(), pc::VIDEO_MEMORY_SIZE);
    EXPECT_EQ(hicolor.video_memory.data(), adapter.video_memory().data());
    EXPECT_EQ(hicolor.video_memory[1], 0x7F);
}

// Every model is sound data: it offers text mode, its graphics mode among
// its modes (or none), a row that holds its width, banks that tile video
// memory; and the names --adapter takes find them.
TEST(AdapterModelTest, EveryRowIsAWholeCard) {
    ASSERT_FALSE(pc::adapter_models().empty());
    EXPECT_EQ(pc::adapter_models()[0].kind, pc::AdapterKind::hicolor) << "the default first";
    for (const pc::AdapterModel& model : pc::adapter_models()) {
        SCOPED_TRACE(model.name);
        EXPECT_TRUE(model.offers(MODE_TEXT));
        // A BIOS mode is among the modes function 00h sets; a VBE mode
        // (100h on) is the card's VBE mode.
        if (model.graphics_mode < 0x100)
            EXPECT_EQ(model.graphics_mode != 0, model.offers(uint8_t(model.graphics_mode)));
        else
            EXPECT_TRUE(model.has_vbe());
        if (model.graphics_mode != 0) {
            EXPECT_GE(model.stride, 2u * model.width);
            EXPECT_LE(uint64_t(model.stride) * model.height, pc::VIDEO_MEMORY_SIZE);
            EXPECT_TRUE(model.bank_register.index_port != 0 || model.has_vbe())
                << "a graphics mode behind the window needs a bank register or a VESA window";
        }
        if (model.has_vbe()) {
            EXPECT_EQ(64 % model.vbe.granularity_kib, 0) << "a 64 KiB bank is whole window steps";
            EXPECT_EQ(model.bank_register.index_port, 0) << "only the BIOS moves a VESA window here";
        }
        EXPECT_EQ(pc::VIDEO_MEMORY_SIZE % model.window_granularity(), 0u);
        EXPECT_EQ(pc::find_adapter_model(model.name), &model);
        EXPECT_EQ(&pc::adapter_model(model.kind), &model);
    }
    EXPECT_EQ(pc::find_adapter_model("ega"), nullptr);
}

// Another card is another row: its own ports, bank register, shift and
// granularity steer the window; ATI's ports do nothing on it.
TEST(AdapterModelTest, TheAdapterFollowsItsModelsBankRegister) {
    const pc::AdapterModel fine_banks{
        .kind = pc::AdapterKind::hicolor,
        .name = "fine",
        .description = "4 KiB banks",
        .modes = {MODE_TEXT, 0x70},
        .mode_count = 2,
        .bank_register = {.index_port = 0x3CE, .data_port = 0x3CF, .index = 0x09, .shift = 0, .granularity = 0x1000},
        .graphics_mode = 0x70,
        .width = 320,
        .height = 200,
        .stride = 640};
    Adapter adapter(fine_banks);
    adapter.port_out16(ATI_INDEX_PORT, uint16_t(5 << 8 | ATI_BANK_REGISTER));  // not this card's
    EXPECT_EQ(adapter.bank(), 0u);
    adapter.port_out16(0x3CE, uint16_t(3 << 8 | 0x09));
    EXPECT_EQ(adapter.bank(), 3u);
    EXPECT_EQ(adapter.traffic().bank_selects, 1u);
    adapter.window_store(0x10, 0xBEEF);
    auto memory = adapter.video_memory();
    EXPECT_EQ(memory[3 * 0x1000 + 0x10], 0xEF);
    EXPECT_EQ(memory[3 * 0x1000 + 0x11], 0xBE);
    // The top bank's window runs past the end of video memory and wraps.
    adapter.port_out16(0x3CE, uint16_t(0xFF << 8 | 0x09));
    EXPECT_EQ(adapter.bank(), 0xFFu);
    std::vector<uint16_t> row(0x1000, 0x1234);
    adapter.window_copy_in(0, row);
    EXPECT_EQ(memory[pc::VIDEO_MEMORY_SIZE - 2], 0x34);
    EXPECT_EQ(memory[0x0FFF], 0x12) << "past the end of memory: from its start";
    adapter.set_mode(0x70, true);
    pc::ScreenView view = adapter.view();
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 200);
    EXPECT_EQ(view.stride, 640u);
}

// The adapter keeps its own copy of the model: one built from a model that
// is gone by then still answers its ports.
TEST(AdapterModelTest, TheAdapterKeepsItsModel) {
    auto make = [] {
        pc::AdapterModel model = pc::adapter_model(pc::AdapterKind::hicolor);
        model.bank_register.index_port = 0x3C4;
        model.bank_register.data_port = 0x3C5;
        return Adapter(model);
    };
    Adapter adapter = make();
    adapter.port_out16(0x3C4, uint16_t(6 << 8 | ATI_BANK_REGISTER));
    EXPECT_EQ(adapter.bank(), 3u);
    EXPECT_FALSE(adapter.model().answers(ATI_INDEX_PORT));
}

// The vga model has no extended registers: nothing selects a bank.
TEST(AdapterModelTest, APlainVgaHasNoBankRegister) {
    Adapter adapter(pc::adapter_model(pc::AdapterKind::vga));
    adapter.port_out16(ATI_INDEX_PORT, uint16_t(4 << 8 | ATI_BANK_REGISTER));
    EXPECT_EQ(adapter.bank(), 0u);
    EXPECT_EQ(adapter.traffic().bank_selects, 0u);
    EXPECT_EQ(adapter.traffic().port_writes, 1u);
}

}  // namespace
