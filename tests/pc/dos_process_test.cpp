// DOS services around the program: memory within a limit, console lines,
// the keyboard queue with DOS's break handling, and the exit.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>

#include "pc/directory_drive.h"
#include "pc/virtual_dos.h"
#include "tests/support/files.h"
#include "tests/support/observer_hooks.h"

namespace {

using Why = pc::ProgramEnd::Why;

class DosProcessTest : public testing::Test {
protected:
    DosProcessTest() {
        hooks_.on_console = [this](const std::string& text) { console_ += text; };
        dos_.observe(&hooks_);
    }
    // How read_key ended the run; fails the test when it returned instead.
    pc::ProgramEnd read_key_end() {
        try {
            uint8_t key = dos_.read_key();
            ADD_FAILURE() << "read_key returned " << int(key);
        } catch (const pc::ProgramEnd& end) {
            return end;
        }
        return {Why::exit, 0xEE};
    }

    test::TempDir tree_{"quarvel-pc"};
    test::ObserverHooks hooks_;
    pc::VirtualDos dos_{pc::open_directory_drive(tree_.path().string()), 1000};
    std::string console_;
};

TEST_F(DosProcessTest, AllocationsStayWithinTheMemoryLimit) {
    void* a = dos_.allocate(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dos_.allocate(401), nullptr);
    void* b = dos_.allocate(400);  // exactly to the limit
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dos_.memory_in_use(), 1000u);
    EXPECT_EQ(dos_.allocate(1), nullptr);
    EXPECT_EQ(dos_.live_blocks(), 2u);
    dos_.release(a);
    EXPECT_EQ(dos_.memory_in_use(), 400u);
    void* c = dos_.allocate(600);
    ASSERT_NE(c, nullptr);
    // Each block is its own: writing all of one leaves the other intact.
    std::memset(b, 0x11, 400);
    std::memset(c, 0x22, 600);
    EXPECT_EQ(static_cast<uint8_t*>(b)[399], 0x11);
    dos_.release(b);
    dos_.release(c);
    EXPECT_EQ(dos_.memory_in_use(), 0u);
    EXPECT_EQ(dos_.live_blocks(), 0u);
    EXPECT_EQ(dos_.allocate(65535), nullptr);
}

TEST_F(DosProcessTest, ReleaseIgnoresNullUnknownAndReleasedBlocks) {
    void* a = dos_.allocate(100);
    ASSERT_NE(a, nullptr);
    int on_stack = 0;
    dos_.release(nullptr);
    dos_.release(&on_stack);
    dos_.release(static_cast<uint8_t*>(a) + 1);
    EXPECT_EQ(dos_.live_blocks(), 1u);
    EXPECT_EQ(dos_.memory_in_use(), 100u);
    dos_.release(a);
    dos_.release(a);
    EXPECT_EQ(dos_.live_blocks(), 0u);
    EXPECT_EQ(dos_.memory_in_use(), 0u);
}

TEST_F(DosProcessTest, EmptyBlocksAreDistinctAndCostNothing) {
    void* a = dos_.allocate(0);
    void* b = dos_.allocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(dos_.memory_in_use(), 0u);
    EXPECT_EQ(dos_.live_blocks(), 2u);
}

TEST_F(DosProcessTest, FreshMemoryIsNotZeroed) {
    // As on DOS, a program gets whatever the memory held, never zeros.
    auto* block = static_cast<uint8_t*>(dos_.allocate(64));
    ASSERT_NE(block, nullptr);
    int zeros = 0;
    for (int i = 0; i < 64; ++i) zeros += block[i] == 0;
    EXPECT_EQ(zeros, 0);
}

TEST_F(DosProcessTest, ConsoleLinesEndInCarriageReturnLineFeed) {
    dos_.console_line("Hello");
    dos_.console_line("");
    dos_.console_line("World");
    EXPECT_EQ(console_, "Hello\r\n\r\nWorld\r\n");
    EXPECT_EQ(dos_.console_transcript(), "Hello\r\n\r\nWorld\r\n");
}

// Where console lines are shown is the observer's business: without one
// they reach the transcript alone, never the test's own standard output.
TEST(DosConsoleTest, WithoutAnObserverLinesStayInTheTranscript) {
    test::TempDir tree{"quarvel-pc"};
    pc::VirtualDos dos(pc::open_directory_drive(tree.path().string()));
    std::ostringstream captured;
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    dos.console_line("ATI video Mode 72h not supported by this Adapter");
    dos.console_write("no line end");
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), "");
    EXPECT_EQ(dos.console_transcript(), "ATI video Mode 72h not supported by this Adapter\r\nno line end");
}

TEST_F(DosProcessTest, KeysComeInOrderThenTheQueueRunsDry) {
    dos_.queue_keys("ab");
    dos_.queue_keys("\r");
    EXPECT_EQ(dos_.read_key(), 'a');
    EXPECT_EQ(dos_.read_key(), 'b');
    EXPECT_EQ(dos_.read_key(), '\r');
    pc::ProgramEnd end = read_key_end();
    EXPECT_EQ(end.why, Why::keys_exhausted);
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(dos_.counts().key_reads, 4u);
    EXPECT_EQ(console_, "");  // keys are read without echo
}

TEST_F(DosProcessTest, FirstKeyWaitIsAnnouncedOnceBeforeTheKeyIsAnswered) {
    int calls = 0;
    hooks_.on_first_key_wait = [&] {
        ++calls;
        dos_.queue_keys("xy");  // a front end may feed keys only now
    };
    EXPECT_EQ(dos_.read_key(), 'x');
    EXPECT_EQ(dos_.read_key(), 'y');
    EXPECT_EQ(read_key_end().why, Why::keys_exhausted);
    EXPECT_EQ(calls, 1);
}

TEST_F(DosProcessTest, FirstKeyWaitIsAnnouncedEvenWhenNoKeyComes) {
    int calls = 0;
    hooks_.on_first_key_wait = [&] { ++calls; };
    EXPECT_EQ(read_key_end().why, Why::keys_exhausted);
    EXPECT_EQ(calls, 1);
}

// The observer hears of every read, with the type-ahead's fill, and what it
// returns is queued before the read is answered.
TEST_F(DosProcessTest, TheObserverFeedsKeysAtEveryReadThatFindsNone) {
    std::vector<std::pair<bool, size_t>> waits;
    struct Feeder : pc::Observer {
        std::vector<std::pair<bool, size_t>>* waits;
        std::string key_wait(bool first, size_t queued) override {
            waits->push_back({first, queued});
            return queued == 0 ? "k" : "";
        }
    } feeder;
    feeder.waits = &waits;
    dos_.observe(&feeder);
    dos_.queue_keys("a");
    EXPECT_EQ(dos_.read_key(), 'a');
    EXPECT_EQ(dos_.read_key(), 'k');
    EXPECT_EQ(dos_.read_key(), 'k');
    EXPECT_EQ(waits, (std::vector<std::pair<bool, size_t>>{{true, 1}, {false, 0}, {false, 0}}));
}

// An end asked for by whoever watches comes at a key read that finds no
// key, as "closed"; keys already typed are still read first.
TEST_F(DosProcessTest, AnEndAskedForEndsTheReadThatFindsNoKey) {
    dos_.queue_keys("q");
    dos_.request_end();
    dos_.request_end();  // asked twice: the same
    EXPECT_TRUE(dos_.end_requested());
    EXPECT_EQ(dos_.read_key(), 'q');
    pc::ProgramEnd end = read_key_end();
    EXPECT_EQ(end.why, Why::closed);
    EXPECT_EQ(end.status, 0);
}

TEST_F(DosProcessTest, ControlCEchoesAndEndsTheProgramThroughBreakHandling) {
    dos_.queue_keys("\x03z");
    pc::ProgramEnd end = read_key_end();
    EXPECT_EQ(end.why, Why::break_key);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(console_, "^C\r\n");
    EXPECT_EQ(dos_.console_transcript(), "^C\r\n");
}

TEST_F(DosProcessTest, ExitEndsTheProgramWithItsStatus) {
    for (uint8_t status : {0, 1, 255}) {
        try {
            dos_.exit(status);
        } catch (const pc::ProgramEnd& end) {
            EXPECT_EQ(end.why, Why::exit);
            EXPECT_EQ(end.status, status);
            continue;
        }
        ADD_FAILURE() << "exit returned";
    }
}

}  // namespace
