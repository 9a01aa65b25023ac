// quarvel --pictures: the show uses the two files, and the temporary drive
// is gone afterwards however the run ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "runner/picture_drive.h"
#include "tests/runner/process.h"
#include "tests/tools/picture_files.h"

namespace {

namespace fs = std::filesystem;

const std::string QUARVEL = QUARVEL_BINARY;
const std::string MKQUARVEL = MKQUARVEL_BINARY;
const std::string BUILT_EXE = QUARVEL_EXE_PATH;

// Runs with TMPDIR pointing into the test's own directory, so that what
// the runner leaves behind there can be seen.
class Pictures : public ::testing::Test {
protected:
    // The directory has to exist before TMPDIR names it, and forked children inherit the setting.
    // Bare names such as a.png work in the tests because the pictures go into dir, which quarvel()
    // hands to run_process.
    void SetUp() override {
        fs::create_directory(dir / "tmp");
        const char* old = std::getenv("TMPDIR");
        // Copied before setenv, which may invalidate the pointer from getenv. With no earlier
        // value this stays empty, and TearDown then unsets the variable.
        if (old) old_tmpdir = old;
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        std::vector<uint8_t> a(320 * 200 * 3), b(800 * 600 * 3);
        // A row is 320 * 3 = 960 bytes, so red is the row number, 0 to 199, while green and blue
        // stay at 40.
        for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i % 3 == 0 ? i / 960 : 40);
        // A row is 800 * 3 = 2400 bytes. Red and green are a quarter of the column, 0 to 199; blue
        // falls by one a row and wraps modulo 256, so row 255 gives 0 and row 256 gives 255 again.
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i % 3 == 2 ? 255 - i / 2400 : (i / 3 % 800) / 4);
        test::write_bytes(dir / "a.png", test::png_bytes(320, 200, 3, a));
        test::write_bytes(dir / "b.jpg", test::jpeg_bytes(800, 600, b, 92));
    }
    void TearDown() override {
        if (old_tmpdir.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", old_tmpdir.c_str(), 1);
    }
    test::ProcessResult quarvel(const std::vector<std::string>& arguments) {
        return test::run_process(QUARVEL, arguments, dir.path().string());
    }
    std::vector<std::string> left_in_tmp() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) names.push_back(entry.path().filename());
        return names;
    }
    test::TempDir dir{"quarvel-tools"};
    std::string old_tmpdir;
};

TEST_F(Pictures, TheShowIsTheOneOfAQuarvelExeMadeFromTheSameFiles) {
    auto with_pictures = quarvel({"--pictures", "a.png", "b.jpg", "--screenshot", "pictures.tga"});
    ASSERT_EQ(with_pictures.status, 0) << with_pictures.err;
    EXPECT_TRUE(left_in_tmp().empty());

    fs::create_directory(dir / "drive");
    auto made = test::run_process(MKQUARVEL, {"-o", "drive/QUARVEL.EXE", "a.png", "b.jpg", "--exe", BUILT_EXE},
                                  dir.path().string());
    ASSERT_EQ(made.status, 0) << made.err;
    auto with_drive = quarvel({"--drive", "drive", "--screenshot", "drive.tga"});
    ASSERT_EQ(with_drive.status, 0) << with_drive.err;
    auto built_in = quarvel({"--screenshot", "built-in.tga"});
    ASSERT_EQ(built_in.status, 0) << built_in.err;

    const auto shot = test::read_bytes(dir / "pictures.tga");
    // Asserted before the comparisons, so that two empty or cut files cannot pass as equal.
    ASSERT_EQ(shot.size(), 18u + 614400u);
    EXPECT_TRUE(shot == test::read_bytes(dir / "drive.tga"));
    // Without this, a runner that ignored both the pictures and the drive would pass, since all
    // three shots would be alike.
    EXPECT_FALSE(shot == test::read_bytes(dir / "built-in.tga"));
}

TEST_F(Pictures, TheDriveIsRemovedOnEveryWayOut) {
    // Opening a FIFO for reading normally blocks until a writer opens it, so a runner that simply
    // opened its pictures would hang here instead of ending with status 1.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {"a whole show", {"--pictures", "a.png", "b.jpg"}, 0, ""},
        {"keys run out", {"--pictures", "a.png", "b.jpg", "--keys", ""}, 3, "--keys has run out"},
        {"a picture that cannot be read", {"--pictures", "a.png", "missing.png"}, 1,
         "quarvel: missing.png: cannot open it"},
        {"a FIFO for a picture, which no one writes to", {"--pictures", "fifo", "b.jpg"}, 1,
         "quarvel: fifo: it is a FIFO (named pipe), not a picture file"},
        {"an unwritable screenshot", {"--pictures", "a.png", "b.jpg", "--screenshot", "no/such/dir/s.png"}, 1, ""},
        {"the failure path", {"--pictures", "a.png", "b.jpg", "--adapter", "vga"}, 0, ""},
    };
    for (const Case& c : cases) {
        auto run = quarvel(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(left_in_tmp().empty()) << c.name;
    }
}

// Covers both orders of the two options and both spellings, with a space and with an equals sign.
// Status 2 keeps these mistakes apart from the 1 that an unreadable picture gives.
TEST_F(Pictures, CommandLineMistakesAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--pictures", "a.png", "b.jpg", "--drive", "."}, "--pictures and --drive cannot be used together"},
        {{"--drive=.", "--pictures", "a.png", "b.jpg"}, "--pictures and --drive cannot be used together"},
        {{"--pictures", "a.png"}, "--pictures takes two files"},
        {{"--pictures=a.png", "b.jpg"}, "--pictures takes two files"},
    };
    for (const Case& c : cases) {
        auto run = quarvel(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(left_in_tmp().empty());
    EXPECT_NE(quarvel({"--help"}).out.find("--pictures FIRST SECOND"), std::string::npos);
}

TEST_F(Pictures, ASignalThatEndsTheRunnerTakesTheDriveWithIt) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        pid_t child = fork();
        if (child == 0) {
            std::string error;
            auto drive = host::PictureDrive::create(BUILT_EXE, (dir / "a.png").string(),
                                                          (dir / "b.jpg").string(), error);
            std::string where = drive ? drive->directory() : "";
            // The closing NUL goes too, so a failed create still sends one byte and the parent
            // need not wait for ever.
            ssize_t ignored = write(pipe_ends[1], where.c_str(), where.size() + 1);
            (void)ignored;
            pause();  // until the parent's signal
            _exit(0);
        }
        // While the parent held this end open, read could not see end of file if the child died
        // before writing.
        close(pipe_ends[1]);
        char where[4096] = {};
        ssize_t got = read(pipe_ends[0], where, sizeof where - 1);
        close(pipe_ends[0]);
        // One byte is the lone NUL of a failed create, and 0 means the child died first. A longer
        // answer also proves that the drive was finished before the signal is sent.
        ASSERT_GT(got, 1) << "the drive was not made";
        EXPECT_TRUE(fs::exists(fs::path(where) / "QUARVEL.EXE"));
        kill(child, signal_number);
        int status = 0;
        waitpid(child, &status, 0);
        // The child must die of the signal itself; cleaning up and then calling exit would fail
        // here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        // Checked only after waitpid, as the child may be removing files until it ends.
        EXPECT_FALSE(fs::exists(where)) << where;
    }
    EXPECT_TRUE(left_in_tmp().empty());
}

}  // namespace
