// The bus clock: tick boundaries in exact integer time, the observer told
// of each tick, the clock driven by the adapter's traffic at its model's
// costs, over single accesses and a whole run.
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

TEST(BusClockTest, TicksFallExactlyOnSixtiethsOfASecond) {
    // 16,666,666.67 ns a tick: the first boundary is passed at the access
    // that reaches 16,666,667 ns, not one access earlier.
    BusClock clock;
    std::vector<uint64_t> ticks;
    test::ObserverHooks hooks;
    hooks.on_tick = [&](uint64_t tick) { ticks.push_back(tick); };
    clock.observe(&hooks);
    clock.advance(16'666'666);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(clock.ticks(), 0u);
    clock.advance(1);  // 16,666,667 ns
    EXPECT_EQ(ticks, std::vector<uint64_t>{1});
    // One long access passes several boundaries, and each gets its call.
    clock.advance(50'000'000);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(clock.ticks(), clock.now_ns() * 60 / NS_PER_TICK_TIMES_60);
}

TEST(BusClockTest, CountsTheAccessesUpToTheNextTick) {
    // A run charged in pieces of that count is told of each tick after the
    // same access as the run charged one access at a time.
    // Costs of the period bus and one that does not divide a tick evenly.
    for (uint64_t cost : {pc::PERIOD_BUS_COSTS.window_write_ns, pc::PERIOD_BUS_COSTS.window_read_ns, uint64_t(1'234)}) {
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
                clock.advance(piece * cost);
            }
            return accesses;
        };
        std::vector<uint64_t> one_by_one = ticks_at(false);
        ASSERT_GT(one_by_one.size(), 2u);
        EXPECT_EQ(ticks_at(true), one_by_one);
    }
    BusClock clock;
    EXPECT_EQ(clock.accesses_to_next_tick(2'500), 6'667u);  // 16,667,500 ns passes 16,666,666.67
    clock.advance(6'666 * 2'500);
    EXPECT_EQ(clock.accesses_to_next_tick(2'500), 1u);
}

TEST(BusClockTest, TellsWhenItStandsOnABoundary) {
    BusClock clock;
    EXPECT_TRUE(clock.on_tick_boundary());  // the start
    clock.advance(1000);
    EXPECT_FALSE(clock.on_tick_boundary());
    // 50 ms = 3 ticks exactly: 49,999 accesses of 1 us and one more.
    for (int i = 1; i < 50'000; ++i) clock.advance(1000);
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
    EXPECT_THROW(clock.advance(250'000'000), int);  // 15 boundaries passed
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clock.ticks(), 1u);
    // The next access goes on with the boundaries still owed.
    hooks.on_tick = [&](uint64_t) { ++calls; };
    clock.advance(1000);
    EXPECT_EQ(calls, 15);
    EXPECT_EQ(clock.ticks(), 15u);
}

// Each access at its model's cost: a card on another bus, with costs unlike
// the period bus's and unlike each other.
TEST(BusClockTest, TheAdapterChargesEveryWindowAccessAndPortWriteAtItsModelsCosts) {
    pc::AdapterModel model = pc::adapter_model(pc::AdapterKind::hicolor);
    model.bus = {.window_write_ns = 7, .window_read_ns = 3, .port_write_ns = 11};
    const pc::BusCosts& bus = model.bus;
    pc::Adapter adapter(model);
    BusClock clock;
    adapter.attach_clock(&clock);
    std::vector<uint16_t> row(640, 0x1234);
    struct Step {
        const char* what;
        std::function<void()> access;
        uint64_t cost;
    };
    const Step steps[] = {
        {"port_out16", [&] { adapter.port_out16(0x1CE, 0x02B2); }, bus.port_write_ns},
        {"port_out8", [&] { adapter.port_out8(0x1CE, 0xB2); }, bus.port_write_ns},
        {"window_store", [&] { adapter.window_store(0, 1); }, bus.window_write_ns},
        {"window_load", [&] { (void)adapter.window_load(0); }, bus.window_read_ns},
        {"copy_in", [&] { adapter.window_copy_in(0, row); }, 640 * bus.window_write_ns},
        {"copy_out", [&] { adapter.window_copy_out(0, row); }, 640 * bus.window_read_ns},
        // A run that wraps at the window's end is charged word by word.
        {"wrapping copy_in", [&] { adapter.window_copy_in(0xFFF0, row); }, 640 * bus.window_write_ns},
        {"text_store", [&] { adapter.text_store(5, 0x0741); }, bus.window_write_ns},
        {"text_load", [&] { (void)adapter.text_load(5); }, bus.window_read_ns},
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
    const pc::BusCosts& bus = pc.adapter.model().bus;
    EXPECT_EQ(at_wait, traffic.window_words_written * bus.window_write_ns +
                           traffic.window_words_read * bus.window_read_ns + traffic.port_writes * bus.port_write_ns);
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
