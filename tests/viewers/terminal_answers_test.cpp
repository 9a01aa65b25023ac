// The terminal view on a terminal of the test's own (a pseudo-terminal
// whose answers the test gives, with a cell size in pixels): what it sends
// follows what the terminal answered, not its name, and F12 still ends a
// show of images at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <regex>

#include "tests/support/live_tools.h"
#include "tests/support/scratch_dir_test.h"

namespace {

using namespace live;
using Clock = std::chrono::steady_clock;

constexpr const char* ASK_ATTRIBUTES = "\x1B[c";
constexpr const char* F12 = "\x1B[24~";

// quarvel on the pseudo-terminal's far side, 100 x 40 cells of 10 x 20
// pixels; killed when it is destroyed if still running.
class PseudoTerminal {
public:
    PseudoTerminal(const std::vector<std::string>& environment, const std::string& directory) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 40;
        size.ws_xpixel = 1000;
        size.ws_ypixel = 800;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            std::vector<char*> env;
            for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
            env.push_back(nullptr);
            const char* argv[] = {QUARVEL.c_str(), "--display", "terminal", nullptr};
            ::execve(argv[0], const_cast<char**>(argv), env.data());
            ::_exit(127);
        }
    }
    ~PseudoTerminal() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0; }

    // Reads what quarvel writes until done(written) holds, for at most
    // timeout.
    bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
        auto until = Clock::now() + timeout;
        while (!done(written)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd out{master_, POLLIN, 0};
            if (::poll(&out, 1, int(left)) <= 0) continue;
            char buffer[65536];
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) return done(written);
            written.append(buffer, size_t(got));
        }
        return true;
    }
    void type(const std::string& text) { EXPECT_EQ(::write(master_, text.data(), text.size()), ssize_t(text.size())); }
    // Its status once it ended within timeout, reading what it writes
    // meanwhile so that it never waits on a full terminal.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        auto until = Clock::now() + timeout;
        while (!status_ && Clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                read_until([](const std::string&) { return false; }, 50ms);
        }
        return status_;
    }

    std::string written;

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class TerminalAnswersTest : public test::ScratchDirTest {
protected:
    TerminalAnswersTest() : ScratchDirTest("quarvel-answers") {}

    // Runs the paced show under TERM=term and answers the questions with
    // answers, then the device attributes; true once images begins the
    // picture's output.
    void start(const std::string& term, const std::string& answers, const std::string& attributes) {
        terminal.emplace(std::vector<std::string>{"TERM=" + term, "PATH=/usr/bin:/bin",
                                                  "LSAN_OPTIONS=suppressions=" QUARVEL_LSAN_SUPPRESSIONS},
                         dir.string());
        ASSERT_TRUE(terminal->started());
        ASSERT_TRUE(terminal->read_until(
            [](const std::string& written) { return written.find(ASK_ATTRIBUTES) != std::string::npos; }, 20s))
            << "no questions";
        terminal->type(answers + attributes);
    }
    // The picture's output, read until pattern shows in it.
    bool shows(const std::regex& pattern, std::chrono::milliseconds timeout = 20s) {
        return terminal->read_until([&](const std::string& written) { return std::regex_search(written, pattern); },
                                    timeout);
    }
    void expect_f12_leaves() {
        terminal->type(F12);
        EXPECT_EQ(terminal->wait(5s), 0) << "F12 did not end the show";
    }

    std::optional<PseudoTerminal> terminal;
};

const std::regex SIXELS("\x1BP[0-9;]*q\"1;1;[0-9]+;[0-9]+");
const std::regex KITTY_IMAGE("\x1B_Ga=T,f=24,o=z,");
const std::regex HALF_BLOCK("\xE2\x96[\x80\x84]");
const std::regex DIRECT_COLOUR("\x1B\\[[34]8;2;[0-9]+;[0-9]+;[0-9]+m");
const std::regex PALETTE_COLOUR("\x1B\\[[34]8;5;[0-9]+m");

TEST_F(TerminalAnswersTest, SixelsWhereTheAttributesOfferThem) {
    start("xterm", "", "\x1B[?63;1;4;22c");
    EXPECT_TRUE(shows(SIXELS)) << terminal->written.size() << " bytes, no sixels";
    EXPECT_FALSE(std::regex_search(terminal->written, HALF_BLOCK));
    expect_f12_leaves();
}

TEST_F(TerminalAnswersTest, KittyImagesWhereTheTerminalSaysOk) {
    start("xterm-kitty", "\x1B_Gi=31;OK\x1B\\", "\x1B[?62;22c");
    EXPECT_TRUE(shows(KITTY_IMAGE)) << terminal->written.size() << " bytes, no kitty image";
    expect_f12_leaves();
    EXPECT_NE(terminal->written.find("\x1B_Ga=d,d=A"), std::string::npos) << "the images were left up";
}

TEST_F(TerminalAnswersTest, ANameAloneBringsNoGraphics) {
    // kitty's name, but what answers is a multiplexer of its own.
    start("xterm-kitty", "", "\x1B[?1;2c");
    ASSERT_TRUE(shows(HALF_BLOCK));
    EXPECT_TRUE(shows(std::regex("mode 72h")));
    EXPECT_FALSE(std::regex_search(terminal->written, KITTY_IMAGE));
    EXPECT_FALSE(std::regex_search(terminal->written, SIXELS));
    expect_f12_leaves();
}

TEST_F(TerminalAnswersTest, TrueColourWhereTheTerminalKeepsIt) {
    start("xterm", "\x1BP1$r0;48:2::1:2:3m\x1B\\", "\x1B[?62c");
    ASSERT_TRUE(shows(HALF_BLOCK));
    EXPECT_TRUE(shows(std::regex("mode 72h")));
    std::string picture = terminal->written.substr(terminal->written.find(ASK_ATTRIBUTES));
    EXPECT_TRUE(std::regex_search(picture, DIRECT_COLOUR));
    EXPECT_FALSE(std::regex_search(picture, PALETTE_COLOUR));
    expect_f12_leaves();
}

}  // namespace
