// A session of the whole show, with a display and a recorder of the test's
// own, on a memory drive: a tick for every 1/60 s of the bus clock, typed
// keys kept for the key wait, a wait with nothing typed handed to the
// display, an end asked for mid-show, the hold after an exit
// and keeping the broken-off screen after a break, and one recorded frame
// per tick with the last one at the key wait.
#include "session/session.h"

#include <gtest/gtest.h>

#include "viewers/headless/headless.h"
#include "watchers/recording.h"
#include "platform/host/host_platform.h"
#include "platform/shared_numbers.h"
#include "tests/support/credits_text.h"
#include "tests/support/files.h"
#include "tests/support/test_pc.h"

namespace {

using Why = pc::ProgramEnd::Why;

struct FakeViewer : host::Viewer {
    const char* name() const override { return "fake"; }
    bool takes_keys() const override { return true; }
    std::string tick(const pc::ScreenView& view) override {
        ++ticks;
        last_mode = view.mode;
        if (ticks == close_at) end_run();
        return ticks == type_at ? typed : "";
    }
    std::string wait_for_key(const pc::ScreenView& view) override {
        ++waits;
        wait_mode = view.mode;
        return key;
    }
    void hold_after_exit(const pc::ScreenView& view) override {
        ++holds_after_exit;
        hold_mode = view.mode;
    }
    void after_break(const pc::ScreenView& view) override {
        ++breaks;
        break_mode = view.mode;
    }
    void console_line(const std::string& line) override { console += line; }

    uint64_t ticks = 0, close_at = 0, type_at = 0;
    std::string typed, key = " ", console;
    int waits = 0, holds_after_exit = 0, breaks = 0;
    uint8_t last_mode = 0, wait_mode = 0, hold_mode = 0, break_mode = 0;
};

struct FakeRecorder : host::Recorder {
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

// The events a watcher heard, in order.
struct Log : host::Watcher {
    std::vector<std::string>* events;
    void first_key_wait(const pc::VirtualPc&) override { events->push_back("first key wait"); }
    void program_end(const pc::VirtualPc&, const pc::ProgramEnd&) override { events->push_back("end"); }
    bool close() override {
        events->push_back("close");
        return true;
    }
};

std::unique_ptr<pc::VirtualPc> show_machine() { return test::show_machine(QUARVEL_EXE_PATH); }

struct ShowSession {
    explicit ShowSession(std::unique_ptr<host::Viewer> shown = std::make_unique<FakeViewer>())
        : display(dynamic_cast<FakeViewer*>(shown.get())), session(show_machine(), std::move(shown)) {}
    pc::VirtualPc& pc() { return session.machine(); }
    pc::ProgramEnd run() { return session.run(host::run_program); }
    FakeViewer* display;
    host::Session session;
};

TEST(SessionTest, KeysTypedDuringTheShowAnswerTheKeyWait) {
    ShowSession s;
    s.display->type_at = 5;
    s.display->typed = "x";
    pc::ProgramEnd end = s.run();
    EXPECT_EQ(end.why, Why::exit);
    EXPECT_EQ(s.display->waits, 0) << "the typed key was waiting in DOS's buffer";
    EXPECT_EQ(s.display->ticks, s.pc().clock.ticks());
    EXPECT_GT(s.display->ticks, 500u) << "about ten seconds of show";
    EXPECT_EQ(s.display->console, test::credits_text());
    EXPECT_EQ(s.display->holds_after_exit, 1);
    EXPECT_EQ(s.display->hold_mode, MODE_TEXT);
    EXPECT_EQ(s.display->breaks, 0);
}

TEST(SessionTest, AKeyWaitWithNothingTypedAsksTheDisplay) {
    ShowSession s;
    s.display->key = "\x03";
    pc::ProgramEnd end = s.run();
    EXPECT_EQ(s.display->waits, 1);
    EXPECT_EQ(s.display->wait_mode, MODE_HICOLOR);
    EXPECT_EQ(end.why, Why::break_key);
    EXPECT_EQ(s.display->console, "^C\r\n");
    EXPECT_EQ(s.pc().adapter.mode(), MODE_HICOLOR) << "the break leaves the mode as it was";
    EXPECT_EQ(s.display->holds_after_exit, 0) << "no credits to hold";
    EXPECT_EQ(s.display->breaks, 1) << "the screen the break left is the display's to keep";
    EXPECT_EQ(s.display->break_mode, MODE_HICOLOR);
}

TEST(SessionTest, ADisplayThatEndsTheRunMidShowStopsItAtTheNextPlatformCall) {
    ShowSession s;
    s.display->close_at = 100;  // in the first warp pass
    pc::ProgramEnd end = s.run();
    EXPECT_EQ(end.why, Why::closed);
    EXPECT_EQ(s.display->ticks, 100u);
    EXPECT_EQ(s.pc().clock.ticks(), 100u) << "nothing ran on after the end was asked for";
    EXPECT_EQ(s.display->last_mode, MODE_HICOLOR);
    EXPECT_EQ(s.display->console, "");
    EXPECT_EQ(s.display->holds_after_exit, 0);
    EXPECT_EQ(s.display->breaks, 0);
    // The warp pass's buffers are still DOS's, given back when the PC goes.
    EXPECT_EQ(s.pc().dos.live_blocks(), 3u);
    EXPECT_EQ(s.pc().dos.open_handles(), 0u);
}

TEST(SessionTest, TheRecordingTakesAFramePerTickAndTheLastAtTheKeyWait) {
    ShowSession s(host::open_headless_viewer());
    auto recorder = std::make_unique<FakeRecorder>();
    FakeRecorder* recorded = recorder.get();
    s.session.add_watcher(std::make_unique<host::Recording>(std::move(recorder), "test.apng"));
    uint64_t ticks_at_wait = 0, ns_at_wait = 0;
    struct AtWait : host::Watcher {
        uint64_t *ticks, *ns;
        void first_key_wait(const pc::VirtualPc& pc) override {
            *ticks = pc.clock.ticks();
            *ns = pc.clock.now_ns();
        }
    };
    auto at_wait = std::make_unique<AtWait>();
    at_wait->ticks = &ticks_at_wait;
    at_wait->ns = &ns_at_wait;
    s.session.add_watcher(std::move(at_wait));
    s.pc().dos.queue_keys(" ");
    pc::ProgramEnd end = s.run();
    EXPECT_EQ(end.why, Why::exit);
    // One frame for each whole tick, one for the part since the last.
    ASSERT_NE(ns_at_wait * 60 % 1'000'000'000, 0u);
    EXPECT_EQ(recorded->captured, ticks_at_wait + 1);
    EXPECT_EQ(recorded->captured, (ns_at_wait * 60 + 999'999'999) / 1'000'000'000);
    // Nothing is recorded after the key wait, and the end finishes nothing more.
    EXPECT_EQ(recorded->finished, 1);
    EXPECT_TRUE(s.session.close());
}

// Headless is a display like the others: it shows nothing and takes no
// keys, so a key read finds only what was queued.
TEST(SessionTest, HeadlessAnswersKeyReadsFromTheQueueAlone) {
    ShowSession s(host::open_headless_viewer());
    std::vector<std::string> events;
    auto log = std::make_unique<Log>();
    log->events = &events;
    s.session.add_watcher(std::move(log));
    testing::internal::CaptureStdout();
    pc::ProgramEnd end = s.run();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(end.why, Why::keys_exhausted);
    EXPECT_EQ(out, "") << "no credits: the run ended at the key wait";
    EXPECT_EQ(events, (std::vector<std::string>{"first key wait", "end"}));
    EXPECT_TRUE(s.session.close());
    EXPECT_EQ(events.back(), "close");
}

}  // namespace
