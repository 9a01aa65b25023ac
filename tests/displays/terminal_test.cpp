// The terminal view in a tmux pane: it draws, a key sent to it ends the key
// wait and the credits follow on the terminal itself; Ctrl+C breaks; a
// signal mid-show ends the run; and on every way out the terminal's
// settings are what they were before (stty -g the same).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/live_tools.h"
#include "tests/support/scratch_dir_test.h"

namespace {

using namespace live;

constexpr const char* HALF_BLOCKS[] = {"\xE2\x96\x80", "\xE2\x96\x84"};

bool shows_half_blocks(const std::string& screen) {
    for (const char* block : HALF_BLOCKS)
        if (screen.find(block) != std::string::npos) return true;
    return false;
}

class TerminalTest : public test::ScratchDirTest {
protected:
    TerminalTest() : ScratchDirTest("quarvel-terminal") {}
    void SetUp() override {
        if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
        ScratchDirTest::SetUp();
    }
    void TearDown() override {
        tmux.reset();
        ScratchDirTest::TearDown();
    }
    // Runs quarvel in a pane between two stty -g; in the background when
    // its pid is wanted (its keys then come from /dev/tty).
    void start(const std::string& arguments, bool background = false) {
        std::ofstream script(dir / "run.sh");
        script << "stty -g > stty.before\n";
        // Under the leak checker, what the libraries keep is theirs (the
        // emulated 386's Unicorn, ended mid-run).
        std::string command = "LSAN_OPTIONS=suppressions='" QUARVEL_LSAN_SUPPRESSIONS "' '" + QUARVEL +
                              "' --display terminal " + arguments;
        if (background)
            script << command << " & echo $! > quarvel.pid; wait $!\n";
        else
            script << command << "\n";
        script << "echo $? > status.txt\nstty -g > stty.after\nexec sleep 600\n";
        script.close();
        tmux.emplace(100, 40, "sh run.sh", dir.string());
    }
    bool screen_shows(const std::string& text, std::chrono::milliseconds timeout = 30s) {
        return eventually([&] { return tmux->capture().find(text) != std::string::npos; }, timeout);
    }
    std::optional<int> status(std::chrono::milliseconds timeout = 20s) {
        std::string text;
        eventually([&] { return !(text = read_text((dir / "status.txt").string())).empty(); }, timeout);
        if (text.empty()) return std::nullopt;
        return std::stoi(text);
    }
    void expect_terminal_restored() {
        EXPECT_TRUE(eventually([&] { return !read_text((dir / "stty.after").string()).empty(); }, 10s));
        std::string before = read_text((dir / "stty.before").string());
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(read_text((dir / "stty.after").string()), before);
        // The alternate screen is left: the picture is gone from the pane.
        EXPECT_FALSE(shows_half_blocks(tmux->capture()));
    }

    std::optional<Tmux> tmux;
};

TEST_F(TerminalTest, ItDrawsAKeyEndsTheWaitAndTheCreditsFollow) {
    start("--turbo");
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    std::string screen = tmux->capture();
    EXPECT_TRUE(shows_half_blocks(screen)) << screen;
    EXPECT_NE(screen.find("QUARVEL.EXE, mode 72h"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("by the quarvel developers"), std::string::npos) << "no credits before the key";
    tmux->send_keys("Space");
    EXPECT_EQ(status(), 0);
    expect_terminal_restored();
    EXPECT_TRUE(screen_shows("by the quarvel developers", 5s)) << tmux->capture();
}

TEST_F(TerminalTest, AFunctionKeyEndsTheWaitToo) {
    start("--turbo");
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    tmux->send_keys("F1");
    EXPECT_EQ(status(), 0);
    expect_terminal_restored();
    EXPECT_TRUE(screen_shows("by the quarvel developers", 5s)) << tmux->capture();
}

TEST_F(TerminalTest, CtrlCAtTheKeyWaitBreaksAsDosDoes) {
    start("--turbo");
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    tmux->send_keys("C-c");
    EXPECT_EQ(status(), 0);
    expect_terminal_restored();
    std::string screen = tmux->capture();
    EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("by the quarvel developers"), std::string::npos) << screen;
}

TEST_F(TerminalTest, F12LeavesMidShowAtOnce) {
    start("");  // paced: about ten seconds of show
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("(F12 leaves)"), std::string::npos) << tmux->capture();
    tmux->send_keys("F12");
    EXPECT_EQ(status(5s), 0);
    expect_terminal_restored();
    EXPECT_EQ(tmux->capture().find("by the quarvel developers"), std::string::npos) << tmux->capture();
}

TEST_F(TerminalTest, CtrlCTwiceMidShowLeavesAtOnce) {
    start("");
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    tmux->send_keys("C-c");
    ASSERT_TRUE(screen_shows("Ctrl+C again leaves", 5s)) << tmux->capture();
    EXPECT_EQ(tmux->capture().find("press a key"), std::string::npos) << "one Ctrl+C is kept for the key wait";
    tmux->send_keys("C-c");
    EXPECT_EQ(status(5s), 0);
    expect_terminal_restored();
    EXPECT_EQ(tmux->capture().find("by the quarvel developers"), std::string::npos) << tmux->capture();
}

TEST_F(TerminalTest, ShiftF12PausesTheShowAndGoesOn) {
    start("");
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    tmux->send_keys("S-F12");
    ASSERT_TRUE(screen_shows("paused", 5s)) << tmux->capture();
    std::string held = tmux->capture();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(tmux->capture(), held) << "the show went on while paused";
    tmux->send_keys("S-F12");
    EXPECT_TRUE(eventually([&] { return tmux->capture().find("paused") == std::string::npos; }, 5s)) << tmux->capture();
    tmux->send_keys("F12");
    EXPECT_EQ(status(5s), 0);
    expect_terminal_restored();
}

TEST_F(TerminalTest, LoopDrawsTheCreditsAMomentThenShowsAgainAndPrintsTheLastRoundsCredits) {
    start("--turbo --loop");
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    tmux->send_keys("Space");
    ASSERT_TRUE(screen_shows("the show again in a moment", 10s)) << tmux->capture();
    EXPECT_NE(tmux->capture().find("mode 03h"), std::string::npos) << tmux->capture();
    // A key at the credits starts the next round at once.
    tmux->send_keys("Space");
    ASSERT_TRUE(eventually([&] { return tmux->capture().find("the show again") == std::string::npos; }, 10s));
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    tmux->send_keys("Space");
    ASSERT_TRUE(screen_shows("the show again in a moment", 10s)) << tmux->capture();
    tmux->send_keys("F12");
    EXPECT_EQ(status(5s), 0);
    expect_terminal_restored();
    // The credits once, not once a round.
    std::string screen = tmux->capture();
    size_t first = screen.find("by the quarvel developers");
    EXPECT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find("by the quarvel developers", first + 1), std::string::npos) << screen;
}

TEST_F(TerminalTest, TheStatusLineSaysWhenTheHostCannotKeepThePace) {
    // The emulated 386 keeps about a period PC's pace, far from fifty times
    // it.
    start("--cpu 386 --speed 50");
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    EXPECT_TRUE(screen_shows(" - running at ", 15s)) << tmux->capture();
    EXPECT_NE(tmux->capture().find("x of 50x"), std::string::npos) << tmux->capture();
    tmux->send_keys("F12");
    EXPECT_EQ(status(10s), 0);
    expect_terminal_restored();
}

TEST_F(TerminalTest, ASignalMidShowStillGivesTheTerminalBack) {
    start("", true);  // paced: about ten seconds of show
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    std::string pid = read_text((dir / "quarvel.pid").string());
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(tmux->capture().find("press a key") != std::string::npos) << "the show was over already";
    ASSERT_EQ(::kill(std::stoi(pid), SIGTERM), 0);
    EXPECT_EQ(status(), 128 + SIGTERM);
    expect_terminal_restored();
}

}  // namespace
