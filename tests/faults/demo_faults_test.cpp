// Exhaustive fault injection over whole runs of the demo. A sound run is
// counted first; then, for every allocation, open, seek, read, write,
// rename, close and delete it made, one run in which exactly that one
// fails (reads and writes also once one byte short and once returning
// nothing). Every run must end as a show does, with the screen at the key
// wait that the documented fallback gives:
//  - a picture whose open, seek, header read or row buffer fails is not
//    drawn at all;
//  - a short or failed row read ends the picture there: the rows above it
//    are drawn, the rows below keep what the screen showed;
//  - a warp pass without its three buffers leaves the screen as it is;
//  - the result of a close is not looked at by the loader.
// The expected screens come from reference_show.h, not from the runs.
#include <gtest/gtest.h>

#include <optional>

#include "tests/display/screen_checks.h"
#include "tests/faults/injected_runs.h"
#include "tests/faults/operations.h"
#include "tests/faults/reference_show.h"
#include "tests/faults/whole_run.h"
#include "tests/pictures/picture_file.h"
#include "tests/support/test_pc.h"

namespace {

// The road of a sound run: each picture is an open, an allocation, a seek,
// a header read and 480 row reads, then a close; each warp pass allocates
// three row buffers.
constexpr uint32_t PICTURE_READS = 1 + 480;
constexpr uint32_t PASSES = 8;
constexpr uint32_t PASS_ALLOCATIONS = 3;

// What the screen at the key wait holds after one fault: its first
// second_rows rows come from the show over the second picture, the others
// from the show over the first, after passes warp passes.
struct Outcome {
    int second_rows = 480;
    int passes = PASSES;
};

// A fault in picture which's open, seek, header read or row buffer.
Outcome picture_missing(int which) { return which == 0 ? Outcome{480} : Outcome{0}; }

std::optional<Outcome> documented_outcome(const faults::Injection& i) {
    const std::string op = i.operation->name;
    const uint32_t n = i.n;
    if (op == "allocation") {
        if (n <= 2) return picture_missing(int(n - 1));
        if (n <= 2 + PASSES * PASS_ALLOCATIONS) return Outcome{480, int(PASSES - 1)};
    } else if (op == "open" || op == "seek") {
        if (n <= 2) return picture_missing(int(n - 1));
    } else if (op == "read") {
        // Rows of the first picture that a fault leaves out, the second
        // covers; the second picture stops at the row that fell short.
        if (n <= PICTURE_READS) return Outcome{480};
        if (n == PICTURE_READS + 1) return picture_missing(1);
        if (n <= 2 * PICTURE_READS) return Outcome{int(n - PICTURE_READS - 2)};
    } else if (op == "close") {
        if (n <= 2) return Outcome{480};
    }
    return std::nullopt;
}

class DemoFaultsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new test::TestPc;
        home_->write_file("QUARVEL.EXE", test::picture_file());
        first_ = new std::vector<uint16_t>(faults::show_over(test::picture_screen(0), PASSES));
        second_ = new std::vector<uint16_t>(faults::show_over(test::picture_screen(1), PASSES));
        second_one_pass_less_ = new std::vector<uint16_t>(faults::show_over(test::picture_screen(1), PASSES - 1));
    }
    static void TearDownTestSuite() {
        delete second_one_pass_less_;
        delete second_;
        delete first_;
        delete home_;
    }

    static std::vector<uint16_t> expected_screen(const Outcome& o) {
        if (o.passes != int(PASSES)) return *second_one_pass_less_;
        return faults::rows_of(*second_, *first_, o.second_rows);
    }

    static faults::RunRecord run(const pc::FaultPlan& plan) {
        return faults::whole_run(home_->pc().rom, home_->drive().string(), plan);
    }

    static test::TestPc* home_;
    static std::vector<uint16_t>*first_, *second_, *second_one_pass_less_;
};

test::TestPc* DemoFaultsTest::home_ = nullptr;
std::vector<uint16_t>* DemoFaultsTest::first_ = nullptr;
std::vector<uint16_t>* DemoFaultsTest::second_ = nullptr;
std::vector<uint16_t>* DemoFaultsTest::second_one_pass_less_ = nullptr;

// The expected screens of partly drawn pictures are put together row by
// row from two references. That holds because the show treats every row on
// its own; checked here where rows straddle banks and the band turns.
TEST_F(DemoFaultsTest, TheShowTreatsEveryRowOnItsOwn) {
    for (int rows : {1, 51, 240, 256, 479}) {
        SCOPED_TRACE(testing::Message() << rows << " rows of the second picture");
        auto direct = faults::show_over(faults::rows_of(test::picture_screen(1), test::picture_screen(0), rows), PASSES);
        EXPECT_EQ(test::screen_differences(expected_screen(Outcome{rows}), direct), "");
    }
}

TEST_F(DemoFaultsTest, EveryOperationOfASoundRunFailsOnceInTurn) {
    faults::RunRecord sound = run({});
    ASSERT_EQ(faults::ended_like_a_show(sound), "");
    ASSERT_EQ(test::screen_differences(expected_screen(Outcome{}), sound.screen_at_wait), "");
    // The road the outcomes above are written for.
    const pc::DosCounts& c = sound.counts;
    ASSERT_EQ(c.allocations, 2 + PASSES * PASS_ALLOCATIONS);
    ASSERT_EQ(c.opens, 2u);
    ASSERT_EQ(c.seeks, 2u);
    ASSERT_EQ(c.reads, 2 * PICTURE_READS);
    ASSERT_EQ(c.closes, 2u);
    ASSERT_EQ(c.writes + c.renames + c.deletes, 0u) << "the demo writes no file";

    faults::run_every_injection("Whole runs of the demo", c, [&](const faults::Injection& injection) -> std::string {
        std::optional<Outcome> outcome = documented_outcome(injection);
        if (!outcome) return "no documented outcome";
        faults::RunRecord r = run(injection.plan());
        std::string failure = faults::ended_like_a_show(r);
        if (r.waited) {
            std::string screen = test::screen_differences(expected_screen(*outcome), r.screen_at_wait, 3);
            if (!screen.empty()) failure += "screen at the key wait: " + screen;
        }
        return failure;
    });
}

}  // namespace
