// The runner as a user runs it, in hostile surroundings: screenshots onto a
// full disk, into a read-only, a missing or an impossible place, files
// written beside a planted link and a user's own files, writers killed
// halfway, and a QUARVEL.EXE that is no file. The show always runs to its credits; a
// screenshot that cannot be written is reported, gives exit status 1 and
// leaves nothing half-written, nor harms a file of that name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/faults/drive_files.h"
#include "tests/faults/whole_run.h"
#include "tests/hostile/child_process.h"
#include "tests/runner/process.h"
#include "tests/support/credits_text.h"
#include "tests/support/eventually.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;
using test::write_bytes;

const std::string QUARVEL = QUARVEL_BINARY;
const std::string MKQUARVEL = MKQUARVEL_BINARY;
const bool HAS_RECORDER = fs::exists(fs::path(QUARVEL).parent_path() / "quarvel-recorder.so");

class RunnerSurroundingsTest : public test::ScratchDirTest {
protected:
    RunnerSurroundingsTest() : ScratchDirTest("quarvel-surroundings") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        if (HasFatalFailure()) return;
        shots_ = dir / "shots";
        fs::create_directory(shots_);
    }

    test::ProcessResult quarvel(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"--display", "none"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return test::run_process(QUARVEL, all, dir.string());
    }

    // A run whose screenshot could not be written: reported with reason,
    // status 1, the credits all the same.
    void expect_screenshot_refused(const test::ProcessResult& run, const std::string& reason) {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, test::credits_text());
        EXPECT_EQ(run.err.rfind("quarvel: cannot write ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    }

    fs::path shots_;
};

const std::vector<uint8_t> OLD_SHOT(3000, 0x3C);

TEST_F(RunnerSurroundingsTest, AScreenshotOntoAFullDiskIsReportedAndHarmsNoOldFile) {
    hostile::ChildEnd end = hostile::in_child([&] {
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        if (std::string why = hostile::mount_tmpfs(shots_.string(), 16 * 1024); !why.empty()) hostile::skip_child(why);
        write_bytes(shots_ / "old.png", OLD_SHOT);
        write_bytes(shots_ / "old.tga", OLD_SHOT);
        faults::DriveFiles before = faults::drive_files(shots_);
        for (const char* name : {"new.png", "new.tga", "old.png", "old.tga"}) {
            SCOPED_TRACE(name);
            expect_screenshot_refused(quarvel({"--screenshot", (shots_ / name).string()}), "No space left on device");
            EXPECT_EQ(faults::drive_differences(before, faults::drive_files(shots_)), "");
        }
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
}

TEST_F(RunnerSurroundingsTest, AScreenshotIntoAReadOnlyDirectoryIsReported) {
    write_bytes(shots_ / "old.png", OLD_SHOT);
    faults::DriveFiles before = faults::drive_files(shots_);
    hostile::ChildEnd end = hostile::in_child([&] {
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        if (std::string why = hostile::make_read_only(shots_.string()); !why.empty()) hostile::skip_child(why);
        for (const char* name : {"new.png", "old.png", "new.tga"}) {
            SCOPED_TRACE(name);
            expect_screenshot_refused(quarvel({"--screenshot", (shots_ / name).string()}), "Read-only file system");
        }
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
    EXPECT_EQ(faults::drive_differences(before, faults::drive_files(shots_)), "");
}

TEST_F(RunnerSurroundingsTest, AScreenshotWhereNoFileCanBeIsReported) {
    fs::create_directory(shots_ / "taken.png");
    fs::create_directory(shots_ / "taken.tga");
    write_bytes(shots_ / "plain", OLD_SHOT);
    faults::DriveFiles before = faults::drive_files(shots_);
    const struct {
        std::string path, reason;
    } cases[] = {
        {(shots_ / "missing" / "final.png").string(), "No such file or directory"},
        {(shots_ / "missing" / "final.tga").string(), "No such file or directory"},
        {(shots_ / "taken.png").string(), "Is a directory"},
        {(shots_ / "taken.tga").string(), "Is a directory"},
        {(shots_ / "plain" / "final.png").string(), "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        expect_screenshot_refused(quarvel({"--screenshot", c.path}), c.reason);
        EXPECT_EQ(faults::drive_differences(before, faults::drive_files(shots_)), "");
    }
}

// Every kind of file the programs write, beside what a user or someone
// else keeps in the folder: the names the writers once grew their files
// under (NAME.part) hold a link planted to another file and a user's own
// file; neither is followed, touched or removed, and only NAME is new.
TEST_F(RunnerSurroundingsTest, AFileWrittenLeavesEverythingElseInItsFolderAlone) {
    const std::string long_name = std::string(250, 'n') + ".png";
    struct Case {
        std::string name;
        bool needs_recorder;
        std::vector<std::string> command;  // the program, then its arguments; NAME stands for the file's path
    };
    const Case cases[] = {
        {"shot.png", false, {QUARVEL, "--display", "none", "--screenshot", "NAME"}},
        {"shot.tga", false, {QUARVEL, "--display", "none", "--screenshot", "NAME"}},
        {long_name, false, {QUARVEL, "--display", "none", "--screenshot", "NAME"}},
        {"run.gif", false, {QUARVEL, "--display", "none", "--record", "NAME"}},
        {"run.mp4", true, {QUARVEL, "--display", "none", "--record", "NAME"}},
        {"QUARVEL.EXE", false, {MKQUARVEL, "-o", "NAME"}},
    };
    fs::path victim = dir / "victim";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_recorder && !HAS_RECORDER) continue;
        fs::remove_all(shots_);
        fs::create_directory(shots_);
        write_bytes(victim, OLD_SHOT);
        std::string part = c.name.size() + 5 <= 255 ? c.name + ".part" : c.name.substr(0, 250) + ".part";
        fs::create_symlink(victim, shots_ / part);
        write_bytes(shots_ / (part + "1"), OLD_SHOT);
        faults::DriveFiles before = faults::drive_files(shots_);
        std::vector<std::string> arguments(c.command.begin() + 1, c.command.end());
        for (std::string& argument : arguments)
            if (argument == "NAME") argument = (shots_ / c.name).string();
        test::ProcessResult run = test::run_process(c.command.front(), arguments, dir.string());
        EXPECT_EQ(run.status, 0) << run.err;
        faults::DriveFiles after = faults::drive_files(shots_);
        EXPECT_GT(after[c.name].size(), 0u);
        after.erase(c.name);
        EXPECT_EQ(faults::drive_differences(before, after), "");
        EXPECT_EQ(test::read_bytes(victim), OLD_SHOT);
        EXPECT_EQ(fs::read_symlink(shots_ / part), victim);
    }
}

// A run killed while its recording grows leaves nothing in the folder: the
// file had no name yet.
TEST_F(RunnerSurroundingsTest, ARecordingKilledHalfwayLeavesNothing) {
    for (const char* name : {"run.gif", "run.mp4"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "run.mp4" && !HAS_RECORDER) continue;
        faults::DriveFiles before = faults::drive_files(shots_);
        const std::string path = (shots_ / name).string();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            ::execl(QUARVEL.c_str(), QUARVEL.c_str(), "--display", "none", "--speed", "1", "--record", path.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The recording is under way once the runner holds a file open in
        // the folder (and some of it written).
        const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
        auto writing = [&] {
            std::error_code error;
            for (const auto& fd : fs::directory_iterator(fds, error)) {
                fs::path target = fs::read_symlink(fd.path(), error);
                struct stat st;
                if (!error && target.string().rfind(shots_.string() + "/", 0) == 0 && ::stat(fd.path().c_str(), &st) == 0 &&
                    st.st_size > 0)
                    return true;
            }
            return false;
        };
        bool seen = test::eventually(writing, std::chrono::seconds(10));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(seen) << "the recording never began";
        EXPECT_EQ(faults::drive_differences(before, faults::drive_files(shots_)), "");
    }
}

TEST_F(RunnerSurroundingsTest, AQuarvelExeThatIsNoFileStillGivesTheWholeShow) {
    fs::path drive = dir / "drive";
    fs::create_directory(drive);
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a directory", [&] { fs::create_directory(drive / "QUARVEL.EXE"); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo((drive / "QUARVEL.EXE").c_str(), 0644), 0); }},
        {"a link out of the drive", [&] { fs::create_symlink(QUARVEL_EXE_PATH, drive / "QUARVEL.EXE"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(drive)) fs::remove_all(entry.path());
        c.make();
        test::ProcessResult run = quarvel({"--display", "none", "--drive", drive.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, test::credits_text());
        // One note says the program finds nothing to read there.
        EXPECT_EQ(run.err, "quarvel: note: " + drive.string() +
                               " holds no readable QUARVEL.EXE, so the program finds no pictures and the show stays black\n");
    }
}

}  // namespace
