// The MZ loader: what DOS puts where, and the files it refuses.
#include "pc/cpu386/mz_loader.h"

#include <gtest/gtest.h>

#include "tests/cpu386/mz_file.h"
#include "tests/support/files.h"
#include "platform/shared_numbers.h"

namespace {

using pc::cpu386::ConventionalMemory;
using pc::cpu386::linear_address;
using pc::cpu386::load_mz;
using pc::cpu386::PSP_SEGMENT;
using test::read_bytes;

constexpr uint16_t LOAD_SEGMENT = PSP_SEGMENT + 0x10;

TEST(MzLoader, AppliesRelocationsAndTakesEntryAndStackFromTheHeader) {
    // Words a program would hold: 1234h, 0, ..., 0003h at 14h, 5678h at 16h.
    test::Code code;
    code.bytes({0x34, 0x12, 0x00, 0x00}).repeat(16, 0x90);
    code.bytes({0x03, 0x00, 0x78, 0x56});
    test::MzLayout layout;
    layout.cs = 0x0002;
    layout.ip = 0x0010;
    layout.ss = 0x0003;
    layout.sp = 0x0200;
    // Entries are segment:offset in the image: 0000:0002, and 0001:0004
    // for the word at 14h.
    layout.relocations = {{0x0002, 0x0000}, {0x0004, 0x0001}};
    ConventionalMemory memory;
    std::string error;
    auto program = load_mz(test::mz_file(code, "", layout), memory, "C:\\TEST.EXE", error);
    ASSERT_TRUE(program) << error;
    EXPECT_EQ(program->psp_segment, PSP_SEGMENT);
    EXPECT_EQ(program->load_segment, LOAD_SEGMENT);
    EXPECT_EQ(program->cs, LOAD_SEGMENT + 2);
    EXPECT_EQ(program->ip, 0x0010);
    EXPECT_EQ(program->ss, LOAD_SEGMENT + 3);
    EXPECT_EQ(program->sp, 0x0200);
    uint32_t image = linear_address(LOAD_SEGMENT, 0);
    EXPECT_EQ(memory.word(image + 0x00), 0x1234);            // not named: untouched
    EXPECT_EQ(memory.word(image + 0x02), LOAD_SEGMENT);      // 0 + load segment
    EXPECT_EQ(memory.word(image + 0x14), LOAD_SEGMENT + 3);  // 3 + load segment
    EXPECT_EQ(memory.word(image + 0x16), 0x5678);
}

TEST(MzLoader, BuildsThePspAndTheEnvironmentAsDosDoes) {
    test::Code code;
    code.exit(0);
    test::MzLayout layout;
    layout.min_extra = 0x20;
    layout.max_extra = 0x40;
    ConventionalMemory memory;
    std::string error;
    auto program = load_mz(test::mz_file(code, "", layout), memory, "C:\\QUARVEL.EXE", error);
    ASSERT_TRUE(program) << error;
    // The block: PSP, one paragraph of image, and the most the header asks.
    EXPECT_EQ(program->end_segment, PSP_SEGMENT + 0x10 + 1 + 0x40);

    auto psp = *memory.bytes(PSP_SEGMENT, 0, 0x100);
    EXPECT_EQ(psp[0x00], 0xCD);  // int 20h
    EXPECT_EQ(psp[0x01], 0x20);
    EXPECT_EQ(memory.word(linear_address(PSP_SEGMENT, 0x02)), program->end_segment);
    EXPECT_EQ(psp[0x50], 0xCD);  // int 21h; retf
    EXPECT_EQ(psp[0x51], 0x21);
    EXPECT_EQ(psp[0x52], 0xCB);
    EXPECT_EQ(psp[0x80], 0x00);  // an empty command tail
    EXPECT_EQ(psp[0x81], 0x0D);
    EXPECT_EQ(psp[0x18 + 1], 0x01);  // standard output on the console
    uint16_t environment = memory.word(linear_address(PSP_SEGMENT, 0x2C));
    ASSERT_EQ(environment, pc::cpu386::ENVIRONMENT_SEGMENT);

    // The strings end with an empty one; then a count of 1 and the path.
    auto block = *memory.bytes(environment, 0, 0x100);
    std::string text(block.begin(), block.end());
    size_t end_of_strings = text.find(std::string("\0\0", 2));
    ASSERT_NE(end_of_strings, std::string::npos);
    EXPECT_EQ(text.substr(0, 8), "COMSPEC=");
    EXPECT_EQ(text[end_of_strings + 2], '\x01');
    EXPECT_EQ(text[end_of_strings + 3], '\0');
    EXPECT_EQ(std::string(text.c_str() + end_of_strings + 4), "C:\\QUARVEL.EXE");
}

TEST(MzLoader, QuarvelsOwnExecutableGetsItsWholeSegment) {
    std::vector<uint8_t> proper = read_bytes(QUARVEL_DOS_PROPER_PATH);
    ASSERT_EQ(proper.size(), EXECUTABLE_PROPER_SIZE);
    ConventionalMemory memory;
    std::string error;
    auto header = pc::cpu386::parse_mz_header(proper, error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->executable_size(), EXECUTABLE_PROPER_SIZE);
    auto program = load_mz(proper, memory, "C:\\QUARVEL.EXE", error);
    ASSERT_TRUE(program) << error;
    // Code, data, heap and stack share one segment of 64 KiB, from CS = SS
    // = the load segment up.
    EXPECT_EQ(program->cs, LOAD_SEGMENT);
    EXPECT_EQ(program->ss, LOAD_SEGMENT);
    EXPECT_GE(uint32_t(program->end_segment - program->load_segment) * 16, 0x10000u);
    // The image sits behind the PSP byte for byte.
    auto image = *memory.bytes(LOAD_SEGMENT, 0, EXECUTABLE_PROPER_SIZE - 32);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), proper.begin() + 32));
}

TEST(MzLoader, RefusesWhatDosWouldNotRun) {
    test::Code code;
    code.exit(0);
    std::vector<uint8_t> good = test::mz_file(code);

    std::vector<uint8_t> not_mz = good;
    not_mz[0] = 'P';
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    test::MzLayout greedy;
    greedy.min_extra = 0xA000;  // more paragraphs than conventional memory has
    test::MzLayout stray;
    stray.relocations = {{0x0000, 0x2000}};  // a word far past the program
    std::vector<uint8_t> tiny(good.begin(), good.begin() + 20);

    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* says;
    } cases[] = {
        {"no signature", not_mz, "no MZ signature"},
        {"cut short", cut, "cut short"},
        {"too big", test::mz_file(code, "", greedy), "needs"},
        {"stray relocation", test::mz_file(code, "", stray), "relocation 0 points outside"},
        {"shorter than a header", tiny, "too short"},
    };
    for (const auto& c : cases) {
        ConventionalMemory memory;
        std::string error;
        EXPECT_FALSE(load_mz(c.file, memory, "C:\\X.EXE", error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

TEST(MzLoader, CountsTheLastPageAsTheHeaderSays) {
    const struct {
        uint16_t last_page_bytes, pages;
        uint32_t size;
    } cases[] = {{120, 58, 29304}, {0, 2, 1024}, {1, 1, 1}, {511, 3, 1535}};
    for (const auto& c : cases) {
        pc::cpu386::MzHeader h{};
        h.last_page_bytes = c.last_page_bytes;
        h.pages = c.pages;
        EXPECT_EQ(h.executable_size(), c.size) << c.last_page_bytes << " in the last of " << c.pages;
    }
}

}  // namespace
