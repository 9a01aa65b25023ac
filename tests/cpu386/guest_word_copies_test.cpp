// REP MOVSW between the A000h window and conventional memory on the
// emulated 386: done whole, each copy leaves video memory, conventional
// memory, the registers it ends with and the adapter's traffic as done a
// word a block, whichever way it goes and whatever it meets (the window on
// both sides, DF set, DI wrapping at 64 KiB); and words copied out of the
// window over code that ran run as the new code.
#include <gtest/gtest.h>

#include <unicorn/unicorn.h>

#include "pc/cpu386/cpu386.h"
#include "pc/cpu386/word_copy.h"
#include "tests/cpu386/mz_file.h"
#include "tests/support/test_pc.h"

namespace {

using namespace test;
using pc::cpu386::WindowCopies;

constexpr uint16_t OUT_AT = 0x0800;  // where copies out of the window land

// What a run left.
struct Left {
    int status = -1;
    std::vector<uint8_t> video, conventional;
    pc::AdapterTraffic traffic;
};

Left run(const Code& code, const std::string& data, WindowCopies copies) {
    TestPc machine;
    // Bank 0 of video memory, as the window shows it at power-on: nop; nop;
    // mov al, 42h; ret; nop at 40h, bytes that count up around them.
    auto video = machine.pc().adapter.video_memory_for_tests();
    for (size_t i = 0; i < 0x10000; ++i) video[i] = uint8_t(i * 7 + 3);
    const uint8_t routine[] = {0x90, 0x90, 0xB0, 0x42, 0xC3, 0x90};
    std::copy(std::begin(routine), std::end(routine), video.begin() + 0x40);
    pc::cpu386::Cpu386 cpu(machine.pc(), {.copies = copies});
    cpu.load(mz_file(code, data));
    Left left;
    left.status = cpu.run().status;
    left.video.assign(machine.pc().adapter.video_memory().begin(), machine.pc().adapter.video_memory().end());
    left.conventional.assign(cpu.memory().data(), cpu.memory().data() + pc::cpu386::CONVENTIONAL_MEMORY_SIZE);
    left.traffic = machine.pc().adapter.traffic();
    return left;
}

// The copy's registers at its end, CX, SI and DI, as the exit status's
// sum, so that both ways must leave them alike.
Code exit_with_the_registers() {
    return Code().bytes({0x89, 0xC8, 0x01, 0xF0, 0x01, 0xF8}).exit_with_al();  // mov ax, cx; add ax, si; add ax, di
}

Code window_in_es() { return Code().ds_from_cs().mov(AX, 0xA000).mov_sreg(ES, AX); }

Code into_the_window(uint16_t si, uint16_t di, uint16_t count, bool backwards = false) {
    Code c = window_in_es();
    c.mov(SI, si).mov(DI, di).mov(CX, count);
    if (backwards) c.bytes({0xFD});  // std
    return c.bytes({0xF3, 0xA5}).bytes(exit_with_the_registers().code());
}

Code out_of_the_window(uint16_t si, uint16_t count) {
    Code c;
    c.ds_from_cs().mov(AX, 0xA000).bytes({0x8E, 0xE0, 0x0E, 0x07});  // mov fs, ax; push cs; pop es
    c.mov(SI, si).mov(DI, OUT_AT).mov(CX, count).bytes({0x64, 0xF3, 0xA5});  // rep movsw fs:[si], es:[di]
    return c.bytes(exit_with_the_registers().code());
}

Code within_the_window() {
    Code c;
    c.mov(AX, 0xA000).mov_sreg(DS, AX).mov_sreg(ES, AX).mov(SI, 0).mov(DI, 0x100).mov(CX, 100).bytes({0xF3, 0xA5});
    return c.bytes(exit_with_the_registers().code());
}

// call routine (mov al, 1; ret), copy the window's routine over it (the
// first word in front of it, the others, done whole, over it), call it
// again: AL 42h, or 1 when the old code ran again.
Code over_code_that_ran() {
    const uint16_t routine = 0x30;
    Code c;
    c.ds_from_cs().mov(AX, 0xA000).bytes({0x8E, 0xE0, 0x0E, 0x07});  // mov fs, ax; push cs; pop es
    auto call_routine = [&] {
        uint16_t to = uint16_t(routine - (c.size() + 3));
        c.bytes({0xE8, uint8_t(to), uint8_t(to >> 8)});
    };
    call_routine();
    c.mov(SI, 0x40).mov(DI, routine - 2).mov(CX, 3).bytes({0x64, 0xF3, 0xA5});
    call_routine();
    c.exit_with_al();
    c.repeat(routine - c.size(), 0x90);
    return c.bytes({0xB0, 0x01, 0xC3});
}

TEST(GuestWordCopies, DoneWholeLeaveWhatTheyLeaveWordByWord) {
    std::string data(0x300, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13 + 1);
    const struct {
        const char* name;
        Code code;
        int status = -1;  // when it is known
    } cases[] = {{"into the window", into_the_window(DATA, 0x10, 300)},
                 {"into the window at an odd offset", into_the_window(DATA + 1, 0x2001, 301)},
                 {"out of the window", out_of_the_window(0x20, 300)},
                 {"out of the window at an odd offset", out_of_the_window(0x21, 299)},
                 {"backwards (DF set)", into_the_window(DATA + 0x2FE, 0x400, 200, true)},
                 {"DI wrapping at 64 KiB", into_the_window(DATA, 0xFFF8, 8)},
                 {"within the window", within_the_window()},
                 {"out of the window over code that ran", over_code_that_ran(), 0x42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Left word_by_word = run(c.code, data, WindowCopies::word_by_word);
        Left whole = run(c.code, data, WindowCopies::whole);
        if (c.status >= 0) {
            EXPECT_EQ(whole.status, c.status);
        }
        EXPECT_EQ(whole.status, word_by_word.status);
        EXPECT_TRUE(whole.video == word_by_word.video);
        EXPECT_TRUE(whole.conventional == word_by_word.conventional);
        EXPECT_EQ(whole.traffic.window_words_written, word_by_word.traffic.window_words_written);
        EXPECT_EQ(whole.traffic.window_words_read, word_by_word.traffic.window_words_read);
        EXPECT_GT(whole.traffic.window_words_written + whole.traffic.window_words_read, 0u);
    }
}

TEST(GuestWordCopies, AreToldFromTheirBytes) {
    const struct {
        std::vector<uint8_t> code;
        uint8_t source;  // 0: no copy done whole
    } cases[] = {{{0xF3, 0xA5}, UC_X86_REG_DS},
                 {{0x64, 0xF3, 0xA5}, UC_X86_REG_FS},
                 {{0xF3, 0x26, 0xA5, 0x90}, UC_X86_REG_ES},
                 {{0xF3, 0x2E, 0xA5}, UC_X86_REG_CS},
                 {{0xF3, 0x66, 0xA5}, 0},        // doublewords
                 {{0xF3, 0x67, 0xA5}, 0},        // 32-bit addresses
                 {{0xF3, 0x26, 0x64, 0xA5}, 0},  // two overrides
                 {{0xA5}, 0},                    // no REP
                 {{0xF2, 0xA5}, 0},              // REPNE
                 {{0xF3, 0xA4}, 0},              // bytes
                 {{0xF3}, 0}};                   // cut short
    for (const auto& c : cases)
        EXPECT_EQ(pc::cpu386::word_copy_source(c.code.data(), uint32_t(c.code.size())), c.source)
            << testing::PrintToString(c.code);
}

}  // namespace
