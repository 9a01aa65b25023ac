// The banked frame buffer on the virtual adapter: runs that straddle bank
// edges, whole-screen round trips, single pixels and their clipping, seen
// both in video memory and in the bank register traffic.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "tests/display/screen_checks.h"
#include "tests/support/test_pc.h"

namespace {

// Index of the register that holds the bank number shifted left by one: 0x02 is bank 1 and 0x12 is
// bank 9.
constexpr uint8_t BANK_REGISTER = 0xB2;
// Bank 15: a bank the screen never uses, selected before each call so that
// no routine can get away with relying on the register it finds.
constexpr uint16_t STALE_BANK_SELECT = 0x1EB2;

// What a call did to the adapter: counts of its traffic.
struct TrafficDelta {
    uint64_t port_writes, bank_selects, words_written, words_read;
};

// Copies the adapter's running totals when built, and delta() subtracts them from the current
// ones. Build it directly before the call under test and after any stale select, or that select is
// counted too. The adapter is held by reference and must outlive it.
class Traffic {
public:
    explicit Traffic(const pc::Adapter& adapter) : adapter_(adapter), start_(adapter.traffic()) {}
    TrafficDelta delta() const {
        const pc::AdapterTraffic& now = adapter_.traffic();
        return {now.port_writes - start_.port_writes, now.bank_selects - start_.bank_selects,
                now.window_words_written - start_.window_words_written,
                now.window_words_read - start_.window_words_read};
    }

private:
    const pc::Adapter& adapter_;
    pc::AdapterTraffic start_;
};

// Fills all 1 MiB of video memory with a pattern and returns a copy of it.
std::vector<uint8_t> fill_video_memory(test::TestPc& t) {
    auto memory = t.pc().adapter.video_memory_for_tests();
    // The same offset in the next bank differs by 13 from the second term and 128 from the third,
    // 141 in all. As 141 is odd, no two of the 16 banks hold the same byte at one offset, so a
    // read from the wrong bank shows.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 7 + (i >> 16) * 13 + (i >> 9));
    return {memory.begin(), memory.end()};
}

std::vector<uint8_t> video_memory(test::TestPc& t) {
    auto memory = t.pc().adapter.video_memory();
    return {memory.begin(), memory.end()};
}

// The word a run puts at linear pixel index: the complement of what the fill
// left there, so that every byte a store should change does change.
uint16_t run_word(const std::vector<uint8_t>& filled, uint32_t index) {
    // Pixels lie low byte first. At index 0 the fill left bytes 0 and 7, the word 0x0700, and the
    // run stores 0xF8FF.
    return uint16_t(~(filled[2 * index] | filled[2 * index + 1] << 8));
}

// One run and the bank traffic it must cause. put_row and get_row are held to the same figures.
struct RunCase {
    const char* name;
    int16_t x, y, count;
    uint8_t register_after;  // the value the last bank select wrote
    uint64_t bank_selects;
};

// A bank holds 65,536 bytes or 32,768 pixels. Row 51 starts at pixel 32,640, so 128 pixels fit
// before the edge. A run that ends exactly on an edge still selects the bank after it, hence two
// selects for row 255, while count 0 selects the bank of its start once and moves nothing.
const RunCase RUN_CASES[] = {
    {"row 51 splits at x 128 into bank 1", 0, 51, 640, 0x02, 2},
    {"row 102 splits at x 256 into bank 2", 0, 102, 640, 0x04, 2},
    {"row 153 splits at x 384 into bank 3", 0, 153, 640, 0x06, 2},
    {"row 204 splits at x 512 into bank 4", 0, 204, 640, 0x08, 2},
    {"row 307 splits at x 128 into bank 6", 0, 307, 640, 0x0C, 2},
    {"row 358 splits at x 256 into bank 7", 0, 358, 640, 0x0E, 2},
    {"row 409 splits at x 384 into bank 8", 0, 409, 640, 0x10, 2},
    {"row 460 splits at x 512 into bank 9", 0, 460, 640, 0x12, 2},
    {"row 255 ends on the last pixel of bank 4, then bank 5 with nothing", 0, 255, 640, 0x0A, 2},
    {"row 256 starts bank 5", 0, 256, 640, 0x0A, 1},
    {"row 0", 0, 0, 640, 0x00, 1},
    {"row 479 in bank 9", 0, 479, 640, 0x12, 1},
    {"x 600 y 10 count 80 runs into row 11", 600, 10, 80, 0x00, 1},
    {"two pixels across the edge in row 51", 127, 51, 2, 0x02, 2},
    {"one pixel ending on the edge in row 51", 127, 51, 1, 0x02, 2},
    {"one pixel after the edge in row 51", 128, 51, 1, 0x02, 1},
    {"count 0 selects the bank of (100, 300)", 100, 300, 0, 0x0A, 1},
    {"count 0 on the last pixel of bank 4", 639, 255, 0, 0x08, 1},
    {"the last eight pixels of the screen", 632, 479, 8, 0x12, 1},
};

// Found by GoogleTest through the argument's namespace, so that a failure shows the case's name
// and not the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunTest : public testing::TestWithParam<RunCase> {};

// Puts a run, compares all of video memory, then gets the run back. Comparing the full 1 MiB
// catches a store that strays into any bank, not just one near the run.
TEST_P(RunTest, PutRowLandsInItsPlaceAndGetRowReadsItBack) {
    const RunCase& c = GetParam();
    SCOPED_TRACE(c.name);
    test::TestPc t;
    t.enter_hicolor();
    pc::Adapter& adapter = t.pc().adapter;
    std::vector<uint8_t> expected = fill_video_memory(t);

    // The last pixel of the screen is number 307,199, too large for the 16-bit coordinates, so the
    // index is worked out in 32 bits.
    uint32_t first = 640u * uint32_t(c.y) + uint32_t(c.x);
    // The spare element also keeps the vector from being empty at count 0, where data() might be
    // null.
    std::vector<uint16_t> run(size_t(c.count) + 1, 0);  // one more, never to be read
    for (int i = 0; i < c.count; ++i) run[size_t(i)] = run_word(expected, first + uint32_t(i));
    for (int i = 0; i < c.count; ++i) {
        expected[2 * (first + i)] = uint8_t(run[size_t(i)]);
        expected[2 * (first + i) + 1] = uint8_t(run[size_t(i)] >> 8);
    }

    // The low byte of this word names the register and the high byte is its new value. It must go
    // out before the snapshot on the next line.
    adapter.port_out16(0x1CE, STALE_BANK_SELECT);
    Traffic put(adapter);
    put_row(run.data(), c.x, c.y, c.count);
    TrafficDelta p = put.delta();
    EXPECT_EQ(p.bank_selects, c.bank_selects);
    EXPECT_EQ(p.port_writes, c.bank_selects);  // one output per select, nothing else
    EXPECT_EQ(p.words_written, uint64_t(c.count));
    EXPECT_EQ(adapter.extended_register(BANK_REGISTER), c.register_after);
    EXPECT_EQ(test::byte_differences(expected, video_memory(t)), "");

    std::vector<uint16_t> back(size_t(c.count) + 1, 0xDEAD);
    // put_row left the register on the run's last bank, so without a new stale select a get_row
    // that selected nothing could still pass the runs that stay in one bank.
    adapter.port_out16(0x1CE, STALE_BANK_SELECT);
    Traffic get(adapter);
    get_row(back.data(), c.x, c.y, c.count);
    TrafficDelta g = get.delta();
    EXPECT_EQ(g.bank_selects, c.bank_selects);
    EXPECT_EQ(g.port_writes, c.bank_selects);
    EXPECT_EQ(g.words_read, uint64_t(c.count));
    EXPECT_EQ(g.words_written, 0u);
    EXPECT_EQ(adapter.extended_register(BANK_REGISTER), c.register_after);
    EXPECT_EQ(back.back(), 0xDEAD) << "get_row wrote past its count";
    // With the guard checked, its slot takes the spare element of run, so that the two vectors can
    // be compared whole.
    back.back() = run.back();
    EXPECT_EQ(back, run);
    EXPECT_EQ(test::byte_differences(expected, video_memory(t)), "") << "get_row changed video memory";
}

INSTANTIATE_TEST_SUITE_P(BankedFrameBuffer, RunTest, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // Position and count tell the cases apart, and a negative coordinate
                             // would bring in a minus sign.
                             return "x" + std::to_string(info.param.x) + "_y" + std::to_string(info.param.y) +
                                    "_count" + std::to_string(info.param.count);
                         });

// All 480 rows are put before the first is read back, so a row that overwrites an earlier one is
// noticed.
TEST(BankedFrameBufferTest, EveryRowComesBackAsItWasPut) {
    test::TestPc t;
    t.enter_hicolor();
    std::vector<uint8_t> filled = fill_video_memory(t);
    // Both coordinates feed the word, so a row that is displaced or shifted sideways does not
    // match: (1, 0) gives 0x021F and (0, 1) gives 0x03D9.
    auto word = [](int x, int y) { return uint16_t((y * 977 + x * 31) ^ (x << 9) ^ (y << 3)); };

    std::vector<uint16_t> row(640);
    for (int16_t y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) row[size_t(x)] = word(x, y);
        put_row(row.data(), 0, y, 640);
    }
    std::vector<uint16_t> expected_screen(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) expected_screen[size_t(640 * y + x)] = word(x, y);
    EXPECT_EQ(test::screen_differences(expected_screen, t.screen()), "");

    // Past the screen, video memory keeps what it held.
    auto memory = t.pc().adapter.video_memory();
    // The screen takes 640 * 480 * 2 = 614,400 bytes and ends inside bank 9, so the rest of that
    // bank is checked along with the unused ones.
    std::vector<uint8_t> beyond(memory.begin() + 614400, memory.end());
    EXPECT_EQ(test::byte_differences(std::span(filled).subspan(614400), beyond), "");

    for (int16_t y = 0; y < 480; ++y) {
        // A fresh buffer for each row keeps the words of the row before from standing in for ones
        // get_row failed to write.
        std::vector<uint16_t> back(640, 0xDEAD);
        get_row(back.data(), 0, y, 640);
        std::vector<uint16_t> expected(expected_screen.begin() + 640 * y, expected_screen.begin() + 640 * (y + 1));
        ASSERT_EQ(back, expected) << "row " << y;
    }
}

struct PixelCase {
    int16_t x, y;
    uint8_t register_after;
    uint32_t address;  // byte in video memory: 65,536 per bank plus the window offset
};

// The address is 2 * (640 * y + x). For (128, 51) that is 65,536, the first byte of bank 1; the
// pixel to its left is the last word of bank 0. The cases sit in pairs at such edges, with the
// screen's first and last pixels.
const PixelCase PIXEL_CASES[] = {
    {0, 0, 0x00, 0},
    {127, 51, 0x00, 65534},
    {128, 51, 0x02, 65536},
    {639, 255, 0x08, 4 * 65536 + 65534},
    {0, 256, 0x0A, 5 * 65536},
    {511, 460, 0x10, 8 * 65536 + 65534},
    {512, 460, 0x12, 9 * 65536},
    {639, 479, 0x12, 9 * 65536 + 24574},
};

TEST(BankedFrameBufferTest, PutPixelSelectsItsBankAndStoresOneWord) {
    for (const PixelCase& c : PIXEL_CASES) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        test::TestPc t;
        t.enter_hicolor();
        pc::Adapter& adapter = t.pc().adapter;
        std::vector<uint8_t> expected = fill_video_memory(t);
        uint16_t colour = uint16_t(~(expected[c.address] | expected[c.address + 1] << 8));
        expected[c.address] = uint8_t(colour);
        expected[c.address + 1] = uint8_t(colour >> 8);

        // The stale bank makes the select necessary even for pixels in bank 0.
        adapter.port_out16(0x1CE, STALE_BANK_SELECT);
        Traffic traffic(adapter);
        put_pixel(c.x, c.y, colour);
        TrafficDelta d = traffic.delta();
        EXPECT_EQ(d.bank_selects, 1u);
        EXPECT_EQ(d.port_writes, 1u);
        EXPECT_EQ(d.words_written, 1u);
        EXPECT_EQ(adapter.extended_register(BANK_REGISTER), c.register_after);
        EXPECT_EQ(test::byte_differences(expected, video_memory(t)), "");
    }
}

// Hi-Color uses 15 bits for the colour, yet bit 15 must reach video memory and come back as given.
TEST(BankedFrameBufferTest, PutPixelKeepsAllSixteenBits) {
    test::TestPc t;
    t.enter_hicolor();
    const uint16_t colours[] = {0x0000, 0x7FFF, 0x8000, 0xFFFF, 0xA5C3};
    for (int i = 0; i < 5; ++i) put_pixel(int16_t(10 + i), 20, colours[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.pixel(10 + i, 20), colours[i]);
}

struct Off {
    int16_t x, y;
};

// Unclipped, (640, 0) would land on (0, 1) and (-1, 479) on (639, 478), both real pixels, so such
// points need a test of x as well as of the address.
TEST(BankedFrameBufferTest, PutPixelOffTheScreenTouchesNothing) {
    const Off cases[] = {{640, 0},  {0, 480},      {-1, 0},    {0, -1},     {640, 480}, {-1, 479},
                         {639, -1}, {-32768, 100}, {100, -32768}, {32767, 0}, {0, 32767}, {-1, -1}};
    test::TestPc t;
    t.enter_hicolor();
    pc::Adapter& adapter = t.pc().adapter;
    std::vector<uint8_t> filled = fill_video_memory(t);
    adapter.port_out16(0x1CE, STALE_BANK_SELECT);
    for (const Off& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        Traffic traffic(adapter);
        put_pixel(c.x, c.y, 0x1234);
        TrafficDelta d = traffic.delta();
        EXPECT_EQ(d.port_writes, 0u);
        EXPECT_EQ(d.words_written, 0u);
        // The register still holds the stale value: the clipping comes before the bank select, not
        // just before the store.
        EXPECT_EQ(adapter.extended_register(BANK_REGISTER), 0x1E);
    }
    // One comparison after the loop is enough, as none of the cases may change a byte.
    EXPECT_EQ(test::byte_differences(filled, video_memory(t)), "");
}

}  // namespace
