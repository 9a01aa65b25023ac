// The warp pass on a virtual PC in mode 72h: where each row's band lands,
// what it holds, and what happens without working memory.
#include <gtest/gtest.h>

#include "tests/effects/warp_rows.h"
#include "tests/support/test_pc.h"

namespace {

using namespace warp_test;

// A screen of noise in which no channel is below 8, so every pixel the pass
// places is non-zero and the black margins stand out.
class WarpPass : public ::testing::Test {
protected:
    // Seeds each row with its own number, so a band built from a neighbouring row would show up as
    // a mismatch. The snapshot in before is what the resampling checks take their source rows
    // from.
    void SetUp() override {
        machine.enter_hicolor();
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const Row row = noise_row(uint32_t(1000 + y), 8);
            for (int x = 0; x < SCREEN_WIDTH; ++x) machine.set_pixel(x, y, row[x]);
        }
        before = machine.screen();
    }

    static Row row_of(const std::vector<uint16_t>& screen, int y) {
        return Row(screen.begin() + SCREEN_WIDTH * y, screen.begin() + SCREEN_WIDTH * (y + 1));
    }

    // The first and last column holding a non-zero pixel, and whether all
    // pixels between them are non-zero.
    struct Extent {
        // An entirely black row leaves both at -1 and solid true, so solid means something only
        // once first is known to be a real column.
        int first = -1, last = -1;
        bool solid = true;
    };
    static Extent extent(const Row& row) {
        Extent e;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (row[x] == 0) continue;
            if (e.first < 0) e.first = x;
            e.last = x;
        }
        // The x >= 0 test ends the loop at once for an all-black row, where first is -1 and
        // row[-1] would otherwise be read.
        for (int x = e.first; x >= 0 && x <= e.last; ++x) e.solid = e.solid && row[x] != 0;
        return e;
    }

    test::TestPc machine;
    std::vector<uint16_t> before;
};

TEST_F(WarpPass, BandsFollowTheKiteSchedule) {
    warp_pass();
    const auto after = machine.screen();
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const Band band = band_of_row(y);
        const Extent e = extent(row_of(after, y));
        ASSERT_EQ(e.first, band.left) << "row " << y;
        // The last column is inclusive: row 0 starts at 268 and is 122 wide, so it ends at 268 +
        // 122 - 1 = 389.
        ASSERT_EQ(e.last, band.left + band.width - 1) << "row " << y;
        ASSERT_TRUE(e.solid) << "row " << y;
    }

    // The turn of the kite and both ends, column by column.
    struct Case {
        int y, first, last;
    };
    // Written out as numbers so that a mistake in band_of_row cannot hide itself. Around the turn,
    // row 239 is 600 wide from column 29, row 240 is 602 wide from 29, and row 241 is 601 wide
    // from 30, so the right edge stays at 630 while the left one moves.
    const Case cases[] = {{0, 268, 389},   {1, 267, 390},   {239, 29, 628}, {240, 29, 630},
                          {241, 30, 630},  {478, 148, 511}, {479, 149, 511}};
    for (const Case& c : cases) {
        const Extent e = extent(row_of(after, c.y));
        EXPECT_EQ(e.first, c.first) << "row " << c.y;
        EXPECT_EQ(e.last, c.last) << "row " << c.y;
    }
}

TEST_F(WarpPass, EachBandIsItsRowResampledAndEachRowIsMovedOnce) {
    // Taken by value, so the counters of the pass can be measured against it afterwards.
    const pc::AdapterTraffic start = machine.pc().adapter.traffic();
    warp_pass();
    const pc::AdapterTraffic& end = machine.pc().adapter.traffic();
    // One read and one write for each of the 640 * 480 = 307,200 pixels. Row 0 has a band of only
    // 122 pixels, yet 640 words are written for it, so the margins are part of the count.
    EXPECT_EQ(end.window_words_read - start.window_words_read, uint64_t(SCREEN_WIDTH * SCREEN_HEIGHT));
    EXPECT_EQ(end.window_words_written - start.window_words_written, uint64_t(SCREEN_WIDTH * SCREEN_HEIGHT));

    const auto after = machine.screen();
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const Band band = band_of_row(y);
        const Row resampled = resample(row_of(before, y), band.width);
        // The resampler may report one pixel more than the band is wide, and the helper returns an
        // empty row for a count out of range. This check keeps std::equal inside the row; the
        // extra pixel is left out of the comparison.
        ASSERT_GE(resampled.size(), size_t(band.width));
        const Row placed = row_of(after, y);
        ASSERT_TRUE(std::equal(resampled.begin(), resampled.begin() + band.width, placed.begin() + band.left))
            << "row " << y;
    }
}

TEST_F(WarpPass, WholeSpanRowsHoldTruncatedMeansOfTheirPixels) {
    warp_pass();
    const auto after = machine.screen();
    struct Case {
        int y, span;
    };
    // Rows whose width divides 640 evenly: 128 * 5, 160 * 4 and 320 * 2. Their expected pixels
    // come from plain integer sums, so this test does not lean on resample_row as the previous one
    // does.
    for (const Case c : {Case{3, 5}, Case{19, 4}, Case{99, 2}}) {
        const Band band = band_of_row(c.y);
        // Ties the spans in the table to the schedule: if a row's width changed, the means below
        // would no longer describe its band.
        ASSERT_EQ(band.width * c.span, SCREEN_WIDTH);
        const Row placed = row_of(after, c.y);
        EXPECT_EQ(Row(placed.begin() + band.left, placed.begin() + band.left + band.width),
                  whole_span_means(row_of(before, c.y), c.span))
            << "row " << c.y;
    }
}

TEST_F(WarpPass, SecondPassStartsTheScheduleAfreshOnWhatTheFirstLeft) {
    warp_pass();
    const auto first = machine.screen();
    warp_pass();
    const auto second = machine.screen();
    // The two ends of the schedule and its widest row. A schedule carried on from the first pass
    // would put these bands elsewhere.
    for (int y : {0, 240, 479}) {
        // The second pass squeezes the first pass's row, black margins and
        // all, into the same band as before.
        const Band band = band_of_row(y);
        const Row resampled = resample(row_of(first, y), band.width);
        ASSERT_GE(resampled.size(), size_t(band.width));
        // Starts black across the full width, so the comparison covers the margins too and would
        // catch remains of the first pass beside the band.
        Row expected(SCREEN_WIDTH, 0);
        std::copy(resampled.begin(), resampled.begin() + band.width, expected.begin() + band.left);
        EXPECT_EQ(row_of(second, y), expected) << "row " << y;
    }
}

TEST_F(WarpPass, ReleasesItsThreeBuffers) {
    warp_pass();
    // Three for the whole pass, not three for each row.
    EXPECT_EQ(machine.pc().dos.counts().allocations, 3u);
    EXPECT_EQ(machine.pc().dos.live_blocks(), 0u);
}

TEST(WarpPassMemory, AMissingBufferLeavesTheScreenAlone) {
    // Fails the first, second and third buffer in turn, on a new machine each time so that no
    // counts or faults carry over.
    for (uint32_t failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        test::TestPc machine;
        machine.enter_hicolor();
        const Row row = noise_row(7, 8);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) machine.set_pixel(x, y, row[x]);
        const auto before = machine.screen();
        const uint64_t written = machine.pc().adapter.traffic().window_words_written;

        // Set only after the screen is filled, so the pass is what meets the fault.
        machine.pc().dos.faults.fail_allocation = failing;
        warp_pass();
        EXPECT_EQ(machine.screen(), before);
        // Catches a pass that writes the same pixels back, which the screen comparison alone would
        // miss.
        EXPECT_EQ(machine.pc().adapter.traffic().window_words_written, written);
        // When the third buffer fails, the two already obtained must still be released.
        EXPECT_EQ(machine.pc().dos.live_blocks(), 0u);
    }
}

}  // namespace
