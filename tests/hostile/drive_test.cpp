// Whole runs of the demo in hostile surroundings: a QUARVEL.EXE that is no
// readable file of the drive, one that changes while the demo runs, and a
// drive that is read-only or full. A user expects the show to run and the
// credits to appear in every case, with the pictures drawn as far as the
// file could be read, and save_tga to refuse a save it cannot finish
// without harming the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>

#include "display/display.h"
#include "pictures/pictures.h"
#include "platform/host/host_platform.h"
#include "tests/display/screen_checks.h"
#include "tests/faults/drive_files.h"
#include "tests/faults/reference_show.h"
#include "tests/faults/whole_run.h"
#include "tests/hostile/child_process.h"
#include "tests/pictures/picture_file.h"
#include "tests/support/scratch_dir_test.h"
#include "tests/support/test_pc.h"
#include "pc/directory_drive.h"

namespace {

namespace fs = std::filesystem;
using test::write_bytes;

constexpr int PASSES = 8;
// One read comes before the rows, then one for each of the 480 rows, so read 481 is the last of
// the first picture and 482 the first of the second.
constexpr uint32_t FIRST_PICTURE_READS = 1 + 480;

// Takes its own copy, so the caller's bytes stay whole. A size beyond the end would append zeros,
// so it has to lie within the file.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// A drive, and beside it a directory with a complete QUARVEL.EXE that the
// program must not reach.
class HostileDriveTest : public test::ScratchDirTest {
protected:
    HostileDriveTest() : ScratchDirTest("quarvel-hostile") {}
    // The ROM machine and the three expected screens are built once and shared by all the tests,
    // which only read them. Each screen is the show laid over a different background: black where
    // no picture could be drawn, the first picture, or the second.
    static void SetUpTestSuite() {
        rom_pc_ = new test::TestPc;
        black_ = new std::vector<uint16_t>(faults::show_over(std::vector<uint16_t>(640 * 480, 0), PASSES));
        first_ = new std::vector<uint16_t>(faults::show_over(test::picture_screen(0), PASSES));
        second_ = new std::vector<uint16_t>(faults::show_over(test::picture_screen(1), PASSES));
    }
    static void TearDownTestSuite() {
        delete second_;
        delete first_;
        delete black_;
        delete rom_pc_;
    }

    void SetUp() override {
        ScratchDirTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is looked for
        // here before dir is used.
        if (HasFatalFailure()) return;
        drive_ = dir / "drive";
        outside_ = dir / "outside";
        fs::create_directories(drive_);
        fs::create_directories(outside_);
        // Others may pass through, so that a test can run as another user.
        fs::permissions(dir, fs::perms(0755));
        fs::permissions(drive_, fs::perms(0755));
        // This file is complete, so a run that followed a link out of the drive would draw
        // pictures and fail the comparison with the black screen.
        write_bytes(outside_ / "QUARVEL.EXE", test::picture_file());
    }
    // Runs the demo on drive_ as it stands at the call. A test that has to act during the run
    // passes wrap, which puts a drive of its own in front of the directory.
    faults::RunRecord run(const faults::DriveWrapper& wrap = {}) {
        return faults::whole_run(rom_pc_->pc().rom, drive_.string(), {}, wrap);
    }

    // The screen at the key wait when the second picture reached row
    // second_rows and the first lies below it.
    static std::vector<uint16_t> pictures_to(int second_rows) { return faults::rows_of(*second_, *first_, second_rows); }

    // Both checks give a text that says what differs, and an empty one when nothing does. The run
    // has to end like a show even where no picture is expected.
    void expect_show(const faults::RunRecord& r, const std::vector<uint16_t>& screen) {
        EXPECT_EQ(faults::ended_like_a_show(r), "");
        EXPECT_EQ(test::screen_differences(screen, r.screen_at_wait), "");
    }

    fs::path drive_, outside_;
    static test::TestPc* rom_pc_;
    static std::vector<uint16_t>*black_, *first_, *second_;
};

test::TestPc* HostileDriveTest::rom_pc_ = nullptr;
std::vector<uint16_t>* HostileDriveTest::black_ = nullptr;
std::vector<uint16_t>* HostileDriveTest::first_ = nullptr;
std::vector<uint16_t>* HostileDriveTest::second_ = nullptr;

// One way to fill an emptied drive. pictures_drawn picks the expected screen: second_ when the
// file should be read, black_ when it should be refused.
struct Surroundings {
    const char* name;
    std::function<void(const fs::path& drive, const fs::path& outside)> make;
    bool pictures_drawn;
};

TEST_F(HostileDriveTest, AQuarvelExeThatIsNoReadableFileOfTheDriveDrawsNoPicture) {
    // Two cases would go wrong in more than the screen: a plain open of a FIFO for reading waits
    // until a writer comes, and /dev/zero never reaches an end.
    const Surroundings cases[] = {
        {"a directory", [](const fs::path& d, const fs::path&) { fs::create_directory(d / "QUARVEL.EXE"); }, false},
        {"a FIFO", [](const fs::path& d, const fs::path&) { ASSERT_EQ(mkfifo((d / "QUARVEL.EXE").c_str(), 0644), 0); },
         false},
        {"an absolute link out of the drive",
         [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "QUARVEL.EXE", d / "QUARVEL.EXE"); }, false},
        {"a relative link out of the drive",
         [](const fs::path& d, const fs::path&) { fs::create_symlink("../outside/QUARVEL.EXE", d / "QUARVEL.EXE"); },
         false},
        {"a link to a directory that leads out",
         [](const fs::path& d, const fs::path&) {
             // The way out lies in the middle of the path: UP is the directory above the drive, so
             // UP/outside/QUARVEL.EXE names the complete file outside. Looking only at the start
             // or the last name of the link would miss it.
             fs::create_symlink("..", d / "UP");
             fs::create_symlink("UP/outside/QUARVEL.EXE", d / "QUARVEL.EXE");
         },
         false},
        {"a link to a link out of the drive",
         [](const fs::path& d, const fs::path& o) {
             // The first link stays inside the drive and only the second leaves it, so each link
             // on the way has to be checked, not just the first.
             fs::create_symlink(o / "QUARVEL.EXE", d / "OUT.EXE");
             fs::create_symlink("OUT.EXE", d / "QUARVEL.EXE");
         },
         false},
        {"an absolute link back into the drive",
         [](const fs::path& d, const fs::path&) {
             // The target is a good file inside the drive, yet no picture is expected: an absolute
             // link is refused whatever it points to.
             write_bytes(d / "REAL.EXE", test::picture_file());
             fs::create_symlink(d / "REAL.EXE", d / "QUARVEL.EXE");
         },
         false},
        {"a link to a device", [](const fs::path& d, const fs::path&) { fs::create_symlink("/dev/zero", d / "QUARVEL.EXE"); },
         false},
        {"a link that goes round in a circle",
         [](const fs::path& d, const fs::path&) {
             // The two links name each other, so following them has to end in an error. A symlink
             // may be made before its target exists, so their order does not matter.
             fs::create_symlink("B.EXE", d / "QUARVEL.EXE");
             fs::create_symlink("QUARVEL.EXE", d / "B.EXE");
         },
         false},
        {"a dangling link", [](const fs::path& d, const fs::path&) { fs::create_symlink("NONE.EXE", d / "QUARVEL.EXE"); },
         false},
        {"an empty file", [](const fs::path& d, const fs::path&) { write_bytes(d / "QUARVEL.EXE", {}); }, false},
        {"the executable proper without pictures",
         [](const fs::path& d, const fs::path&) { write_bytes(d / "QUARVEL.EXE", cut(test::picture_file(), 29304)); },
         false},
        // The contrast: a link that stays inside the drive is followed.
        {"a relative link inside the drive",
         [](const fs::path& d, const fs::path&) {
             // Without this case, a drive that refused every link would pass the whole table.
             fs::create_directory(d / "SUB");
             write_bytes(d / "SUB" / "REAL.EXE", test::picture_file());
             fs::create_symlink("SUB/REAL.EXE", d / "QUARVEL.EXE");
         },
         true},
    };
    for (const Surroundings& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one drive, so what the last one left is removed first. remove_all
        // deletes a link and not its target, so the file in outside_ is still there for the next
        // case.
        for (const auto& entry : fs::directory_iterator(drive_)) fs::remove_all(entry.path());
        c.make(drive_, outside_);
        // The second picture covers the first by the time of the key wait, so a run that read the
        // whole file is compared with second_ alone.
        expect_show(run(), c.pictures_drawn ? *second_ : *black_);
    }
}

TEST_F(HostileDriveTest, AnUnreadableQuarvelExeDrawsNoPicture) {
    write_bytes(drive_ / "QUARVEL.EXE", test::picture_file());
    fs::permissions(drive_ / "QUARVEL.EXE", fs::perms::none);
    // Once root is given up the process cannot take it back, so this happens in a child and the
    // test process keeps its rights for the later tests and the clean-up.
    hostile::ChildEnd end = hostile::in_child([&] {
        // Root reads any file: the run is made as the user nobody.
        if (std::string why = hostile::give_up_root(); !why.empty()) hostile::skip_child(why);
        // A directory above the scratch directory may be closed to this user. The run would then
        // fail to reach the drive at all, which is not the case under test.
        if (::access(drive_.c_str(), R_OK | X_OK) != 0) hostile::skip_child("the drive is out of the user's reach");
        // This probe shows that the mode really bars the file; otherwise a black screen would
        // prove nothing. skip_child does not return, so the errno checked below is that of the
        // failed open.
        int fd = ::open((drive_ / "QUARVEL.EXE").c_str(), O_RDONLY);
        if (fd >= 0) hostile::skip_child("the file is still readable after chmod 000");
        EXPECT_EQ(errno, EACCES);
        expect_show(run(), *black_);
    });
    // The skip has to be declared again in the parent, where gtest records the test's result. It
    // comes before the check of passed, which is false for a skipped child.
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
}

// A drive that calls before_read(n) before the nth read of any of its
// files (1, 2, ...) is carried out, so a test can change the drive under
// a running program.
class BeforeEachRead : public pc::Drive {
public:
    BeforeEachRead(std::unique_ptr<pc::Drive> drive, std::function<void(uint32_t)> before_read)
        : drive_(std::move(drive)), before_read_(std::move(before_read)) {}

    std::unique_ptr<pc::DriveFile> open_read(const char* name) override { return wrapped(drive_->open_read(name)); }
    std::unique_ptr<pc::DriveFile> create(const char* name) override { return wrapped(drive_->create(name)); }
    bool rename(const char* from, const char* to) override { return drive_->rename(from, to); }
    bool remove(const char* name) override { return drive_->remove(name); }

private:
    // Passes every call on to the wrapped file and adds only the count and the callback before a
    // read. It refers to its drive, so the drive must outlive its files.
    struct File : pc::DriveFile {
        File(std::unique_ptr<pc::DriveFile> file, BeforeEachRead& drive) : file(std::move(file)), drive(drive) {}
        bool seek(uint32_t offset) override { return file->seek(offset); }
        int32_t read(void* buffer, uint16_t count) override {
            // The number goes up first, so the first read is 1. The callback ends before the real
            // read starts, so that very read already meets the changed drive.
            drive.before_read_(++drive.reads_);
            return file->read(buffer, count);
        }
        int32_t write(const void* buffer, uint16_t count) override { return file->write(buffer, count); }
        void truncate_here() override { file->truncate_here(); }
        std::unique_ptr<pc::DriveFile> file;
        BeforeEachRead& drive;
    };
    // A null file stays null, so the program sees a failed open or create just as it would without
    // the wrapper.
    std::unique_ptr<pc::DriveFile> wrapped(std::unique_ptr<pc::DriveFile> file) {
        return file ? std::make_unique<File>(std::move(file), *this) : nullptr;
    }

    std::unique_ptr<pc::Drive> drive_;
    std::function<void(uint32_t)> before_read_;
    // Counted over all files of the drive together, so the numbers run on when the second picture
    // opens the file anew.
    uint32_t reads_ = 0;
};

// Each change is made just before read number at of the run is carried
// out: reads 1 to 481 are the first picture, 482 to 962 the second.
struct Change {
    const char* name;
    uint32_t at;
    std::function<void(const fs::path& drive, const fs::path& outside)> make;
    // With 0 the first picture stays whole; with 200 the second covers the rows above row 200 and
    // the first shows below.
    int second_rows;  // how far the second picture gets
};

TEST_F(HostileDriveTest, AQuarvelExeChangedWhileTheDemoRunsIsReadAsItIsAtEachRead) {
    const Change changes[] = {
        // The open file is kept; the second picture opens the new one.
        {"replaced by a shorter file while the first picture is read", 100,
         [](const fs::path& d, const fs::path&) {
             // The new file is written under another name and renamed into place. That changes
             // only the directory entry, so the open file can still be read to its end. The new
             // one holds 1280 * 200 bytes of the second picture, which is 200 rows of 640 pixels
             // at two bytes each.
             write_bytes(d / "NEW.TMP", cut(test::picture_file(), test::PICTURE_2_PIXELS + 1280 * 200));
             fs::rename(d / "NEW.TMP", d / "QUARVEL.EXE");
         },
         200},
        {"cut short in place while the second picture is read", FIRST_PICTURE_READS + 20,
         [](const fs::path& d, const fs::path&) {
             // Read 501 is the 20th of the second picture, so the cut falls far ahead of the rows
             // read so far. It leaves 300 whole rows and 5 bytes of the next, and that broken row
             // must not be drawn.
             fs::resize_file(d / "QUARVEL.EXE", test::PICTURE_2_PIXELS + 1280 * 300 + 5);
         },
         300},
        {"deleted while the first picture is read", 300,
         [](const fs::path& d, const fs::path&) { fs::remove(d / "QUARVEL.EXE"); }, 0},
        {"replaced by a directory between the pictures", FIRST_PICTURE_READS,
         [](const fs::path& d, const fs::path&) {
             // The change comes just before read 481, the last of the first picture. That read
             // still works on the open file, deleted or not, and the next open finds the
             // directory.
             fs::remove(d / "QUARVEL.EXE");
             fs::create_directory(d / "QUARVEL.EXE");
         },
         0},
        {"replaced by a FIFO between the pictures", FIRST_PICTURE_READS,
         [](const fs::path& d, const fs::path&) {
             fs::remove(d / "QUARVEL.EXE");
             ASSERT_EQ(mkfifo((d / "QUARVEL.EXE").c_str(), 0644), 0);
         },
         0},
        {"replaced by a link out of the drive between the pictures", FIRST_PICTURE_READS,
         [](const fs::path& d, const fs::path& o) {
             fs::remove(d / "QUARVEL.EXE");
             fs::create_symlink(o / "QUARVEL.EXE", d / "QUARVEL.EXE");
         },
         0},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(drive_)) fs::remove_all(entry.path());
        write_bytes(drive_ / "QUARVEL.EXE", test::picture_file());
        bool made = false;
        faults::RunRecord r = run([&](std::unique_ptr<pc::Drive> drive) {
            return std::make_unique<BeforeEachRead>(std::move(drive), [&](uint32_t n) {
                // Exactly one read matches, so the change is made once. made then proves that the
                // run got as far as that read.
                if (n != c.at) return;
                c.make(drive_, outside_);
                made = true;
            });
        });
        EXPECT_TRUE(made);
        expect_show(r, pictures_to(c.second_rows));
    }
}

// In the child: the first picture on the screen of a machine on drive,
// then save_tga of rect to name.
int16_t save_on(const pc::Rom& rom, const fs::path& drive, const char* name, const faults::Rect& rect) {
    // Each save gets a fresh machine, so the handles and blocks counted at the end can only come
    // from this save.
    pc::VirtualPc machine(pc::AdapterKind::hicolor, rom, pc::open_directory_drive(drive.string()));
    host::CurrentPc current(machine);
    pc::Registers regs;
    // AH 0 is the BIOS call that sets a mode and AL 72h is the mode, so the screen is in its pixel
    // layout before the picture is painted.
    regs.ax = 0x0072;
    machine.bios.interrupt_10h(regs);
    faults::paint_first_picture(machine.adapter.video_memory_for_tests());
    int16_t result = save_tga(name, rect.x1, rect.y1, rect.x2, rect.y2);
    // These hold for a refused save as well: a failure must still close its files and free its
    // memory.
    EXPECT_EQ(machine.dos.open_handles(), 0u);
    EXPECT_EQ(machine.dos.live_blocks(), 0u);
    return result;
}

// Both corners belong to the rectangle: 0 to 639 is 640 columns, and equal corners make one pixel.
const faults::Rect FULL_SCREEN = {"the full screen", 0, 0, 639, 479};
const faults::Rect ONE_PIXEL = {"one pixel", 100, 200, 100, 200};

// One repeated byte is nothing a save would write, so even a partly overwritten file differs from
// it.
std::vector<uint8_t> old_shot() { return std::vector<uint8_t>(5000, 0x5A); }

TEST_F(HostileDriveTest, AReadOnlyDriveShowsThePicturesAndRefusesEverySave) {
    write_bytes(drive_ / "QUARVEL.EXE", test::picture_file());
    write_bytes(drive_ / "SHOT.TGA", old_shot());
    faults::DriveFiles before = faults::drive_files(drive_);
    hostile::ChildEnd end = hostile::in_child([&] {
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        if (std::string why = hostile::make_read_only(drive_.string()); !why.empty()) hostile::skip_child(why);
        // The probe makes sure that the drive refuses writing, so that the -1 of the saves below
        // has that cause.
        ASSERT_LT(::open((drive_ / "PROBE").c_str(), O_WRONLY | O_CREAT, 0644), 0);
        EXPECT_EQ(errno, EROFS);
        expect_show(run(), *second_);
        // One save would replace a file and the other make a new one, as the two may fail at
        // different steps.
        EXPECT_EQ(save_on(rom_pc_->pc().rom, drive_, "SHOT.TGA", FULL_SCREEN), -1);
        EXPECT_EQ(save_on(rom_pc_->pc().rom, drive_, "NEW.TGA", ONE_PIXEL), -1);
        // Equal listings also show that no unfinished file was left beside the old one.
        EXPECT_EQ(faults::drive_differences(before, faults::drive_files(drive_)), "");
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
}

TEST_F(HostileDriveTest, AFullDriveShowsThePicturesAndKeepsTheOldFileWhenASaveDoesNotFit) {
    hostile::ChildEnd end = hostile::in_child([&] {
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        // Room for QUARVEL.EXE, the old picture and a little more, but not
        // for a full screen.
        if (std::string why = hostile::mount_tmpfs(drive_.string(), 1400 * 1024); !why.empty())
            hostile::skip_child(why);
        // The files are written only now, because the new mount hides whatever drive_ held before.
        write_bytes(drive_ / "QUARVEL.EXE", test::picture_file());
        write_bytes(drive_ / "SHOT.TGA", old_shot());
        struct statvfs fs_info;
        ASSERT_EQ(::statvfs(drive_.c_str(), &fs_info), 0);
        uint64_t room = uint64_t(fs_info.f_bavail) * fs_info.f_frsize;
        // A full screen takes 640 * 480 * 2 bytes and an 18-byte header, 614,418 in all. The free
        // room must be less than that, yet enough for the one-pixel file, or neither save below
        // would test what it should.
        ASSERT_LT(room, 614418u);
        ASSERT_GT(room, 8192u);
        faults::DriveFiles before = faults::drive_files(drive_);

        expect_show(run(), *second_);
        EXPECT_EQ(save_on(rom_pc_->pc().rom, drive_, "SHOT.TGA", FULL_SCREEN), -1);
        // The save that ran out of room must leave the old picture whole and no partial file
        // behind.
        EXPECT_EQ(faults::drive_differences(before, faults::drive_files(drive_)), "");
        // What fits is saved.
        EXPECT_EQ(save_on(rom_pc_->pc().rom, drive_, "ONE.TGA", ONE_PIXEL), 0);
        // The expected drive is the earlier one with a single file added, so any other change
        // would show as a difference.
        faults::DriveFiles after = before;
        after["ONE.TGA"] = faults::expected_tga(ONE_PIXEL);
        EXPECT_EQ(faults::drive_differences(after, faults::drive_files(drive_)), "");
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
}

}  // namespace
