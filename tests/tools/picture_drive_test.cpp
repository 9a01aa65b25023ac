// quarvel --pictures: the show uses the two files, the temporary drive is
// gone afterwards however the run ends, and the time limit and a signal
// cut the decoding of the pictures short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>

#include "runner/picture_drive.h"
#include "tests/runner/process.h"
#include "tests/support/eventually.h"
#include "tests/tools/picture_files.h"

namespace {

namespace fs = std::filesystem;

// Runs the quarvel binary as a child process on two small pictures in a scratch directory, and
// judges it by its exit status, its stderr, its screenshots and what is left in a TMPDIR of the
// test's own. Runs that end by themselves go through the fixture's quarvel(), which hands back
// status and output together. Where a signal must arrive midway, the test forks by itself to have
// the pid, waits for a sign that the child has got far enough, kills it and reaps it before
// looking at the directory.
const std::string QUARVEL = QUARVEL_BINARY;
const std::string MKQUARVEL = MKQUARVEL_BINARY;
const std::string BUILT_EXE = QUARVEL_EXE_PATH;

// Runs with TMPDIR pointing into the test's own directory, so that what
// the runner leaves behind there can be seen.
class Pictures : public ::testing::Test {
protected:
    // The child processes inherit this environment, so TMPDIR has to be changed before a test
    // starts one. The old value is copied first, because setenv may invalidate the pointer that
    // getenv gave.
    void SetUp() override {
        fs::create_directory(dir / "tmp");
        const char* old = std::getenv("TMPDIR");
        if (old) old_tmpdir = old;
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        std::vector<uint8_t> a(320 * 200 * 3), b(800 * 600 * 3);
        // A row of a is 960 bytes, so red is the row number, 0 to 199, over a steady 40 in green
        // and blue.
        for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i % 3 == 0 ? i / 960 : 40);
        // A row of b is 2400 bytes. Blue falls from 255 with the row and wraps at row 256, where
        // 255 - 256 becomes 255 again; red and green are the column divided by 4, 0 to 199.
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
    // The same pictures in the same order go into an EXE on disk, which the next run takes as its
    // drive; that run's screenshot is the reference for --pictures.
    auto made = test::run_process(MKQUARVEL, {"-o", "drive/QUARVEL.EXE", "a.png", "b.jpg", "--exe", BUILT_EXE},
                                  dir.path().string());
    ASSERT_EQ(made.status, 0) << made.err;
    auto with_drive = quarvel({"--drive", "drive", "--screenshot", "drive.tga"});
    ASSERT_EQ(with_drive.status, 0) << with_drive.err;
    auto built_in = quarvel({"--screenshot", "built-in.tga"});
    ASSERT_EQ(built_in.status, 0) << built_in.err;

    const auto shot = test::read_bytes(dir / "pictures.tga");
    // Checked before the comparisons, so that two empty files cannot count as the same show. The
    // 18 bytes are the TGA header.
    ASSERT_EQ(shot.size(), 18u + 614400u);
    EXPECT_TRUE(shot == test::read_bytes(dir / "drive.tga"));
    // Without this the equality above would also hold if both runs ignored a.png and b.jpg and
    // showed the built-in pictures.
    EXPECT_FALSE(shot == test::read_bytes(dir / "built-in.tga"));
}

TEST_F(Pictures, TheDriveIsRemovedOnEveryWayOut) {
    // A plain open of a FIFO for reading blocks until someone writes to it, so its case below ends
    // by itself only if quarvel learns the file's kind without waiting.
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
    // Nothing clears tmp between the cases: once one leaves something behind, those after it fail
    // too, and the first name reported is the one to look at.
    for (const Case& c : cases) {
        auto run = quarvel(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(left_in_tmp().empty()) << c.name;
    }
}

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

// The forked child uses PictureDrive directly, not through the binary, so that it can send the
// directory's path over a pipe; the parent then knows that the drive exists before it sends the
// signal.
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
            // The closing NUL is sent too, so a drive that could not be made still sends one byte.
            // That is why the parent asks for more than 1.
            ssize_t ignored = write(pipe_ends[1], where.c_str(), where.size() + 1);
            (void)ignored;
            pause();  // until the parent's signal
            // Reached if a handler returns and pause() with it; this normal exit then fails the
            // WIFSIGNALED check.
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies before writing gives
        // the read an end of file instead of blocking it for good.
        close(pipe_ends[1]);
        char where[4096] = {};
        ssize_t got = read(pipe_ends[0], where, sizeof where - 1);
        close(pipe_ends[0]);
        ASSERT_GT(got, 1) << "the drive was not made";
        EXPECT_TRUE(fs::exists(fs::path(where) / "QUARVEL.EXE"));
        kill(child, signal_number);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_FALSE(fs::exists(where)) << where;
    }
    EXPECT_TRUE(left_in_tmp().empty());
}

// A PNG of 16384 x 16384 black RGB pixels, the most a PNG's rows may
// hold, in about 1 MB: each row deflated on its own (a full flush after
// it), so that one row's bytes stand for all. Seconds to decode.
std::vector<uint8_t> slow_png() {
    // ROW is one filter byte, 0 for none, and three bytes a pixel: 1 + 3 * 16384 = 49153.
    constexpr uint32_t SIDE = 16384, ROW = 1 + 3 * SIDE;
    std::vector<uint8_t> row(ROW, 0), block(ROW);
    z_stream z{};
    // The negative window size asks for raw deflate without header or checksum, so that copies of
    // the output can be joined; both are added by hand below.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = row.data();
    z.avail_in = ROW;
    z.next_out = block.data();
    z.avail_out = ROW;
    // A full flush ends on a byte boundary and forgets the history, so the block refers to nothing
    // before it and may be repeated. Z_FINISH would mark it as the last block, and a decoder would
    // stop after one row.
    deflate(&z, Z_FULL_FLUSH);
    block.resize(ROW - z.avail_out);
    deflateEnd(&z);
    std::vector<uint8_t> data = {0x78, 0xDA};
    for (uint32_t y = 0; y < SIDE; ++y) data.insert(data.end(), block.begin(), block.end());
    // A last, empty stored block; the Adler-32 of so many zeros.
    const uint32_t adler = uint32_t(uint64_t(SIDE) * ROW % 65521) << 16 | 1;
    // For zero bytes the low half of the sum stays 1 and the high half grows by 1 a byte: 16384 *
    // 49153 = 805,322,752 bytes leave 4,141 modulo 65521. It is stored high byte first.
    data.insert(data.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF, uint8_t(adler >> 24), uint8_t(adler >> 16),
                             uint8_t(adler >> 8), uint8_t(adler)});
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one chunk to png. The length counts the body alone, while the CRC covers the kind
    // and the body, so start is taken after the length is written.
    auto chunk = [&](const char* kind, const std::vector<uint8_t>& body) {
        const uint32_t n = uint32_t(body.size());
        png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        const size_t start = png.size();
        png.insert(png.end(), kind, kind + 4);
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(::crc32(0, &png[start], uInt(png.size() - start)));
        png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    };
    // 0x4000 is 16384, the width and the height; 8 bits a sample and colour type 2, RGB, follow.
    chunk("IHDR", {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 0});
    chunk("IDAT", data);
    chunk("IEND", {});
    return png;
}

// Whether process pid has a file whose name ends in name open.
bool has_open(pid_t pid, const std::string& name) {
    // With the error code, a directory that cannot be opened gives an empty loop, not an
    // exception, so a process already gone counts as not having the file open.
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        // The size is compared first because the subtraction would wrap for a target shorter than
        // name.
        if (target.size() >= name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0)
            return true;
    }
    return false;
}

TEST_F(Pictures, DecodingEndsAtTheTimeLimitAndAtTheFirstSignal) {
    test::write_bytes(dir / "slow.png", slow_png());
    auto limited = quarvel({"--display", "none", "--time-limit", "0.2", "--pictures", "slow.png", "slow.png"});
    EXPECT_EQ(limited.status, 1);
    // Compared whole, so that nothing else may appear on stderr, such as a complaint about a
    // picture cut short.
    EXPECT_EQ(limited.err, "quarvel: the run reached its time limit of 0.2 s while the pictures were read, and was ended\n");
    for (int signal_number : {SIGINT, SIGTERM}) {
        const fs::path said = dir / "said";
        pid_t child = fork();
        if (child == 0) {
            const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            // 126 here and 127 after a failed exec are normal exits, so neither can pass for a
            // death by signal.
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            execl(QUARVEL.c_str(), QUARVEL.c_str(), "--display", "none", "--pictures", "slow.png", "slow.png", nullptr);
            _exit(127);
        }
        // Once it has the file open it is decoding it.
        EXPECT_TRUE(test::eventually([&] { return has_open(child, "/slow.png"); }, std::chrono::seconds(30)));
        kill(child, signal_number);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        std::ifstream text(said);
        std::string line;
        std::getline(text, line);
        EXPECT_EQ(line, std::string("quarvel: ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM") +
                            " ended the run while the pictures were read");
        fs::remove(said);
    }
    EXPECT_TRUE(left_in_tmp().empty());
}

}  // namespace
