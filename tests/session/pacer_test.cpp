// The pacer against a clock and a sleep of the test's own.
#include "session/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::Pacer;
using namespace std::chrono_literals;

// A wall clock that moves only when the pacer sleeps, or when told to.
struct FakeWall {
    std::chrono::nanoseconds now{1'000'000};
    std::vector<std::chrono::nanoseconds> sleeps;
    Pacer pacer(double speed) {
        return Pacer(
            speed, [this] { return now; },
            [this](std::chrono::nanoseconds span) {
                sleeps.push_back(span);
                now += span;
            });
    }
};

TEST(PacerTest, SleepsUntilTheWallClockReachesEmulatedTimeOverSpeed) {
    struct Case {
        double speed;
        uint64_t emulated_ns;
        std::chrono::nanoseconds sleep;
    };
    const Case cases[] = {
        {1.0, 16'666'667, 16'666'667ns},
        {2.0, 16'666'667, 8'333'333ns},
        {0.5, 10'000'000, 20'000'000ns},
        {8.0, 1'000'000'000, 125'000'000ns},
    };
    for (const Case& c : cases) {
        FakeWall wall;
        Pacer pacer = wall.pacer(c.speed);
        pacer.restart(0);
        pacer.pace(c.emulated_ns);
        ASSERT_EQ(wall.sleeps.size(), 1u) << c.speed;
        EXPECT_EQ(wall.sleeps[0], c.sleep) << c.speed;
    }
}

TEST(PacerTest, AHostThatKeepsUpSleepsOnlyTheDifference) {
    FakeWall wall;
    Pacer pacer = wall.pacer(1.0);
    pacer.restart(0);
    wall.now += 10ms;  // the host took 10 ms for 16.7 ms of emulated time
    pacer.pace(16'666'667);
    ASSERT_EQ(wall.sleeps.size(), 1u);
    EXPECT_EQ(wall.sleeps[0], 6'666'667ns);
}

TEST(PacerTest, FallingFarBehindStartsAfreshInsteadOfRacing) {
    FakeWall wall;
    Pacer pacer = wall.pacer(1.0);
    pacer.restart(0);
    wall.now += 500ms;  // a stall
    pacer.pace(16'666'667);
    EXPECT_TRUE(wall.sleeps.empty());
    // From the stall on, the next tick is paced from where the host is.
    pacer.pace(33'333'334);
    ASSERT_EQ(wall.sleeps.size(), 1u);
    EXPECT_EQ(wall.sleeps[0], 16'666'667ns);
    // A small lag is made up by sleeping less later, not started afresh.
    wall.now += 16'666'667ns + 50ms;
    pacer.pace(50'000'001);
    EXPECT_EQ(wall.sleeps.size(), 1u);
    pacer.pace(150'000'001);
    ASSERT_EQ(wall.sleeps.size(), 2u);
    EXPECT_EQ(wall.sleeps[1], 100ms - 50ms);
}

TEST(PacerTest, RestartForgetsTimeSpentOutsideTheShow) {
    FakeWall wall;
    Pacer pacer = wall.pacer(1.0);
    pacer.restart(0);
    pacer.pace(16'666'667);
    wall.now += 30s;  // a key wait
    pacer.restart(16'666'667);
    pacer.pace(33'333'334);
    ASSERT_EQ(wall.sleeps.size(), 2u);
    EXPECT_EQ(wall.sleeps[1], 16'666'667ns);
}

}  // namespace
