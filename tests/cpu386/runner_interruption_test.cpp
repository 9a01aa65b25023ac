// What ends a run from outside it, whatever the program does: a guest that
// says "ready" and then spins (jmp $) is ended by --time-limit and by each
// of SIGINT, SIGTERM and SIGHUP, and a recording of it is finished; the
// native show honours the limit at its ticks.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/cpu386/mz_file.h"
#include "tests/runner/process.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

const std::string QUARVEL = QUARVEL_BINARY;

// Writes "ready" CR LF, then spins without touching the bus.
std::vector<uint8_t> ready_then_spin() {
    Code c;
    c.ds_from_cs().mov(AX, 0x4000).mov(BX, 1).mov(CX, 7).mov(DX, DATA).int_(0x21);
    c.bytes({0xEB, 0xFE});
    return mz_file(c, "ready\r\n");
}

// quarvel in dir, headless; once its standard output says "ready", sends
// signal_number (0: none) and collects how it ended.
ProcessResult run_until_ready(const fs::path& dir, std::vector<std::string> arguments, int signal_number) {
    int out[2], err[2];
    ProcessResult result;
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        arguments.insert(arguments.begin(), {QUARVEL, "--display", "none", "--cpu", "386", "--drive", "."});
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(QUARVEL.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    bool sent = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                fds[i].fd = -1;
                --open_ends;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, size_t(got));
        }
        if (!sent && signal_number != 0 && result.out.find("ready") != std::string::npos) {
            kill(child, signal_number);
            sent = true;
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

class RunnerInterruption : public ScratchDirTest {
protected:
    RunnerInterruption() : ScratchDirTest("quarvel-interruption") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        write_bytes(dir / "QUARVEL.EXE", ready_then_spin());
    }
    // Only what the run was asked to write is there.
    void expect_only(std::initializer_list<const char*> names) {
        std::vector<std::string> found, wanted{"QUARVEL.EXE"};
        for (const char* n : names) wanted.push_back(n);
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(found, wanted);
    }
};

// A whole GIF: its signature, and the trailer byte at its end.
void expect_whole_gif(const fs::path& path) {
    std::vector<uint8_t> gif = read_bytes(path);
    ASSERT_GT(gif.size(), 20u) << path;
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(gif.back(), 0x3B);
}

TEST_F(RunnerInterruption, TheTimeLimitEndsASpinningGuestWithStatus1) {
    auto run = run_until_ready(dir, {"--time-limit", "0.5", "--record", "spin.gif"}, 0);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "ready\r\n");
    EXPECT_NE(run.err.find("quarvel: the run reached its time limit of 0.5 s"), std::string::npos) << run.err;
    expect_whole_gif(dir / "spin.gif");
    expect_only({"spin.gif"});
}

TEST_F(RunnerInterruption, EachEndingSignalFinishesTheRecordingAndEndsByTheSignal) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        auto run = run_until_ready(dir, {"--record", "spin.gif"}, signal_number);
        EXPECT_EQ(run.status, 128 + signal_number) << run.err;
        EXPECT_NE(run.err.find(" ended the run; the recording holds the run up to then"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("recorded "), std::string::npos) << run.err;
        expect_whole_gif(dir / "spin.gif");
        expect_only({"spin.gif"});
        fs::remove(dir / "spin.gif");
    }
}

TEST_F(RunnerInterruption, TheNativeShowHonoursTheTimeLimit) {
    // The paced show takes about ten seconds; the limit ends it long before.
    auto run = test::run_process(QUARVEL, {"--display", "none", "--speed", "1", "--time-limit", "0.3",
                                           "--record", "show.gif"},
                                 dir.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("time limit of 0.3 s"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // the credits never came
    expect_whole_gif(dir / "show.gif");
}

}  // namespace
