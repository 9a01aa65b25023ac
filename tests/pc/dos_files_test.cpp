// DOS file services on both drives (a host directory and the memory drive):
// names matched without regard to case, nothing reached outside the drive,
// create, rename, delete, seek/read/write, the handle table and the
// injected faults. What only a host directory has (symlinks, devices, host
// descriptors) is tested on the directory drive alone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "pc/directory_drive.h"
#include "pc/virtual_dos.h"
#include "pc/memory_drive.h"
#include "tests/hostile/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Makes the missing parents too and accepts a directory that already exists. Handing the path back
// lets root_ be initialised with a directory that is there before a drive is opened on it.
fs::path made_directory(const fs::path& path) {
    fs::create_directories(path);
    return path;
}

// A drive's files as a test sees them from outside the DOS services; names
// are relative to the drive's root, with '/' between components.
class DriveSide {
public:
    // Tests own a side through a DriveSide pointer, so deleting it must reach the derived
    // destructor, which for DirectorySide also destroys the temporary tree.
    virtual ~DriveSide() = default;
    virtual void put(const std::string& name, const std::string& text) = 0;
    virtual void make_directory(const std::string& name) = 0;
    // The file's text; "<no file>" when there is none.
    virtual std::string text(const std::string& name) = 0;
    // Lists one level, files and directories alike, in the spelling they are stored under. A set
    // makes the comparison independent of the order in which a host directory yields its entries.
    // The default argument works only in calls through DriveSide, since the overrides do not
    // repeat it.
    virtual std::set<std::string> names(const std::string& directory = "") = 0;
    // The drive itself, once, for the DOS services.
    virtual std::unique_ptr<pc::Drive> take_drive() = 0;
};

// The drive is tree/drive, so tree/X lies just outside it.
class DirectorySide : public DriveSide {
public:
    void put(const std::string& name, const std::string& text) override { write_text(root_ / name, text); }
    void make_directory(const std::string& name) override { made_directory(root_ / name); }
    std::string text(const std::string& name) override {
        // A directory gives "<no file>" as well, because only a regular file counts; a symlink to
        // a regular file is followed.
        return fs::is_regular_file(root_ / name) ? read_text(root_ / name) : "<no file>";
    }
    std::set<std::string> names(const std::string& directory) override {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(root_ / directory)) found.insert(entry.path().filename().string());
        return found;
    }
    std::unique_ptr<pc::Drive> take_drive() override { return pc::open_directory_drive(root_.string()); }

    const fs::path& tree() const { return tree_.path(); }
    const fs::path& root() const { return root_; }

private:
    test::TempDir tree_{"quarvel-pc"};
    // Must stay declared after tree_: members are initialised in declaration order, and this
    // initialiser asks tree_ for its path.
    fs::path root_ = made_directory(tree_.path() / "drive");
};

// Keeps looking into the memory drive after giving it away: take_drive moves the ownership out,
// while drive_ still points to the same object.
class MemorySide : public DriveSide {
public:
    void put(const std::string& name, const std::string& text) override {
        // A fatal assertion leaves only this function, so the calling test runs on after a failed
        // put, though it is marked as failed.
        ASSERT_TRUE(drive_->put_file(name, std::vector<uint8_t>(text.begin(), text.end()))) << name;
    }
    void make_directory(const std::string& name) override { ASSERT_TRUE(drive_->make_directory(name)) << name; }
    std::string text(const std::string& name) override {
        auto bytes = drive_->file(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<no file>";
    }
    std::set<std::string> names(const std::string& directory) override {
        auto found = drive_->names(directory);
        return {found.begin(), found.end()};
    }
    std::unique_ptr<pc::Drive> take_drive() override { return std::move(owned_); }

private:
    std::unique_ptr<pc::MemoryDrive> owned_ = std::make_unique<pc::MemoryDrive>();
    // Set from owned_ before take_drive can empty it, so the order of these two members matters.
    // After the move it is valid only as long as the new owner keeps the drive alive.
    pc::MemoryDrive* drive_ = owned_.get();
};

enum class DriveKind { directory, memory };

std::unique_ptr<DriveSide> make_side(DriveKind kind) {
    if (kind == DriveKind::directory) return std::make_unique<DirectorySide>();
    return std::make_unique<MemorySide>();
}

// The suffix for each instance of a parameterised test, as in
// BothDrives/DosFilesTest.RemoveDeletesFilesOnly/Memory. GoogleTest accepts only letters, digits
// and underscores here.
std::string kind_name(const testing::TestParamInfo<DriveKind>& info) {
    return info.param == DriveKind::directory ? "Directory" : "Memory";
}

// Runs each TEST_P once per drive kind, with a new drive and a new VirtualDos every time. Tests
// prepare and inspect files through side_ and act through dos_, so a mistake in the DOS services
// cannot hide itself by being used for the check as well.
class DosFilesTest : public testing::TestWithParam<DriveKind> {
protected:
    // Everything a handle gives until the end of the file.
    std::string read_all(int16_t handle) {
        std::string text;
        // Smaller than some of the files, so longer ones take several reads: 100 bytes come as 64,
        // 36 and then the 0 that ends the loop. A failed read also gives 0 and looks like the end
        // of the file.
        char chunk[64];
        while (uint16_t got = dos_.read(handle, chunk, sizeof chunk)) text.append(chunk, got);
        return text;
    }
    std::string read_file(const char* name) {
        int16_t handle = dos_.open_read(name);
        if (handle < 0) return "<no file>";
        std::string text = read_all(handle);
        // Closing here is what lets tests expect open_handles() to be 0 after any number of calls.
        dos_.close(handle);
        return text;
    }
    bool write_file(const char* name, const std::string& text) {
        int16_t handle = dos_.create(name);
        if (handle < 0) return false;
        // The DOS count has 16 bits, so text must stay below 65536 bytes. A longer one would have
        // its count wrapped, 65537 becoming 1, and the comparison with the full size would then
        // return false. Empty text succeeds with 0 == 0.
        bool all = dos_.write(handle, text.data(), uint16_t(text.size())) == text.size();
        dos_.close(handle);
        return all;
    }

    // Must come before dos_, whose initialiser takes the drive from it. Destruction runs the other
    // way round, so dos_ is gone before the directory beneath it is removed.
    std::unique_ptr<DriveSide> side_ = make_side(GetParam());
    pc::VirtualDos dos_{side_->take_drive()};
};

INSTANTIATE_TEST_SUITE_P(BothDrives, DosFilesTest, testing::Values(DriveKind::directory, DriveKind::memory), kind_name);

// The host directory's own surroundings: symlinks, devices, descriptors.
class DirectoryDriveTest : public testing::Test {
protected:
    std::string read_file(const char* name) {
        int16_t handle = dos_.open_read(name);
        if (handle < 0) return "<no file>";
        std::string text;
        char chunk[64];
        while (uint16_t got = dos_.read(handle, chunk, sizeof chunk)) text.append(chunk, got);
        dos_.close(handle);
        return text;
    }
    // Reads the host directory itself, not the drive, so it can also list tree_, which lies
    // outside. Symlinks appear under their own names and are not followed.
    std::set<std::string> names_in(const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        return names;
    }

    DirectorySide side_;
    // References into side_, so side_ has to be declared first and live as long as they do.
    const fs::path& tree_ = side_.tree();
    const fs::path& drive_ = side_.root();
    pc::VirtualDos dos_{side_.take_drive()};
};

TEST_P(DosFilesTest, NamesMatchWhateverTheirCase) {
    side_->put("Pic.Tga", "picture");
    side_->make_directory("Sub");
    side_->put("Sub/Inner.Bin", "inner");
    // PIC.TG and PIC.TGAX show that the whole name has to match, not a prefix. The last row shows
    // that ".." is accepted as long as the path stays within the drive.
    const std::pair<const char*, const char*> cases[] = {
        {"Pic.Tga", "picture"},         {"PIC.TGA", "picture"},         {"pic.tga", "picture"},
        {"pIC.tGA", "picture"},         {"SUB\\INNER.BIN", "inner"},    {"sub/inner.bin", "inner"},
        {"Sub\\inner.BIN", "inner"},    {"PIC.TG", "<no file>"},        {"PIC.TGAX", "<no file>"},
        {".\\PIC.TGA", "picture"},      {"SUB\\..\\PIC.TGA", "picture"}, {"SUB\\.\\INNER.BIN", "inner"},
    };
    for (auto [name, text] : cases) EXPECT_EQ(read_file(name), text) << name;
    EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_P(DosFilesTest, ExactSpellingWinsOverOtherCases) {
    // Three names that differ only in case, which the directory drive can hold only on a
    // case-sensitive host file system. In byte order capitals come first: DATA, then Data, then
    // data, so dATA, which matches none exactly, must find "upper".
    side_->put("data", "lower");
    side_->put("DATA", "upper");
    side_->put("Data", "mixed");
    EXPECT_EQ(read_file("data"), "lower");
    EXPECT_EQ(read_file("DATA"), "upper");
    EXPECT_EQ(read_file("dATA"), "upper");  // no exact match: the first in byte order
}

// Every name that would climb out of the drive, or that DOS refuses, fails
// as a missing file would and changes nothing.
TEST_P(DosFilesTest, NamesOutOfTheDriveOrRefusedByDosFail) {
    // X really exists inside the drive. If a leading slash, a drive letter or a ".." were merely
    // stripped, the name would find this file and the test would notice.
    side_->put("X", "inside");
    side_->make_directory("A");
    side_->make_directory("Sub");
    const char* names[] = {"\\X",      "/X",        "C:X",       "C:\\X",  "c:x",     "..\\X",       "../X",
                           "..",       "A/../../X", "A\\..\\..\\X", "..\\NEW", "C:NEW", "Sub",         "SUB\\",
                           "SUB\\\\X", "",          ".",         "*.BIN",  "X?",      "X\x01", "X|Y", "\"X\""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos_.open_read(name), -1);
        EXPECT_EQ(dos_.create(name), -1);
        // The source exists, so a refusal can come only from the target name.
        EXPECT_FALSE(dos_.rename("X", name));
        EXPECT_FALSE(dos_.remove(name));
    }
    EXPECT_EQ(dos_.open_read(nullptr), -1);
    EXPECT_EQ(dos_.create(nullptr), -1);
    EXPECT_EQ(side_->text("X"), "inside");
    EXPECT_EQ(side_->names(), (std::set<std::string>{"A", "Sub", "X"}));
    // Still empty, so the doubled separator in SUB\\X was not folded into a valid path by create
    // or rename.
    EXPECT_EQ(side_->names("Sub"), std::set<std::string>{});
    EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_P(DosFilesTest, CreateMakesNewNamesInCapitals) {
    side_->make_directory("Sub");
    EXPECT_TRUE(write_file("save.tga", "abc"));
    // Only the newly made last component is capitalised; the directory is found without regard to
    // case and keeps its spelling, giving Sub/NEW.TXT.
    EXPECT_TRUE(write_file("sub\\new.txt", "new"));
    EXPECT_EQ(side_->names(), (std::set<std::string>{"SAVE.TGA", "Sub"}));
    EXPECT_EQ(side_->text("SAVE.TGA"), "abc");
    EXPECT_EQ(side_->text("Sub/NEW.TXT"), "new");
    // Create makes the file alone and never the directories leading to it.
    EXPECT_FALSE(write_file("nodir\\x.txt", "x"));
}

TEST_P(DosFilesTest, CreateTruncatesAnExistingFileWhateverItsCase) {
    side_->put("Old.Dat", std::string(100, 'o'));
    int16_t handle = dos_.create("OLD.DAT");
    ASSERT_GE(handle, 5);
    EXPECT_EQ(side_->text("Old.Dat"), "");  // cut at the open already
    // Leaves the position at 3, the end of the file. Reads and writes share that position, so the
    // seek back to 1 is needed before the next read can give "yz".
    EXPECT_EQ(dos_.write(handle, "xyz", 3), 3);
    // A created file is open for reading too, as DOS function 3Ch opens it.
    ASSERT_TRUE(dos_.seek(handle, 1));
    char back[2];
    EXPECT_EQ(dos_.read(handle, back, 2), 2);
    EXPECT_EQ(std::string(back, 2), "yz");
    dos_.close(handle);
    // The existing file was reused under its old spelling; no second OLD.DAT appeared beside it.
    EXPECT_EQ(side_->names(), (std::set<std::string>{"Old.Dat"}));
    EXPECT_EQ(side_->text("Old.Dat"), "xyz");
}

TEST_P(DosFilesTest, RenameRefusesAnExistingTargetAndAMissingSource) {
    side_->put("Data.Bin", "data");
    side_->put("OTHER.BIN", "other");
    side_->make_directory("Sub");
    struct Case {
        const char *from, *to;
        bool works;
    };
    // The rows run in order on one drive. The refusals come first and must leave Data.Bin where it
    // was, because the last two rows move it on: to MOVED.BIN, then into Sub. A change of case
    // alone is refused, since the target then matches the source itself.
    const Case cases[] = {
        {"MISSING.BIN", "NEW.BIN", false}, {"DATA.BIN", "other.bin", false}, {"DATA.BIN", "OTHER.BIN", false},
        {"data.bin", "DATA.BIN", false},   {"DATA.BIN", "SUB", false},       {"DATA.BIN", "NODIR\\X", false},
        {"DATA.BIN", "", false},           {"data.bin", "moved.bin", true},  {"MOVED.BIN", "sub\\inner.bin", true},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_.rename(c.from, c.to), c.works) << c.from << " -> " << c.to;
    EXPECT_EQ(side_->names(), (std::set<std::string>{"OTHER.BIN", "Sub"}));
    EXPECT_EQ(side_->names("Sub"), (std::set<std::string>{"INNER.BIN"}));
    EXPECT_EQ(side_->text("Sub/INNER.BIN"), "data");
    EXPECT_EQ(side_->text("OTHER.BIN"), "other");
}

TEST_P(DosFilesTest, RemoveDeletesFilesOnly) {
    side_->put("Data.Bin", "data");
    side_->make_directory("Sub");
    EXPECT_FALSE(dos_.remove("MISSING.BIN"));
    EXPECT_FALSE(dos_.remove("SUB"));
    EXPECT_TRUE(dos_.remove("DATA.BIN"));
    EXPECT_FALSE(dos_.remove("DATA.BIN"));
    EXPECT_EQ(side_->names(), (std::set<std::string>{"Sub"}));
}

// A file removed while open reads on to its end, on both drives.
TEST_P(DosFilesTest, AFileRemovedWhileOpenReadsOn) {
    side_->put("DATA.BIN", "0123456789");
    int16_t handle = dos_.open_read("DATA.BIN");
    ASSERT_GE(handle, 5);
    char first[4];
    // Reading four bytes before the removal shows that the handle keeps its position as well as
    // the data: what follows must be "456789", not the whole file.
    ASSERT_EQ(dos_.read(handle, first, 4), 4);
    EXPECT_TRUE(dos_.remove("DATA.BIN"));
    EXPECT_EQ(read_all(handle), "456789");
    dos_.close(handle);
    EXPECT_EQ(read_file("DATA.BIN"), "<no file>");
}

TEST_P(DosFilesTest, SeekReadAndWriteWorkInBytes) {
    std::string bytes(1000, 0);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a read from a
    // slightly wrong offset shows. Byte 500 is 6500 mod 256 = 100, byte 990 is 12870 mod 256 = 70.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13);
    side_->put("DATA.BIN", bytes);
    int16_t handle = dos_.open_read("DATA.BIN");
    ASSERT_GE(handle, 5);
    char buffer[100];
    ASSERT_TRUE(dos_.seek(handle, 500));
    EXPECT_EQ(dos_.read(handle, buffer, 100), 100);
    EXPECT_EQ(std::string(buffer, 100), bytes.substr(500, 100));
    ASSERT_TRUE(dos_.seek(handle, 990));
    EXPECT_EQ(dos_.read(handle, buffer, 100), 10);  // the end of the file
    EXPECT_EQ(std::string(buffer, 10), bytes.substr(990));
    EXPECT_EQ(dos_.read(handle, buffer, 100), 0);
    ASSERT_TRUE(dos_.seek(handle, 0));  // seeks are absolute
    // A read of no bytes must not move the position: the next read still starts at byte 0.
    EXPECT_EQ(dos_.read(handle, buffer, 0), 0);
    EXPECT_EQ(dos_.read(handle, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), bytes.substr(0, 3));
    EXPECT_EQ(dos_.write(handle, "no", 2), 0);  // opened for reading only
    EXPECT_EQ(dos_.write(handle, "", 0), 0);    // nor cut
    dos_.close(handle);
    EXPECT_EQ(side_->text("DATA.BIN"), bytes);
    EXPECT_EQ(dos_.read(handle, buffer, 10), 0);  // closed
    EXPECT_FALSE(dos_.seek(handle, 0));
    EXPECT_EQ(dos_.write(handle, "no", 2), 0);
    EXPECT_FALSE(dos_.seek(-1, 0));
    // Handle 4 lies below the first one given to files, 5, so it has to read as nothing, like a
    // closed one.
    EXPECT_EQ(dos_.read(4, buffer, 10), 0);

    int16_t out = dos_.create("OUT.BIN");
    ASSERT_GE(out, 5);
    EXPECT_EQ(dos_.write(out, "abcde", 5), 5);
    ASSERT_TRUE(dos_.seek(out, 2));
    EXPECT_EQ(dos_.write(out, "XY", 2), 2);
    ASSERT_TRUE(dos_.seek(out, 8));  // past the end: the gap reads as zeros
    EXPECT_EQ(dos_.write(out, "!", 1), 1);
    dos_.close(out);
    // The length is given because the text holds zero bytes; without it the string would stop
    // after "abXYe". Five bytes, three zeros for offsets 5 to 7 and the "!" at offset 8 make 9.
    EXPECT_EQ(side_->text("OUT.BIN"), std::string("abXYe\0\0\0!", 9));
}

TEST_P(DosFilesTest, WritingNothingCutsTheFileAtThePosition) {
    int16_t handle = dos_.create("LONG.BIN");
    ASSERT_GE(handle, 5);
    ASSERT_EQ(dos_.write(handle, "0123456789", 10), 10);
    ASSERT_TRUE(dos_.seek(handle, 4));
    // DOS function 40h treats a count of zero as "set the length to the position". After the seek
    // to 4, bytes 4 to 9 go and "0123" is left. The return value is 0 here too, so it cannot tell
    // a cut from a failure.
    EXPECT_EQ(dos_.write(handle, "", 0), 0);
    dos_.close(handle);
    EXPECT_EQ(side_->text("LONG.BIN"), "0123");
}

TEST_P(DosFilesTest, HandlesStartAtFiveAndComeBackWhenClosed) {
    side_->put("DATA.BIN", "data");
    std::vector<int16_t> handles;
    // Fifteen is the table of 20 less handles 0 to 4, so these calls take every slot there is.
    for (int i = 0; i < 15; ++i) handles.push_back(dos_.open_read("DATA.BIN"));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(handles[i], 5 + i);
    EXPECT_EQ(dos_.open_read("DATA.BIN"), -1);  // DOS's table of 20 is full
    EXPECT_EQ(dos_.create("NEW.BIN"), -1);
    EXPECT_EQ(dos_.open_handles(), 15u);
    dos_.close(7);
    dos_.close(7);  // a second close of the same handle does nothing
    dos_.close(99);
    EXPECT_EQ(dos_.open_handles(), 14u);
    // Handle 7 is the only free slot, so the next open must get it. Had the second close or the
    // close of 99 freed something else, the count above would be below 14.
    EXPECT_EQ(dos_.open_read("data.bin"), 7);
}

// Each fault fires at the Nth operation of its kind, counted from the first
// operation of the run, and only there.
TEST_P(DosFilesTest, FaultPlanFailsTheNthOperationOnly) {
    using Op = std::function<int(pc::VirtualDos&, int16_t in, int16_t out, int call)>;
    // One fault and the counter it is measured against, both as pointers to members so a single
    // loop can serve all rows. The operation is called three times with call = 0, 1, 2, and
    // results holds what each call must return; true and false become 1 and 0.
    struct Case {
        const char* name;
        uint32_t pc::FaultPlan::*fault;
        uint32_t pc::DosCounts::*count;
        Op op;
        std::vector<int> results;
    };
    const Case cases[] = {
        {"fail_open, create in the middle", &pc::FaultPlan::fail_open, &pc::DosCounts::opens,
         [](pc::VirtualDos& d, int16_t, int16_t, int call) {
             // The middle call is of the other kind than its neighbours, which shows that create
             // and open_read advance the same counter. The next row swaps the two, so the fault is
             // seen to hit either kind.
             return (call == 1 ? d.create("NEW.BIN") : d.open_read("DATA.BIN")) >= 0;
         },
         {1, 0, 1}},
        {"fail_open, open_read in the middle", &pc::FaultPlan::fail_open, &pc::DosCounts::opens,
         [](pc::VirtualDos& d, int16_t, int16_t, int call) {
             return (call == 1 ? d.open_read("DATA.BIN") : d.create("NEW.BIN")) >= 0;
         },
         {1, 0, 1}},
        {"fail_read", &pc::FaultPlan::fail_read, &pc::DosCounts::reads,
         [](pc::VirtualDos& d, int16_t in, int16_t, int) {
             char b[10];
             return int(d.read(in, b, 10));
         },
         {10, 0, 10}},
        {"short_read", &pc::FaultPlan::short_read, &pc::DosCounts::reads,
         [](pc::VirtualDos& d, int16_t in, int16_t, int) {
             char b[10];
             // Packs two facts into one number. The second read is cut to 9 bytes and begins at
             // byte 10, giving 9010; the third begins at 19 and gives 10019, so a short read
             // advances the position only by what it delivered.
             uint16_t got = d.read(in, b, 10);
             return got * 1000 + (unsigned char)b[0];  // the count, and where the read began
         },
         {10 * 1000 + 0, 9 * 1000 + 10, 10 * 1000 + 19}},
        {"fail_write", &pc::FaultPlan::fail_write, &pc::DosCounts::writes,
         [](pc::VirtualDos& d, int16_t, int16_t out, int) { return int(d.write(out, "0123456789", 10)); },
         {10, 0, 10}},
        {"short_write", &pc::FaultPlan::short_write, &pc::DosCounts::writes,
         [](pc::VirtualDos& d, int16_t, int16_t out, int) { return int(d.write(out, "0123456789", 10)); },
         {10, 9, 10}},
        {"fail_seek", &pc::FaultPlan::fail_seek, &pc::DosCounts::seeks,
         [](pc::VirtualDos& d, int16_t in, int16_t, int) { return int(d.seek(in, 5)); }, {1, 0, 1}},
        {"fail_rename", &pc::FaultPlan::fail_rename, &pc::DosCounts::renames,
         [](pc::VirtualDos& d, int16_t, int16_t, int call) {
             // The failed rename leaves A.BIN in place for the third.
             const char* names[3][2] = {{"DATA.BIN", "A.BIN"}, {"A.BIN", "B.BIN"}, {"A.BIN", "C.BIN"}};
             return int(d.rename(names[call][0], names[call][1]));
         },
         {1, 0, 1}},
        {"fail_allocation", &pc::FaultPlan::fail_allocation, &pc::DosCounts::allocations,
         [](pc::VirtualDos& d, int16_t, int16_t, int) { return d.allocate(16) != nullptr; }, {1, 0, 1}},
    };
    std::string bytes(100, 0);
    // Each byte equals its own offset, so the first byte of a read tells where the read began.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A side and a VirtualDos for each row, so counters, files and faults of one row cannot
        // reach the next.
        auto side = make_side(GetParam());
        side->put("DATA.BIN", bytes);
        pc::VirtualDos dos(side->take_drive());
        int16_t in = dos.open_read("DATA.BIN");
        int16_t out = dos.create("OUT.BIN");
        ASSERT_GE(in, 5);
        ASSERT_GE(out, 5);
        // Aims at the second of the three calls. The counters have already run during the setup:
        // two opens are done, so fail_open becomes 4 and the calls are opens 3, 4 and 5. No read
        // has happened yet, so fail_read becomes 2.
        dos.faults.*c.fault = dos.counts().*c.count + 2;
        std::vector<int> results;
        for (int call = 0; call < 3; ++call) results.push_back(c.op(dos, in, out, call));
        EXPECT_EQ(results, c.results);
        if (c.fault == &pc::FaultPlan::fail_write || c.fault == &pc::FaultPlan::short_write) {
            dos.close(out);
            // The file must hold exactly what the calls claimed to write: 10 + 0 + 10 = 20 bytes
            // for fail_write, 10 + 9 + 10 = 29 for short_write.
            EXPECT_EQ(side->text("OUT.BIN").size(), size_t(c.results[0] + c.results[1] + c.results[2]));
        }
    }
}

TEST_P(DosFilesTest, CountsReportEveryOperation) {
    side_->put("DATA.BIN", "data");
    int16_t in = dos_.open_read("DATA.BIN");
    dos_.open_read("MISSING.BIN");  // failed operations count too
    int16_t out = dos_.create("OUT.BIN");
    char b[4];
    dos_.read(in, b, 4);
    // Finds the end of the file, as the four bytes are already read, and still counts.
    dos_.read(in, b, 4);
    dos_.write(out, b, 4);
    dos_.seek(in, 0);
    dos_.close(in);
    dos_.close(out);
    dos_.close(out);
    dos_.rename("OUT.BIN", "RENAMED.BIN");
    dos_.remove("RENAMED.BIN");
    dos_.release(dos_.allocate(10));
    const pc::DosCounts& n = dos_.counts();
    // The successful open, the missing file and the create.
    EXPECT_EQ(n.opens, 3u);
    EXPECT_EQ(n.reads, 2u);
    EXPECT_EQ(n.writes, 1u);
    EXPECT_EQ(n.seeks, 1u);
    // Includes the second close of out, which had nothing left to close.
    EXPECT_EQ(n.closes, 3u);
    EXPECT_EQ(n.renames, 1u);
    EXPECT_EQ(n.deletes, 1u);
    EXPECT_EQ(n.allocations, 1u);
    EXPECT_EQ(n.key_reads, 0u);
}

// Symlinks and host paths that point out of the drive fail as a missing
// file would, and leave the host files outside as they were.
TEST_F(DirectoryDriveTest, SymlinksAndHostPathsOutOfTheDriveFail) {
    // Both files are called X but hold different text, so a read or a write that reaches the wrong
    // one can be told apart.
    write_text(tree_ / "X", "secret");
    write_text(drive_ / "X", "inside");
    // The host allows a colon in a name, so C:X exists literally. It must fail all the same, as a
    // name with a drive letter.
    write_text(drive_ / "C:X", "colon");
    made_directory(drive_ / "A");
    fs::create_symlink("../X", drive_ / "OUT");
    fs::create_symlink(tree_ / "X", drive_ / "OUTABS");
    fs::create_symlink(tree_, drive_ / "OUTDIR");
    // A relative link is resolved from the directory it lies in: from drive/A, "../../X" is
    // tree/X, just outside the drive.
    fs::create_symlink("../../X", drive_ / "A" / "UP");
    fs::create_symlink(drive_ / "X", drive_ / "ABSIN");  // absolute, even though it names a file inside
    // Kept in a variable because names holds a pointer into it; a temporary string would be gone
    // before the loop.
    const std::string outside = (tree_ / "X").string();
    const char* names[] = {outside.c_str(), "OUT", "out", "OUTABS", "OUTDIR\\X", "A\\UP", "ABSIN", "OUTDIR\\NEW",
                           "..\\X",         "C:X"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos_.open_read(name), -1);
        EXPECT_EQ(dos_.create(name), -1);
        EXPECT_FALSE(dos_.rename("X", name));
    }
    EXPECT_EQ(read_text(tree_ / "X"), "secret");
    EXPECT_EQ(read_text(drive_ / "X"), "inside");
    // OUTDIR leads to this directory, so a NEW created or renamed through it would show up here.
    EXPECT_EQ(names_in(tree_), (std::set<std::string>{"X", "drive"}));
    EXPECT_EQ(dos_.open_handles(), 0u);
    // Deleting through a name that points out removes nothing outside.
    for (const char* name : {outside.c_str(), "..\\X", "A/../../X", "OUTDIR\\X", "C:X"})
        EXPECT_FALSE(dos_.remove(name)) << name;
    EXPECT_EQ(read_text(tree_ / "X"), "secret");
    EXPECT_EQ(read_text(drive_ / "C:X"), "colon");
}

TEST_F(DirectoryDriveTest, SymlinksThatStayInsideWork) {
    write_text(drive_ / "DATA.BIN", "data");
    made_directory(drive_ / "Sub");
    write_text(drive_ / "Sub" / "INNER.BIN", "inner");
    fs::create_symlink("DATA.BIN", drive_ / "Alias");
    fs::create_symlink("Sub", drive_ / "SUBLINK");
    // Climbs out of Sub but only as far as the drive's root, so a ".." in a link is no reason to
    // refuse it by itself.
    fs::create_symlink("../DATA.BIN", drive_ / "Sub" / "BACK");
    const std::pair<const char*, const char*> cases[] = {
        {"ALIAS", "data"}, {"sublink\\inner.bin", "inner"}, {"SUB\\BACK", "data"}};
    for (auto [name, text] : cases) EXPECT_EQ(read_file(name), text) << name;
}

// A FIFO or a device is refused without being opened at all: a reader of
// the FIFO never sees a writer come and go (which would hang it up), and a
// terminal never becomes the process's own.
TEST_F(DirectoryDriveTest, DevicesDoNotOpen) {
    ASSERT_EQ(mkfifo((drive_ / "PIPE").c_str(), 0600), 0);
    // Without O_NONBLOCK, opening a FIFO for reading waits until a writer arrives, and the test
    // would hang here.
    int reader = ::open((drive_ / "PIPE").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(dos_.open_read("PIPE"), -1);
    EXPECT_EQ(dos_.create("PIPE"), -1);
    EXPECT_EQ(dos_.open_handles(), 0u);
    // Once a writer has opened and closed the FIFO, poll reports POLLHUP at the reading end. A
    // result of 0 with no waiting therefore means that none ever came.
    pollfd hung_up{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&hung_up, 1, 0), 0) << "a writer opened the FIFO (events " << hung_up.revents << ")";
    ::close(reader);
}

TEST_F(DirectoryDriveTest, ATerminalInTheDriveIsNeverOpened) {
    // Runs in a child process because a new session and new mounts change the whole process and
    // would affect the tests that follow. The outcome comes back in end, so the skip and the final
    // check are made in the parent.
    hostile::ChildEnd end = hostile::in_child([&] {
        // A session of its own has no controlling terminal, and would take
        // the first terminal it opens without O_NOCTTY.
        if (::setsid() < 0) hostile::skip_child("setsid failed");
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        // O_NOCTTY keeps the test's own open from acquiring the terminal, which would spoil the
        // check of /dev/tty below.
        int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) hostile::skip_child("no pseudo-terminal");
        // A bind mount needs an existing target, and the terminal is a single file, so the target
        // is an empty file.
        write_text(drive_ / "TTY", "");
        if (::mount(::ptsname(master), (drive_ / "TTY").c_str(), nullptr, MS_BIND, nullptr) != 0)
            hostile::skip_child("cannot bind a terminal into the drive");
        // A drive opened here, to see the mount.
        pc::VirtualDos dos(pc::open_directory_drive(drive_.string()));
        EXPECT_EQ(dos.open_read("TTY"), -1);
        EXPECT_EQ(dos.create("TTY"), -1);
        EXPECT_EQ(dos.open_handles(), 0u);
        // /dev/tty stands for the controlling terminal and cannot be opened by a process without
        // one, so success here would mean the drive had acquired it.
        int own = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_LT(own, 0) << "the drive's terminal became the process's own";
        if (own >= 0) ::close(own);
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
}

// Counts this process's descriptors through Linux's /proc. The one used for the listing is counted
// too, but equally in every call, so differences between two calls are exact.
size_t open_host_fds() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(VirtualDosLifetimeTest, DestructorClosesTheHostFilesStillOpen) {
    test::TempDir tree{"quarvel-pc"};
    write_text(tree.path() / "DATA.BIN", "data");
    size_t before = open_host_fds();
    {
        pc::VirtualDos dos(pc::open_directory_drive(tree.path().string()));
        for (int i = 0; i < 4; ++i) ASSERT_GE(dos.open_read("DATA.BIN"), 5);
        ASSERT_GE(dos.create("NEW.BIN"), 5);
        // At least five more, for four reads and one create; the drive may hold descriptors of its
        // own on top. After the scope ends the count must match exactly, whichever of them they
        // were.
        EXPECT_GE(open_host_fds(), before + 5);
    }
    EXPECT_EQ(open_host_fds(), before);
}

TEST(VirtualDosLifetimeTest, AMissingDriveFailsEveryFileOperation) {
    test::TempDir tree{"quarvel-pc"};
    // The directory does not exist, yet constructing the services must work; the failure shows in
    // each operation, and none of them may create the directory.
    pc::VirtualDos dos(pc::open_directory_drive((tree.path() / "absent").string()));
    EXPECT_EQ(dos.open_read("X"), -1);
    EXPECT_EQ(dos.create("X"), -1);
    EXPECT_FALSE(dos.rename("X", "Y"));
    EXPECT_FALSE(dos.remove("X"));
    EXPECT_FALSE(fs::exists(tree.path() / "absent"));
}

// The memory drive's own limits: a file cannot grow without bound, a
// directory is renamed but never moved.
TEST(MemoryDriveTest, WritesStopAtTheLargestFileAndDirectoriesStayPut) {
    auto owned = std::make_unique<pc::MemoryDrive>();
    pc::MemoryDrive* drive = owned.get();
    ASSERT_TRUE(drive->make_directory("A/B"));
    pc::VirtualDos dos(std::move(owned));
    int16_t out = dos.create("BIG.BIN");
    ASSERT_GE(out, 5);
    // Leaves room for exactly one byte. Two bytes are then refused whole rather than cut to one,
    // and since the refused write does not move the position, the single byte still fits.
    ASSERT_TRUE(dos.seek(out, pc::MemoryDrive::MAX_FILE_SIZE - 1));
    EXPECT_EQ(dos.write(out, "ab", 2), 0);
    EXPECT_EQ(dos.write(out, "a", 1), 1);
    dos.close(out);
    EXPECT_EQ(drive->file("BIG.BIN")->size(), size_t(pc::MemoryDrive::MAX_FILE_SIZE));
    // The target lies inside A itself, which would detach the directory from the tree. The rename
    // of B to D next works because both names have the same parent.
    EXPECT_FALSE(dos.rename("A", "A\\B\\C"));
    EXPECT_TRUE(dos.rename("A\\B", "A\\D"));
    EXPECT_EQ(drive->names("A"), std::vector<std::string>{"D"});
    // BIG.BIN is a file, so nothing can be placed beneath it as if it were a directory.
    EXPECT_FALSE(drive->put_file("BIG.BIN/X", {}));
}

}  // namespace

TEST_F(DirectoryDriveTest, AWriteTheDiskCutsShortReportsWhatItWrote) {
    hostile::ChildEnd end = hostile::in_child([&] {
        // A file size limit of 100 bytes stands for a disk that fills up
        // part-way through a write.
        if (std::string why = hostile::enter_private_mounts(); !why.empty()) hostile::skip_child(why);
        // Mounted before the drive is opened, so the drive's files land on the small file system
        // and not in the directory it covers.
        if (std::string why = hostile::mount_tmpfs(drive_.string(), 8192); !why.empty()) hostile::skip_child(why);
        pc::VirtualDos dos(pc::open_directory_drive(drive_.string()));
        int16_t handle = dos.create("FULL.BIN");
        ASSERT_GE(handle, 0);
        std::vector<uint8_t> bytes(3 * 4096, 0x5A);
        // 12288 bytes are offered and 8192 fit, so the write must report the part that was stored,
        // neither the full count nor 0. The offered size also stays within the 16-bit count.
        EXPECT_EQ(dos.write(handle, bytes.data(), uint16_t(bytes.size())), 8192u);
        EXPECT_EQ(dos.write(handle, bytes.data(), 10), 0u);  // nothing more fits
    });
    if (end.skipped) GTEST_SKIP() << end.why;
    EXPECT_TRUE(end.passed) << end.why;
}
