// The terminal view in a tmux pane: it draws in colour codes each kind of
// terminal takes, a key sent to it ends the key wait and the credits follow
// on the terminal itself; Ctrl+C breaks; a signal mid-show ends the run;
// the status line fits the width; and on every way out the terminal's
// settings are what they were before (stty -g the same).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "viewers/terminal/terminal_query.h"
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
    struct Run {
        std::string arguments = "";
        bool background = false;  // its pid wanted (its keys then come from /dev/tty)
        std::string environment = "";  // env(1)'s words for quarvel
        bool typescript = false;  // what it writes kept in typescript, through script(1)
        int columns = 100, rows = 40;
        std::string display = "terminal";
    };
    // Runs quarvel in a pane between two stty -g.
    void start(const Run& run) {
        std::filesystem::remove(dir / "status.txt");
        std::ofstream script(dir / "run.sh");
        script << "stty -g > stty.before\n";
        // Under the leak checker, what the libraries keep is theirs (the
        // emulated 386's Unicorn, ended mid-run).
        std::string command = "env " + run.environment + " QUARVEL_STATE_LOG='" + (dir / "states.log").string() +
                              "' LSAN_OPTIONS=suppressions='" QUARVEL_LSAN_SUPPRESSIONS
                              "' '" + QUARVEL + "' --display " + run.display + " " + run.arguments;
        if (run.typescript) {
            std::ofstream(dir / "quarvel.sh") << command << "\n";
            command = "script -qec 'sh quarvel.sh' typescript";
        }
        if (run.background)
            script << command << " & echo $! > quarvel.pid; wait $!\n";
        else
            script << command << "\n";
        script << "echo $? > status.txt\nstty -g > stty.after\nexec sleep 600\n";
        script.close();
        tmux.emplace(run.columns, run.rows, "sh run.sh", dir.string());
    }
    void start(const char* arguments, bool background = false) { start(Run{arguments, background}); }
    // The pane's last row, where the status line is.
    std::string status_line(int rows) {
        std::stringstream lines(tmux->capture());
        std::string line;
        for (int row = 0; row < rows && std::getline(lines, line); ++row) {
        }
        return line;
    }
    // What the live core has said so far.
    live::StateLog log() const { return live::read_state_log(dir / "states.log"); }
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
    EXPECT_NE(tmux->capture().find("F12 leaves"), std::string::npos) << tmux->capture();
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

// The picture: the pane's rows but the status line.
std::string picture_of(const std::string& screen) { return screen.substr(0, screen.rfind('\n', screen.size() - 2)); }

TEST_F(TerminalTest, ShiftF12HoldsTheClockAndTheScreenAndGoesOnAndTheStatesComeInOrder) {
    // At twice the pace the first picture builds up for more than a second
    // after the mode is set: the show is moving when it is paused.
    start("--speed 2");
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    tmux->send_keys("S-F12");
    ASSERT_TRUE(eventually([&] { return log().last_state() == "paused"; }, 5s)) << tmux->capture();
    const auto held_at = log().states.back();
    ASSERT_TRUE(screen_shows("paused", 5s)) << tmux->capture();
    std::string held = tmux->capture();
    // A smaller pane and back: the held screen drawn twice afresh, so the
    // pause has gone round its loop, and shows the same picture each time.
    tmux->resize(100, 30);
    ASSERT_TRUE(eventually([&] { return status_line(30).find("paused") != std::string::npos; }, 5s)) << tmux->capture();
    tmux->resize(100, 40);
    ASSERT_TRUE(eventually([&] { return status_line(40).find("paused") != std::string::npos; }, 5s)) << tmux->capture();
    EXPECT_TRUE(eventually([&] { return tmux->capture() == held; }, 5s)) << "the show went on while paused";
    for (int look = 0; look < 20; ++look) ASSERT_EQ(tmux->capture(), held) << "the show went on while paused";
    EXPECT_EQ(log().states.back(), held_at) << "the clock moved while paused";
    tmux->send_keys("S-F12");
    EXPECT_TRUE(eventually([&] { return tmux->capture().find("paused") == std::string::npos; }, 5s)) << tmux->capture();
    EXPECT_TRUE(eventually([&] { return picture_of(tmux->capture()) != picture_of(held); }, 10s))
        << "the show goes on";
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    tmux->send_keys("Space");
    EXPECT_EQ(status(), 0);
    expect_terminal_restored();
    EXPECT_EQ(log().state_names(), live::PAUSED_ONCE_STATES);
}

TEST_F(TerminalTest, LoopDrawsTheCreditsAMomentThenShowsAgainAndPrintsTheLastRoundsCredits) {
    start("--turbo --loop");
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    tmux->send_keys("Space");
    ASSERT_TRUE(screen_shows("the show again in a moment", 10s)) << tmux->capture();
    // The credits as text, not a picture of text.
    std::string credits = tmux->capture();
    EXPECT_NE(credits.find("by the quarvel developers"), std::string::npos) << credits;
    EXPECT_FALSE(shows_half_blocks(credits)) << credits;
    EXPECT_NE(credits.find("mode 03h"), std::string::npos) << credits;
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
    // Each tick of 1/60 s takes at least 50 ms: a third of the pace at
    // most, on any host.
    start(Run{.arguments = "--speed 1",
           .environment = "LD_PRELOAD='" QUARVEL_SLOW_TICKS "' "
                          "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"});
    ASSERT_TRUE(screen_shows("mode 72h")) << tmux->capture();
    EXPECT_TRUE(screen_shows("running at 0.", 15s)) << tmux->capture();
    EXPECT_NE(tmux->capture().find("x of 1x"), std::string::npos) << tmux->capture();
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

TEST_F(TerminalTest, TheStatusLineFitsTheWidthKeyHintsFirst) {
    start(Run{.arguments = "--turbo", .columns = 80, .rows = 24});
    ASSERT_TRUE(screen_shows("press a key")) << tmux->capture();
    // What runs is cut where a clause ends. The prompt may be on the screen
    // before tmux has the whole line.
    const std::string wide = "press a key - F12 leaves - quarvel: QUARVEL.EXE, mode 72h";
    EXPECT_TRUE(eventually([&] { return status_line(24) == wide; }, 5s)) << status_line(24);
    tmux->resize(40, 24);
    ASSERT_TRUE(eventually([&] { return status_line(24).size() < 57; }, 5s)) << tmux->capture();
    std::string narrow = status_line(24);
    EXPECT_TRUE(narrow.starts_with("press a key - F12 leaves")) << narrow;
    EXPECT_LE(narrow.size(), 40u) << narrow;
    tmux->send_keys("Space");
    EXPECT_EQ(status(), 0);
    expect_terminal_restored();
}

// What kinds of SGR colour code text holds: "16" (30..37, 40..47, 90..97),
// "palette" (38;5;N, 48;5;N with N up to 255), "direct" (38;2;R;G;B);
// "invalid: ..." for any other.
std::set<std::string> colour_codes(const std::string& text) {
    std::set<std::string> kinds;
    std::regex sgr("\x1B\\[([0-9;:]*)m");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sgr); it != std::sregex_iterator(); ++it) {
        std::vector<int> p;
        std::stringstream in((*it)[1].str());
        for (std::string part; std::getline(in, part, ';');) p.push_back(part.empty() ? 0 : std::stoi(part));
        for (size_t i = 0; i < p.size(); ++i) {
            int code = p[i];
            if (code == 0 || code == 39 || code == 49) continue;
            if (code == 7) {
                kinds.insert("reverse");
                continue;
            }
            if ((code >= 30 && code <= 37) || (code >= 40 && code <= 47) || (code >= 90 && code <= 97)) {
                kinds.insert("16");
            } else if ((code == 38 || code == 48) && i + 2 < p.size() && p[i + 1] == 5 && p[i + 2] <= 255) {
                kinds.insert("palette");
                i += 2;
            } else if ((code == 38 || code == 48) && i + 4 < p.size() && p[i + 1] == 2 && p[i + 2] <= 255 &&
                       p[i + 3] <= 255 && p[i + 4] <= 255) {
                kinds.insert("direct");
                i += 4;
            } else {
                kinds.insert("invalid: ESC[" + (*it)[1].str() + "m");
                break;
            }
        }
    }
    return kinds;
}

TEST_F(TerminalTest, EachTerminalGetsOnlyColourCodesItTakes) {
    struct Case {
        const char* term;
        std::set<std::string> allowed;
    };
    // tmux answers for itself: no true colour asked back, no graphics.
    const Case cases[] = {
        {"xterm", {"palette", "direct"}}, {"xterm-256color", {"palette", "direct"}}, {"xterm-kitty", {"palette", "direct"}},
        {"linux", {"16"}},
        // No colours at all: shades, and reverse video for the lightest.
        {"vt100", {"reverse"}}, {"dumb", {"reverse"}},
    };
    for (const Case& c : cases) {
        start(Run{.arguments = "--turbo", .environment = std::string("-u COLORTERM TERM=") + c.term, .typescript = true,
               .columns = 80, .rows = 24});
        ASSERT_TRUE(screen_shows("press a key")) << c.term << "\n" << tmux->capture();
        tmux->send_keys("Space");
        ASSERT_EQ(status(), 0) << c.term;
        std::string written = read_text((dir / "typescript").string());
        // The questions set a 24-bit colour to see whether it is kept; the
        // Linux console is not asked.
        size_t questions = written.find(host::terminal_queries(true));
        if (std::string(c.term) == "linux") EXPECT_EQ(questions, std::string::npos);
        else if (questions != std::string::npos) written.erase(questions, host::terminal_queries(true).size());
        std::set<std::string> kinds = colour_codes(written);
        EXPECT_FALSE(kinds.empty()) << c.term;
        if (c.allowed.count("reverse")) {
            EXPECT_NE(written.find("\xE2\x96\x92"), std::string::npos) << c.term << ": no shades";
        }
        for (const std::string& kind : kinds) EXPECT_TRUE(c.allowed.count(kind)) << c.term << ": " << kind;
        EXPECT_EQ(written.find("\x1B_Ga=T"), std::string::npos) << c.term << ": a kitty image";
        EXPECT_EQ(written.find("\"1;1;"), std::string::npos) << c.term << ": sixels";
    }
}

TEST_F(TerminalTest, ThePaneTitleIsWhatItWasAfterARun) {
    // A pane is titled with the host's name until what runs in it says
    // otherwise.
    start(Run{.arguments = "--turbo --keys ' '"});
    ASSERT_EQ(status(), 0) << tmux->capture();
    EXPECT_EQ(tmux->format("#{pane_title}"), tmux->format("#{host}"));
}

TEST_F(TerminalTest, AutoSaysWhyItTookNoWindowAndThatTheRunWentToTheTerminal) {
    // A display named, but no X server on it.
    start(Run{.arguments = "--turbo --keys ' '", .environment = "DISPLAY=:97 WAYLAND_DISPLAY= XDG_RUNTIME_DIR=",
              .display = "auto"});
    ASSERT_EQ(status(), 0) << tmux->capture();
    // The pane's rows as one text: the line is longer than one row.
    std::string screen;
    ASSERT_TRUE(eventually(
        [&] {
            screen = tmux->capture();
            std::erase(screen, '\n');
            return screen.find("the run was shown in the terminal instead") != std::string::npos;
        },
        10s))
        << tmux->capture();
    size_t note = screen.find("quarvel: note: cannot open a window: ");
    ASSERT_NE(note, std::string::npos) << screen;
    EXPECT_LT(note, screen.find("the run was shown in the terminal instead")) << "one line, the why first";
}

}  // namespace
