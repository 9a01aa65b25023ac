// The bus clock: what each access costs, tick boundaries in exact integer
// time, the observer told of each tick, the clock driven by the adapter's traffic over a
// whole run.
#include "pc/bus_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/adapter.h"
#include "tests/support/test_pc.h"
#include "tests/support/observer_hooks.h"

namespace {

using pc::BusClock;

constexpr uint64_t NS_PER_TICK_TIMES_60 = 1'000'000'000;  // tick k lies at k * 10^9 / 60 ns

TEST(BusClockTest, EachAccessAdvancesTimeByItsCost) {
    BusClock clock;
    clock.window_writes(3);
    EXPECT_EQ(clock.now_ns(), 3 * BusClock::WINDOW_WRITE_NS);
    clock.window_reads(2);
    clock.port_write();
    EXPECT_EQ(clock.now_ns(), 3 * BusClock::WINDOW_WRITE_NS + 2 * BusClock::WINDOW_READ_NS + BusClock::PORT_WRITE_NS);
}

TEST(BusClockTest, TicksFallExactlyOnSixtiethsOfASecond) {
    // 16,666,666.67 ns a tick: the first boundary is passed at the access
    // that reaches 16,666,667 ns, not one access earlier.
    BusClock clock;
    std::vector<uint64_t> ticks;
    test::ObserverHooks hooks;
    hooks.on_tick = [&](uint64_t tick) { ticks.push_back(tick); };
    clock.observe(&hooks);
    const uint64_t words_before = 16'666'666 / BusClock::WINDOW_WRITE_NS;  // 6,666 words: 16,665,000 ns
    clock.window_writes(words_before);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(clock.ticks(), 0u);
    clock.window_writes(1);  // 16,667,500 ns
    EXPECT_EQ(ticks, std::vector<uint64_t>{1});
    // One long access passes several boundaries, and each gets its call.
    clock.window_writes(20'000);  // +50 ms
    EXPECT_EQ(ticks, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(clock.ticks(), clock.now_ns() * 60 / NS_PER_TICK_TIMES_60);
}

TEST(BusClockTest, CountsTheAccessesUpToTheNextTick) {
    // A run charged in pieces of that count is told of each tick after the
    // same access as the run charged one access at a time.
    for (uint64_t cost : {BusClock::WINDOW_WRITE_NS, BusClock::WINDOW_READ_NS, BusClock::PORT_WRITE_NS}) {
        SCOPED_TRACE(cost);
        const uint64_t run = 100'000;
        auto ticks_at = [&](bool in_pieces) {
            BusClock clock;
            std::vector<uint64_t> accesses;  // how many were charged at each tick
            uint64_t charged = 0;
            test::ObserverHooks hooks;
            hooks.on_tick = [&](uint64_t) { accesses.push_back(charged); };
            clock.observe(&hooks);
            while (charged < run) {
                uint64_t piece = in_pieces ? std::min(run - charged, clock.accesses_to_next_tick(cost)) : 1;
                charged += piece;
                if (cost == BusClock::WINDOW_WRITE_NS) clock.window_writes(piece);
                else if (cost == BusClock::WINDOW_READ_NS) clock.window_reads(piece);
                else for (uint64_t i = 0; i < piece; ++i) clock.port_write();
            }
            return accesses;
        };
        std::vector<uint64_t> one_by_one = ticks_at(false);
        ASSERT_GT(one_by_one.size(), 2u);
        EXPECT_EQ(ticks_at(true), one_by_one);
    }
    BusClock clock;
    EXPECT_EQ(clock.accesses_to_next_tick(BusClock::WINDOW_WRITE_NS), 6'667u);  // 16,667,500 ns passes 16,666,666.67
    clock.window_writes(6'666);
    EXPECT_EQ(clock.accesses_to_next_tick(BusClock::WINDOW_WRITE_NS), 1u);
}

TEST(BusClockTest, TellsWhenItStandsOnABoundary) {
    BusClock clock;
    EXPECT_TRUE(clock.on_tick_boundary());  // the start
    clock.port_write();
    EXPECT_FALSE(clock.on_tick_boundary());
    // 50 ms = 3 ticks exactly: 49,999 port writes of 1 us and one more.
    for (int i = 1; i < 50'000; ++i) clock.port_write();
    EXPECT_EQ(clock.now_ns(), 50'000'000u);
    EXPECT_TRUE(clock.on_tick_boundary());
    EXPECT_EQ(clock.ticks(), 3u);
}

TEST(BusClockTest, AHookThatThrowsLeavesTheClockConsistent) {
    BusClock clock;
    int calls = 0;
    test::ObserverHooks hooks;
    hooks.on_tick = [&](uint64_t) {
        ++calls;
        throw 42;
    };
    clock.observe(&hooks);
    EXPECT_THROW(clock.window_writes(100'000), int);  // 250 ms: 15 boundaries passed
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clock.ticks(), 1u);
    // The next access goes on with the boundaries still owed.
    hooks.on_tick = [&](uint64_t) { ++calls; };
    clock.port_write();
    EXPECT_EQ(calls, 15);
    EXPECT_EQ(clock.ticks(), 15u);
}

TEST(BusClockTest, TheAdapterChargesEveryWindowAccessAndPortWrite) {
    pc::Adapter adapter;
    BusClock clock;
    adapter.attach_clock(&clock);
    std::vector<uint16_t> row(640, 0x1234);
    struct Step {
        const char* what;
        std::function<void()> access;
        uint64_t cost;
    };
    const Step steps[] = {
        {"port_out16", [&] { adapter.port_out16(0x1CE, 0x02B2); }, BusClock::PORT_WRITE_NS},
        {"port_out8", [&] { adapter.port_out8(0x1CE, 0xB2); }, BusClock::PORT_WRITE_NS},
        {"window_store", [&] { adapter.window_store(0, 1); }, BusClock::WINDOW_WRITE_NS},
        {"window_load", [&] { (void)adapter.window_load(0); }, BusClock::WINDOW_READ_NS},
        {"copy_in", [&] { adapter.window_copy_in(0, row); }, 640 * BusClock::WINDOW_WRITE_NS},
        {"copy_out", [&] { adapter.window_copy_out(0, row); }, 640 * BusClock::WINDOW_READ_NS},
        // A run that wraps at the window's end is charged word by word.
        {"wrapping copy_in", [&] { adapter.window_copy_in(0xFFF0, row); }, 640 * BusClock::WINDOW_WRITE_NS},
        {"text_store", [&] { adapter.text_store(5, 0x0741); }, BusClock::WINDOW_WRITE_NS},
        {"text_load", [&] { (void)adapter.text_load(5); }, BusClock::WINDOW_READ_NS},
    };
    for (const Step& step : steps) {
        uint64_t before = clock.now_ns();
        step.access();
        EXPECT_EQ(clock.now_ns() - before, step.cost) << step.what;
    }
}

// The whole show on a virtual PC: the clock at the key wait is the sum of
// the costs of the traffic the adapter counted, and the two phases run at
// the period pace: a picture in under a second, a warp pass in about one.
TEST(BusClockTest, TheShowTakesTheTimeItsTrafficCosts) {
    test::TestPc machine;
    std::filesystem::copy_file(QUARVEL_EXE_PATH, machine.drive() / "QUARVEL.EXE");
    pc::VirtualPc& pc = machine.pc();
    uint64_t at_wait = 0;
    pc::AdapterTraffic traffic;
    // The picture loads end where the first warp pass reads its first row.
    uint64_t first_read_at = 0;
    test::ObserverHooks hooks;
    pc.observe(&hooks);
    hooks.on_tick = [&](uint64_t) {
        if (!first_read_at && pc.adapter.traffic().window_words_read > 0) first_read_at = pc.clock.now_ns();
    };
    hooks.on_first_key_wait = [&] {
        at_wait = pc.clock.now_ns();
        traffic = pc.adapter.traffic();
    };
    pc.dos.queue_keys(" ");
    pc::ProgramEnd end = host::run_program(pc);
    ASSERT_EQ(end.why, pc::ProgramEnd::Why::exit);
    EXPECT_EQ(at_wait, traffic.window_words_written * BusClock::WINDOW_WRITE_NS +
                           traffic.window_words_read * BusClock::WINDOW_READ_NS +
                           traffic.port_writes * BusClock::PORT_WRITE_NS);
    // Two pictures and eight passes of 640 x 480 words each way.
    EXPECT_EQ(traffic.window_words_read, 8u * 307200u);
    double picture_s = double(first_read_at) / 2 / 1e9;
    double pass_s = double(at_wait - first_read_at) / 8 / 1e9;
    EXPECT_GT(picture_s, 0.5);
    EXPECT_LT(picture_s, 1.0);
    EXPECT_GT(pass_s, 0.8);
    EXPECT_LT(pass_s, 1.2);
}

}  // namespace
