// The one file writer, in the folders users give it: a file of the name is
// replaced in one step (a reader of the old one still reads it whole),
// nothing else in the folder is touched (a planted symlink or a user's own
// file at the names older writers used), a failure or a death leaves
// nothing, a 254-character name works, and a name taken is never written
// over when that is asked. Where /proc is not mounted the file cannot be
// linked in from nowhere and has a random name of its own meanwhile: the
// same holds there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host_os/output_file.h"
#include "tests/faults/drive_files.h"
#include "tests/hostile/child_process.h"
#include "tests/support/scratch_dir_test.h"

namespace {

namespace fs = std::filesystem;
using faults::drive_differences;
using faults::drive_files;
using test::read_text;
using test::write_text;

const std::string NEW_TEXT = "the new file, whole\n";

class OutputFileTest : public test::ScratchDirTest {
protected:
    OutputFileTest() : ScratchDirTest("quarvel-output") {}

    // Runs body here, and again in a child where /proc is hidden (skipped
    // where the child may not mount).
    void in_both_ways(const std::function<void()>& body) {
        {
            SCOPED_TRACE("with unnamed files");
            body();
        }
        SCOPED_TRACE("without /proc");
        hostile::ChildEnd end = hostile::in_child([&] {
            if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
            if (std::string why = hostile::mount_tmpfs("/proc", 4096); !why.empty()) hostile::skip_child(why);
            ASSERT_FALSE(fs::exists("/proc/self/fd")) << "/proc is hidden";
            body();
        });
        if (end.skipped) GTEST_SKIP() << end.why;
        EXPECT_TRUE(end.passed) << end.why;
    }

    void clear() {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    }
};

TEST_F(OutputFileTest, ReplacesAFileInOneStepAndLeavesItsNeighboursAlone) {
    in_both_ways([&] {
        clear();
        fs::path target = dir / "shot.png";
        write_text(target, "the old file\n");
        write_text(dir / "victim", "the victim\n");
        fs::create_symlink(dir / "victim", dir / "shot.png.part");  // planted where writers once wrote
        write_text(dir / "shot.png.part1", "a user's own file\n");
        std::ifstream old_reader(target);
        faults::DriveFiles expected = drive_files(dir);
        expected["shot.png"] = std::vector<uint8_t>(NEW_TEXT.begin(), NEW_TEXT.end());

        std::string error;
        ASSERT_TRUE(os::write_whole_file(target.string(), NEW_TEXT.data(), NEW_TEXT.size(), error)) << error;
        EXPECT_EQ(drive_differences(expected, drive_files(dir)), "");
        EXPECT_EQ(fs::read_symlink(dir / "shot.png.part"), dir / "victim");
        std::string old_text;
        std::getline(old_reader, old_text);
        EXPECT_EQ(old_text, "the old file") << "the old file is replaced, not written into";
    });
}

TEST_F(OutputFileTest, AFileNeverCommittedLeavesNothing) {
    in_both_ways([&] {
        clear();
        write_text(dir / "kept.gif", "kept\n");
        faults::DriveFiles before = drive_files(dir);
        for (const char* name : {"new.gif", "kept.gif"}) {
            SCOPED_TRACE(name);
            std::string error;
            {
                os::OutputFile file;
                ASSERT_TRUE(file.open((dir / name).string(), error)) << error;
                ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size())) << file.error();
            }
            EXPECT_EQ(drive_differences(before, drive_files(dir)), "");
        }
    });
}

TEST_F(OutputFileTest, ANameOf254CharactersIsWritten) {
    in_both_ways([&] {
        clear();
        std::string name(250, 'n');
        name += ".png";
        std::string error;
        ASSERT_TRUE(os::write_whole_file((dir / name).string(), NEW_TEXT.data(), NEW_TEXT.size(), error)) << error;
        EXPECT_EQ(read_text(dir / name), NEW_TEXT);
        EXPECT_EQ(drive_files(dir).size(), 1u);
    });
}

TEST_F(OutputFileTest, ANewNameIsTakenOnlyWhereNoFileIs) {
    in_both_ways([&] {
        clear();
        write_text(dir / "one", "taken\n");
        fs::create_symlink(dir / "victim", dir / "two");  // a dangling link takes the name too
        std::string error;
        os::OutputFile file;
        ASSERT_TRUE(file.open((dir / "one").string(), error)) << error;
        ASSERT_TRUE(file.write(NEW_TEXT.data(), NEW_TEXT.size()));
        EXPECT_EQ(file.commit_as_new("one", error), os::OutputFile::Naming::taken);
        EXPECT_EQ(file.commit_as_new("two", error), os::OutputFile::Naming::taken);
        EXPECT_EQ(file.commit_as_new("three", error), os::OutputFile::Naming::named) << error;
        EXPECT_EQ(read_text(dir / "one"), "taken\n");
        EXPECT_FALSE(fs::exists(dir / "victim"));
        EXPECT_EQ(read_text(dir / "three"), NEW_TEXT);
        EXPECT_EQ(drive_files(dir).size(), 3u) << "one, two and three, nothing more";
    });
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsToldWithTheName) {
    fs::create_directory(dir / "taken");
    write_text(dir / "plain", "plain\n");
    const struct {
        std::string path, reason;
    } cases[] = {
        {(dir / "missing" / "a.png").string(), "No such file or directory"},
        {(dir / "taken").string(), "Is a directory"},
        {(dir / "plain" / "a.png").string(), "Not a directory"},
        {(dir / "a" / "").string(), "it names a folder"},
    };
    faults::DriveFiles before = drive_files(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(os::write_whole_file(c.path, NEW_TEXT.data(), NEW_TEXT.size(), error));
        EXPECT_EQ(error.rfind("cannot write " + c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(drive_differences(before, drive_files(dir)), "");
    }
}

// A writer killed halfway leaves no trace in the folder: the file it was
// writing had no name yet.
TEST_F(OutputFileTest, AWriterKilledHalfwayLeavesNothing) {
    write_text(dir / "kept.mp4", "kept\n");
    faults::DriveFiles before = drive_files(dir);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        os::OutputFile file;
        bool opened = file.open((dir / "kept.mp4").string(), error) && file.write(NEW_TEXT.data(), NEW_TEXT.size());
        char said = opened ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(said, 'y');
    EXPECT_EQ(drive_differences(before, drive_files(dir)), "");
}

}  // namespace
