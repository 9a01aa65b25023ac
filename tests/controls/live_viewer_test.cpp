// The live core through a whole show, on a display and a clock of the
// test's own: one table of what a person does (pause, step, the pace, the
// key wait, F12, Ctrl+C, a seek, --loop) and what the run does and reports.
// The clock moves only when the pacer sleeps or the display waits for
// input, so the pace is measured on it and not on the host's.
#include "controls/live_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/shared_numbers.h"
#include "session/session.h"
#include "tests/support/files.h"
#include "tests/support/test_pc.h"

namespace {

using host::LiveInput;
using host::LiveState;
using namespace std::chrono_literals;

constexpr uint64_t TICK_NS = 1'000'000'000 / 60;
uint64_t tick_of(uint64_t ns) { return ns * 60 / 1'000'000'000; }

// A report the display heard: the state, the bus clock then, and the frame
// on the screen then.
struct Report {
    LiveState state;
    uint64_t ns;
    uint64_t frame;
    std::chrono::nanoseconds wall;
};

// What the display saw at one look for input.
struct Look {
    LiveState state;
    uint64_t ns;
    uint64_t frame;
    uint64_t presented;
};

class Scripted final : public host::LiveViewer {
public:
    using Script = std::function<LiveInput(Scripted&)>;

    Scripted(host::LiveTraits traits, std::chrono::nanoseconds& now, Script script)
        : LiveViewer(traits, clock_of(now)), now_(now), script_(std::move(script)) {}

    const char* name() const override { return "scripted"; }
    void console_line(const std::string& line) override { console += line; }

    uint64_t ns() const { return run() ? run()->emulated_ns() : 0; }
    // Ends this run for another on the display, as pictures dropped do.
    void end_for_next() { end_run_for_next(); }
    bool reported(LiveState state) const {
        for (const Report& r : reports)
            if (r.state == state) return true;
        return false;
    }
    // Looks in the state given, since it was last reported.
    size_t looks_in(LiveState state) const {
        size_t n = 0;
        for (auto it = looks.rbegin(); it != looks.rend() && it->state == state; ++it) ++n;
        return n;
    }

    std::vector<Report> reports;
    std::vector<Look> looks;
    uint64_t frame = 0;  // a hash of the last frame put up
    std::string console;

private:
    static host::LiveClock clock_of(std::chrono::nanoseconds& now) {
        host::LiveClock clock;
        clock.now = [&now] { return now; };
        clock.sleep = [&now](std::chrono::nanoseconds span) { now += span; };
        return clock;
    }

    bool present_frame(const host::LiveFrame& shown, const pc::ScreenView&, const host::LiveStatus&) override {
        uint64_t hash = 1469598103934665603u;
        for (size_t i = 0; i < size_t(shown.width) * size_t(shown.height); ++i) hash = (hash ^ shown.pixels[i]) * 1099511628211u;
        frame = hash;
        return true;
    }
    LiveInput take_input(std::chrono::milliseconds wait) override {
        now_ += wait;  // waiting for a person takes time
        looks.push_back({state(), ns(), frame, frames_presented()});
        return script_(*this);
    }
    std::chrono::milliseconds present_interval(const pc::ScreenView&) const override { return 12ms; }
    void reported(LiveState state, const pc::ScreenView&) override { reports.push_back({state, ns(), frame, now_}); }

    std::chrono::nanoseconds& now_;
    Script script_;
};

std::unique_ptr<pc::VirtualPc> show_machine() { return test::show_machine(QUARVEL_EXE_PATH); }

LiveInput keys(std::string typed) {
    LiveInput input;
    input.any_key = !typed.empty();
    input.keys = std::move(typed);
    return input;
}
LiveInput pause(bool hold) {
    LiveInput input;
    input.pause = hold;
    return input;
}
LiveInput step() {
    LiveInput input;
    input.steps = 1;
    return input;
}

const std::string F12("\0\x86", 2), SHIFT_F12("\0\x88", 2);
constexpr uint64_t MID_SHOW = 2'000'000'000;  // two seconds in: the first picture builds up

struct Case {
    const char* name;
    std::optional<double> speed;
    host::LiveTraits traits;
    Scripted::Script script;
    pc::ProgramEnd::Why why;
    std::vector<LiveState> states;
    std::function<void(const Scripted&, std::chrono::nanoseconds wall)> check;
};

// A run's script until the key wait, and a space there and at the end.
Scripted::Script then_a_key(Scripted::Script show) {
    return [show](Scripted& d) {
        if (d.state() == LiveState::key_wait || d.state() == LiveState::ended) return keys(" ");
        return show(d);
    };
}

host::LiveTraits traits_with(std::function<void(host::LiveTraits&)> set) {
    host::LiveTraits traits;
    set(traits);
    return traits;
}

// At a pause, the bus clock and the frame at the report and at each of 20
// looks after it are one.
void expect_held(const Scripted& d, size_t report) {
    const Report& held = d.reports.at(report);
    size_t looks = 0;
    for (const Look& look : d.looks)
        if (look.state == held.state && look.ns == held.ns) {
            EXPECT_EQ(look.frame, held.frame);
            ++looks;
        }
    EXPECT_GE(looks, 20u);
    for (const Look& look : d.looks)
        if (look.state == held.state && look.ns != held.ns && look.ns > held.ns && tick_of(look.ns) == tick_of(held.ns))
            ADD_FAILURE() << "the clock moved while held: " << held.ns << " to " << look.ns;
}

const Case CASES[] = {
    {"a pause is reported once held; the clock and the frame stand until Resume", 1.0, {},
     then_a_key([asked = false](Scripted& d) mutable {
         if (!asked && d.ns() >= MID_SHOW) return asked = true, pause(true);
         if (d.state() == LiveState::paused && d.looks_in(LiveState::paused) >= 20) return pause(false);
         return LiveInput{};
     }),
     pc::ProgramEnd::Why::exit,
     {LiveState::running, LiveState::paused, LiveState::running, LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) {
         EXPECT_EQ(tick_of(d.reports[1].ns), tick_of(MID_SHOW)) << "held at the tick it was asked at";
         expect_held(d, 1);
     }},
    {"Shift+F12 pauses and goes on as the pause request does", 1.0, {},
     then_a_key([asked = false](Scripted& d) mutable {
         if (!asked && d.ns() >= MID_SHOW) return asked = true, keys(SHIFT_F12);
         if (d.state() == LiveState::paused && d.looks_in(LiveState::paused) >= 20) return keys(SHIFT_F12);
         return LiveInput{};
     }),
     pc::ProgramEnd::Why::exit,
     {LiveState::running, LiveState::paused, LiveState::running, LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) { expect_held(d, 1); }},
    {"Step runs exactly one tick and holds again", 1.0, {},
     then_a_key([asked = false, stepped = false](Scripted& d) mutable {
         if (!asked && d.ns() >= MID_SHOW) return asked = true, pause(true);
         if (d.state() == LiveState::paused && d.looks_in(LiveState::paused) >= 20) {
             if (!stepped) return stepped = true, step();
             return pause(false);
         }
         return LiveInput{};
     }),
     pc::ProgramEnd::Why::exit,
     {LiveState::running, LiveState::paused, LiveState::stepping, LiveState::paused, LiveState::running,
      LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) {
         EXPECT_EQ(d.reports[2].ns, d.reports[1].ns) << "the step begins where the pause held";
         EXPECT_EQ(tick_of(d.reports[3].ns), tick_of(d.reports[1].ns) + 1);
         EXPECT_NE(d.reports[3].frame, d.reports[1].frame) << "the picture built a tick further";
         expect_held(d, 1);
         expect_held(d, 3);
     }},
    {"a step asked while running does nothing", 1.0, {},
     then_a_key([asked = false](Scripted& d) mutable {
         if (!asked && d.ns() >= MID_SHOW) return asked = true, step();
         return LiveInput{};
     }),
     pc::ProgramEnd::Why::exit, {LiveState::running, LiveState::key_wait, LiveState::ended}, nullptr},
    {"the key wait holds the clock until a key", 1.0, {},
     [](Scripted& d) {
         if (d.state() == LiveState::key_wait && d.looks_in(LiveState::key_wait) > 20) return keys(" ");
         if (d.state() == LiveState::ended) return keys(" ");
         return LiveInput{};
     },
     pc::ProgramEnd::Why::exit, {LiveState::running, LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) { expect_held(d, 1); }},
    {"F12 leaves mid-show at once", 1.0, {},
     [](Scripted& d) { return d.ns() >= MID_SHOW ? keys(F12) : LiveInput{}; }, pc::ProgramEnd::Why::closed,
     {LiveState::running},
     [](const Scripted& d, std::chrono::nanoseconds) {
         EXPECT_EQ(tick_of(d.ns()), tick_of(MID_SHOW)) << "nothing ran on after F12";
         EXPECT_EQ(d.console, "");
     }},
    {"Ctrl+C at the key wait is DOS's break, and the screen stays until a key", 1.0, {},
     [](Scripted& d) {
         if (d.state() == LiveState::key_wait) return keys("\x03");
         if (d.state() == LiveState::ended) return keys(" ");
         return LiveInput{};
     },
     pc::ProgramEnd::Why::break_key, {LiveState::running, LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) { EXPECT_EQ(d.console, "^C\r\n"); }},
    {"where a second Ctrl+C leaves, two during the show leave", 1.0,
     traits_with([](host::LiveTraits& t) { t.second_break_leaves = true; }),
     [](Scripted& d) { return d.ns() >= MID_SHOW ? keys("\x03") : LiveInput{}; }, pc::ProgramEnd::Why::closed,
     {LiveState::running}, nullptr},
    {"a seek runs unseen to its moment and holds there", 1.0,
     traits_with([](host::LiveTraits& t) {
         t.seek_ns = MID_SHOW;
         t.pause_at_seek = true;
     }),
     then_a_key([](Scripted& d) {
         return d.state() == LiveState::paused && d.looks_in(LiveState::paused) >= 20 ? pause(false) : LiveInput{};
     }),
     pc::ProgramEnd::Why::exit,
     {LiveState::paused, LiveState::running, LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) {
         EXPECT_EQ(tick_of(d.reports[0].ns), tick_of(MID_SHOW));
         expect_held(d, 0);
     }},
    {"--loop keeps the credits up a moment, then goes on by itself", 1.0,
     traits_with([](host::LiveTraits& t) { t.loop = true; }),
     [](Scripted& d) { return d.state() == LiveState::key_wait ? keys(" ") : LiveInput{}; }, pc::ProgramEnd::Why::exit,
     {LiveState::running, LiveState::key_wait, LiveState::ended},
     [](const Scripted& d, std::chrono::nanoseconds) {
         size_t looks = d.looks_in(LiveState::ended);
         EXPECT_EQ(looks, size_t(host::LiveViewer::LOOP_HOLD / host::LiveViewer::WAIT_SLICE));
     }},
};

TEST(LiveViewerTest, WhatAPersonDoesAndWhatTheRunReports) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::chrono::nanoseconds now = 1h;
        auto shown = std::make_unique<Scripted>(c.traits, now, c.script);
        Scripted& d = *shown;
        host::Session session(show_machine(), std::move(shown), c.speed);
        auto start = now;
        pc::ProgramEnd end = session.run(host::run_program);
        EXPECT_EQ(end.why, c.why);
        std::vector<LiveState> states;
        for (const Report& r : d.reports) states.push_back(r.state);
        std::vector<std::string> names, expected;
        for (LiveState s : states) names.push_back(host::live_state_name(s));
        for (LiveState s : c.states) expected.push_back(host::live_state_name(s));
        ASSERT_EQ(names, expected);
        if (c.check) c.check(d, now - start);
        session.close();
    }
}

// A run ended for the next one on the same display lets go of whatever
// holds it (the pause, the key wait, the credits) at once, and the next
// round runs unheld to its own key wait.
TEST(LiveViewerTest, ARunEndedForTheNextLeavesItsHoldAndTheNextRoundRunsUnheld) {
    struct NextCase {
        const char* name;
        LiveState at;  // where the run is ended for the next
        pc::ProgramEnd::Why why;
    };
    const NextCase cases[] = {
        {"paused", LiveState::paused, pc::ProgramEnd::Why::closed},
        {"at the key wait", LiveState::key_wait, pc::ProgramEnd::Why::closed},
        {"at the credits", LiveState::ended, pc::ProgramEnd::Why::exit},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::nanoseconds now = 1h;
        bool second_round = false, asked = false;
        size_t before = 0;  // the reports before the second round
        size_t second_held_looks = 0;  // looks of the second round while it stood paused
        std::optional<std::chrono::nanoseconds> ended_at;
        auto shown = std::make_unique<Scripted>(host::LiveTraits{}, now, [&](Scripted& d) {
            if (second_round) {
                // The round's first look comes before its first report, in
                // the state the first round left; any look after in paused
                // is a hold (let go after 20, and told below).
                if (d.state() == LiveState::paused)
                    return ++second_held_looks >= 20 ? pause(false) : LiveInput{};
                if (d.reports.size() == before) return LiveInput{};
                return d.state() == LiveState::key_wait || d.state() == LiveState::ended ? keys(" ") : LiveInput{};
            }
            if (c.at == LiveState::paused && !asked && d.ns() >= MID_SHOW) return asked = true, pause(true);
            if (!ended_at && d.state() == c.at && d.looks_in(c.at) >= 20) {
                ended_at = now;
                d.end_for_next();
                return LiveInput{};
            }
            if (!ended_at && d.state() == c.at) return LiveInput{};  // waits there
            // A hold that went on after is let go, so that it fails the
            // checks below rather than waiting for ever.
            if (d.state() == LiveState::paused) return pause(false);
            return d.state() == LiveState::key_wait || d.state() == LiveState::ended ? keys(" ") : LiveInput{};
        });
        Scripted& d = *shown;
        host::Session first(show_machine(), std::move(shown), 1.0);
        EXPECT_EQ(first.run(host::run_program).why, c.why);
        ASSERT_TRUE(ended_at);
        EXPECT_LT(now - *ended_at, host::LiveViewer::WAIT_SLICE) << "the hold waited on";
        EXPECT_FALSE(d.ending()) << "the person has not left";
        auto display = first.release_viewer();
        first.close();

        second_round = true;
        before = d.reports.size();
        host::Session next(show_machine(), std::move(display), 1.0);
        EXPECT_EQ(next.run(host::run_program).why, pc::ProgramEnd::Why::exit);
        std::vector<std::string> names;
        for (size_t i = before; i < d.reports.size(); ++i) names.push_back(host::live_state_name(d.reports[i].state));
        EXPECT_EQ(names, (std::vector<std::string>{"running", "key-wait", "ended"}));
        EXPECT_LE(second_held_looks, 1u) << "the next round was held";
        next.close();
    }
}

TEST(LiveViewerTest, ThePaceIsTheBusClocksOverTheSpeedOnTheRunsOwnClock) {
    for (double speed : {0.5, 1.0, 4.0}) {
        SCOPED_TRACE(speed);
        std::chrono::nanoseconds now = 1h;
        auto shown = std::make_unique<Scripted>(host::LiveTraits{}, now, [](Scripted& d) {
            return d.state() == LiveState::key_wait || d.state() == LiveState::ended ? keys(" ") : LiveInput{};
        });
        Scripted& d = *shown;
        host::Session session(show_machine(), std::move(shown), speed);
        session.run(host::run_program);
        ASSERT_GE(d.reports.size(), 2u);
        const Report &first = d.reports[0], &wait = d.reports[1];
        ASSERT_EQ(wait.state, LiveState::key_wait);
        // The host here takes no time: the wall clock moved by the pacer's
        // sleeps alone, to each tick's moment; the key wait comes within the
        // tick after the last one paced.
        double expected = double(wait.ns - first.ns) / speed;
        EXPECT_NEAR(double((wait.wall - first.wall).count()), expected, double(TICK_NS) / speed);
        EXPECT_GT(tick_of(wait.ns), 500u) << "about ten seconds of show";
        session.close();
    }
}

}  // namespace
