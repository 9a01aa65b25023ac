// The hooks of a run, with a display and a recorder of the test's own: a
// tick for every 1/60 s of the bus clock, typed keys kept for the key wait,
// a wait with nothing typed handed to the display, closing mid-show, and
// one recorded frame per tick with the last one at the key wait.
#include "frontends/show_hooks.h"

#include <gtest/gtest.h>

#include "tests/support/credits_text.h"
#include "tests/support/test_pc.h"
#include "platform/shared_numbers.h"

namespace {

struct FakeDisplay : frontends::LiveDisplay {
    std::string tick(const pc::ScreenView& view) override {
        ++ticks;
        last_mode = view.mode;
        if (ticks == close_at) throw pc::ProgramEnd{pc::ProgramEnd::Why::closed, 0};
        return ticks == type_at ? typed : "";
    }
    void show(const pc::ScreenView&) override {}
    std::string wait_for_key(const pc::ScreenView& view) override {
        ++waits;
        wait_mode = view.mode;
        return key;
    }
    void linger(const pc::ScreenView&) override {}
    uint64_t frames_presented() const override { return 0; }

    uint64_t ticks = 0, close_at = 0, type_at = 0;
    std::string typed, key = " ";
    int waits = 0;
    uint8_t last_mode = 0, wait_mode = 0;
};

struct FakeRecorder : frontends::Recorder {
    void capture(const pc::ScreenView& view) override {
        ++captured;
        last_changes = view.changes;
    }
    std::string finish() override {
        ++finished;
        return {};
    }
    uint64_t frames() const override { return captured; }
    uint64_t captured = 0, last_changes = 0;
    int finished = 0;
};

class ShowHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(QUARVEL_EXE_PATH, machine.drive() / "QUARVEL.EXE");
        pc().dos.console_sink = [this](const std::string& line) { console += line; };
    }
    pc::VirtualPc& pc() { return machine.pc(); }
    pc::ProgramEnd run(frontends::ShowHooks& hooks) {
        pc().dos.on_first_key_wait = [&] { hooks.end_recording(); };
        return host::run_program(pc());
    }
    test::TestPc machine;
    std::string console;
};

TEST_F(ShowHooksTest, KeysTypedDuringTheShowAnswerTheKeyWait) {
    FakeDisplay display;
    display.type_at = 5;
    display.typed = "x";
    frontends::ShowHooks hooks(pc(), {&display, nullptr, std::nullopt});
    pc::ProgramEnd end = run(hooks);
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
    EXPECT_EQ(display.waits, 0) << "the typed key was waiting in DOS's buffer";
    EXPECT_EQ(display.ticks, pc().clock.ticks());
    EXPECT_GT(display.ticks, 500u) << "about ten seconds of show";
    EXPECT_EQ(console, test::credits_text());
}

TEST_F(ShowHooksTest, AKeyWaitWithNothingTypedAsksTheDisplay) {
    FakeDisplay display;
    display.key = "\x03";
    frontends::ShowHooks hooks(pc(), {&display, nullptr, std::nullopt});
    pc::ProgramEnd end = run(hooks);
    EXPECT_EQ(display.waits, 1);
    EXPECT_EQ(display.wait_mode, MODE_HICOLOR);
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::break_key);
    EXPECT_EQ(console, "^C\r\n");
    EXPECT_EQ(pc().adapter.mode(), MODE_HICOLOR) << "the break leaves the mode as it was";
}

TEST_F(ShowHooksTest, ClosingTheDisplayMidShowEndsTheRunThere) {
    FakeDisplay display;
    display.close_at = 100;  // in the first warp pass
    frontends::ShowHooks hooks(pc(), {&display, nullptr, std::nullopt});
    pc::ProgramEnd end = run(hooks);
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::closed);
    EXPECT_EQ(display.ticks, 100u);
    EXPECT_EQ(pc().clock.ticks(), 100u) << "nothing ran on after the close";
    EXPECT_EQ(display.last_mode, MODE_HICOLOR);
    EXPECT_EQ(console, "");
    // The warp pass's buffers are still DOS's, given back when the PC goes.
    EXPECT_EQ(pc().dos.live_blocks(), 3u);
    EXPECT_EQ(pc().dos.open_handles(), 0u);
}

TEST_F(ShowHooksTest, TheRecorderTakesAFramePerTickAndTheLastAtTheKeyWait) {
    FakeRecorder recorder;
    uint64_t ticks_at_wait = 0, ns_at_wait = 0;
    frontends::ShowHooks hooks(pc(), {nullptr, &recorder, std::nullopt});
    pc().dos.queue_keys(" ");
    pc().dos.on_first_key_wait = [&] {
        ticks_at_wait = pc().clock.ticks();
        ns_at_wait = pc().clock.now_ns();
        EXPECT_EQ(hooks.end_recording(), "");
    };
    pc::ProgramEnd end = host::run_program(pc());
    EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
    // One frame for each whole tick, one for the part since the last.
    ASSERT_NE(ns_at_wait * 60 % 1'000'000'000, 0u);
    EXPECT_EQ(recorder.captured, ticks_at_wait + 1);
    EXPECT_EQ(recorder.captured, (ns_at_wait * 60 + 999'999'999) / 1'000'000'000);
    EXPECT_EQ(recorder.finished, 1);
    // Nothing is recorded after the key wait, and ending again does nothing.
    EXPECT_EQ(hooks.end_recording(), "");
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_GT(pc().clock.ticks(), 0u);
}

TEST_F(ShowHooksTest, TheHooksComeOffWithTheWatchers) {
    FakeDisplay display;
    {
        frontends::ShowHooks hooks(pc(), {&display, nullptr, 2.0});
        EXPECT_TRUE(pc().clock.on_tick);
        EXPECT_TRUE(pc().dos.key_source);
    }
    EXPECT_FALSE(pc().clock.on_tick);
    EXPECT_FALSE(pc().dos.key_source);
}

}  // namespace
