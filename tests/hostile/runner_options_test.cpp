// Every option of the runner given a bad value. Each is refused before
// anything runs: a message on standard error that begins "quarvel: " and
// names what is wrong, nothing on standard output, no file written, and
// exit status 2 (a usage error), or 1 where a file or directory named
// cannot be had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/runner/process.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;

// One row of the table: what to pass after "--display none", and how the runner must refuse it.
// The loop in the test checks each row by the same rules, so a new case needs only a new row.
struct BadValue {
    std::vector<std::string> arguments;
    // Compared exactly: 2 where the command line itself is wrong, 1 where a named file or
    // directory cannot be used.
    int status;
    // Looked for anywhere in standard error, so it need not be the whole message. An empty string
    // would be found in any output and check nothing.
    std::string says;  // a part of the message
};

// Relative names fall in two groups: small.bin, plain-file, a-directory and a-fifo are made by
// SetUp, while names such as no-such-bios.bin must stay absent for their rows to hold. An option
// that lacks its value, such as {"--display"}, must be the last argument in its row, or the next
// one could be taken as the value.
const BadValue BAD_VALUES[] = {
    {{"--display", "plasma"}, 2, "--display must be"},
    {{"--display="}, 2, "--display must be"},
    {{"--display"}, 2, "--display needs a value"},
    {{"--scale", "0"}, 2, "--scale must be"},
    {{"--scale", "17"}, 2, "--scale must be"},
    {{"--scale", "2x"}, 2, "--scale must be"},
    {{"--scale", "1.5"}, 2, "--scale must be"},
    {{"--scale", "-3"}, 2, "--scale must be"},
    {{"--scale", "99999999999999999999"}, 2, "--scale must be"},
    {{"--scale="}, 2, "--scale must be"},
    {{"--speed", "0"}, 2, "--speed must be"},
    {{"--speed", "1001"}, 2, "--speed must be"},
    {{"--speed", "nan"}, 2, "--speed must be"},
    {{"--speed", "inf"}, 2, "--speed must be"},
    {{"--speed", "-1"}, 2, "--speed must be"},
    {{"--speed", "fast"}, 2, "--speed must be"},
    {{"--speed="}, 2, "--speed must be"},
    {{"--turbo=yes"}, 2, "unknown option '--turbo=yes'"},
    {{"--turbo", "--speed", "2"}, 2, "cannot be used together"},
    {{"--record", "movie.avi"}, 2, "--record needs a name"},
    {{"--record="}, 2, "--record needs a name"},
    {{"--record", "show.gif", "--record-hold", "61"}, 2, "--record-hold must be a number of seconds from 0 to 60"},
    {{"--record", "show.gif", "--record-hold", "-1"}, 2, "--record-hold must be"},
    {{"--record", "show.gif", "--record-hold", "nan"}, 2, "--record-hold must be"},
    {{"--record", "show.gif", "--record-hold", "3s"}, 2, "--record-hold must be"},
    {{"--record", "show.gif", "--record-hold="}, 2, "--record-hold must be"},
    {{"--record-hold", "3"}, 2, "--record-hold says how a recording plays: it needs --record FILE"},
    {{"--sharp=yes"}, 2, "unknown option '--sharp=yes'"},
    {{"--drive", "no-such-directory"}, 1, "is not a directory"},
    {{"--drive", "plain-file"}, 1, "is not a directory"},
    {{"--drive="}, 2, "--drive needs a directory"},
    {{"--adapter", "ega"}, 2, "--adapter must be"},
    {{"--adapter", "HICOLOR"}, 2, "--adapter must be"},
    {{"--adapter="}, 2, "--adapter must be"},
    {{"--bios", "no-such-bios.bin"}, 1, "No such file or directory"},
    {{"--bios", "small.bin"}, 1, "it needs at least 65,536"},
    {{"--bios", "a-directory"}, 1, "it is a directory, not a BIOS image"},
    {{"--bios", "a-fifo"}, 1, "it is a FIFO (named pipe), not a BIOS image"},
    {{"--bios="}, 1, "cannot read BIOS image"},
    {{"--vga-bios", "no-such-bios.bin"}, 1, "No such file or directory"},
    {{"--vga-bios", "small.bin"}, 1, "not an option ROM"},
    {{"--vga-bios", "a-directory"}, 1, "cannot read VGA BIOS image"},
    {{"--vga-bios", "a-fifo"}, 1, "it is a FIFO (named pipe), not a VGA BIOS image"},
    {{"--vga-bios="}, 1, "cannot read VGA BIOS image"},
    {{"--screenshot", "final.bmp"}, 2, "--screenshot needs a name"},
    {{"--screenshot", "final.png.txt"}, 2, "--screenshot needs a name"},
    {{"--screenshot="}, 2, "--screenshot needs a name"},
    {{"--keys", "\\x4"}, 2, "two hexadecimal digits"},
    {{"--keys", "\\xZZ"}, 2, "two hexadecimal digits"},
    {{"--keys", "\\q"}, 2, "unknown escape"},
    {{"--keys", "ab\\"}, 2, "lone backslash"},
    {{"--cpu", "286"}, 2, "--cpu must be"},
    {{"--cpu", "486"}, 2, "--cpu must be native or 386"},
    {{"--cpu="}, 2, "--cpu must be"},
    {{"--pictures"}, 2, "--pictures takes two files"},
    {{"--pictures", "one.png"}, 2, "--pictures takes two files"},
    {{"--pictures=one.png", "two.png"}, 2, "--pictures takes two files"},
    {{"--pictures", "no-such.png", "no-such.png"}, 1, "no-such.png"},
    {{"--pictures", "small.bin", "small.bin"}, 1, "not a picture"},
    {{"--pictures", "small.bin", "small.bin", "--drive", "."}, 2, "cannot be used together"},
    // One file, then another option: the option is named as such.
    {{"--pictures", "a.jpg", "--screenshot", "x.png"}, 2,
     "--pictures takes two files, --pictures FIRST SECOND, and '--screenshot' is an option"},
    {{"--pictures", "--turbo", "a.jpg"}, 2, "'--turbo' is an option"},
    {{"--scale-filter", "blurry"}, 2, "--scale-filter must be nearest, sharp or smooth, not 'blurry'"},
    {{"--fullscreen=yes"}, 2, "unknown option '--fullscreen=yes'"},
    {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
    {{"--", std::string(126, 'x')}, 2, "DOS takes at most 126"},  // 127 characters with the space before them
    {{std::string("--"), std::string("a\rb")}, 2, "cannot hold a carriage return"},
    {{"-x"}, 2, "unknown option '-x'"},
    {{"extra"}, 2, "unexpected argument 'extra'"},
    {{"--record-loop", "no"}, 2, "it needs --record FILE"},
    {{"--speed", "0x10"}, 2, "--speed must be"},
    {{"--scale", "0x2"}, 2, "--scale must be"},
    {{"--time-limit", "0"}, 2, "--time-limit must be a number of seconds"},
    {{"--time-limit", "-1"}, 2, "--time-limit must be a number of seconds"},
    {{"--time-limit", "x"}, 2, "--time-limit must be a number of seconds"},
    {{"--time-limit", ""}, 2, "--time-limit must be a number of seconds"},
};

class RunnerOptionsTest : public test::ScratchDirTest {
protected:
    RunnerOptionsTest() : ScratchDirTest("quarvel-options") {}
    // Puts one file of each unsuitable kind in the scratch directory before the test takes its
    // list of names.
    void SetUp() override {
        ScratchDirTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the lines below would go on without a proper scratch directory.
        if (HasFatalFailure()) return;
        // 1000 zero bytes serve three options: too short for --bios, which wants 65,536, without
        // the 55h AAh that begins an option ROM for --vga-bios, and no picture for --pictures. The
        // stream is a temporary, so the file is closed by the end of the statement.
        std::ofstream(dir / "small.bin") << std::string(1000, '\0');
        std::ofstream(dir / "plain-file") << "not a directory";
        fs::create_directory(dir / "a-directory");
        // No one ever writes to it: an open that waited would wait for good.
        ASSERT_EQ(mkfifo((dir / "a-fifo").c_str(), 0644), 0);
    }
    // Lists names one level deep, without looking at contents. The set sorts them, as
    // directory_iterator gives no fixed order.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(RunnerOptionsTest, EveryOptionGivenABadValueIsRefusedBeforeAnythingRuns) {
    // Taken once, after SetUp, so it holds the four entries made there. Every row is measured
    // against this same list, since none may change it.
    const std::set<std::string> before = files();
    for (const BadValue& bad : BAD_VALUES) {
        std::string shown;
        for (const std::string& a : bad.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        // --display none first, so that no case can open a window.
        std::vector<std::string> arguments = {"--display", "none"};
        // The row comes last, so {"--display"} still ends the command line without a value. For
        // {"--display", "plasma"} the runner sees a good value first and must still refuse the
        // second.
        arguments.insert(arguments.end(), bad.arguments.begin(), bad.arguments.end());
        test::ProcessResult run = test::run_process(QUARVEL_BINARY, arguments, dir.string());
        // EXPECT and not ASSERT here and below, so one bad row does not stop the rest from being
        // tried.
        EXPECT_EQ(run.status, bad.status) << run.err;
        EXPECT_EQ(run.out, "");
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // or npos.
        EXPECT_EQ(run.err.rfind("quarvel: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(bad.says), std::string::npos) << run.err;
        // Checked within the loop so that the trace names the guilty row: after "--record show.gif
        // --record-hold 61" there must be no show.gif. Equality also catches an entry that has
        // gone.
        EXPECT_EQ(files(), before) << "a file was written";
    }
}

}  // namespace
