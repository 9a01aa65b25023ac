// The DOS services resolve every name beneath the drive with openat2 and
// RESOLVE_BENEATH, and by hand where the kernel (or valgrind) lacks the
// call. Both must agree on every path: the same file opened, or the same
// error, for links that stay inside, links that climb out, absolute links,
// loops, dots and names that are not there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pc/directory_drive.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// The kernel's answer: an fd, or -errno.
int by_kernel(int root, const std::string& path, int flags, unsigned mode) {
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root, path.empty() ? "." : path.c_str(), &how, sizeof how);
    return fd < 0 ? -errno : int(fd);
}

int by_hand(int root, const std::string& path, int flags, unsigned mode) {
    int fd = pc::open_beneath_by_hand(root, path, flags, mode);
    return fd < 0 ? -errno : fd;
}

// A tree: drive/ with files, directories and links of every kind, and
// outside/ beside it.
class Tree {
public:
    Tree() {
        fs::path d = top_ / "drive", o = top_ / "outside";
        fs::create_directories(d / "SUB" / "DEEP");
        fs::create_directories(o);
        std::ofstream(d / "FILE") << "file";
        std::ofstream(d / "SUB" / "INNER") << "inner";
        std::ofstream(o / "SECRET") << "secret";
        fs::create_symlink("../FILE", d / "SUB" / "UP");
        fs::create_symlink("../../outside", d / "SUB" / "OUT");
        fs::create_symlink("SUB", d / "DIRLINK");
        fs::create_symlink(d / "FILE", d / "ABS");
        fs::create_symlink("/etc/passwd", d / "ABSOUT");
        fs::create_symlink("LOOP", d / "LOOP");
        fs::create_symlink("LOOPB", d / "LOOPA");
        fs::create_symlink("LOOPA", d / "LOOPB");
        fs::create_symlink("NOWHERE", d / "DANGLING");
        fs::create_symlink("DEEP/../../FILE", d / "SUB" / "ROUND");
        fs::create_symlink("./SUB/./INNER", d / "DOTTED");
        root_ = ::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Tree() { ::close(root_); }
    int root() const { return root_; }

private:
    test::TempDir top_{"quarvel-beneath"};
    int root_;
};

std::string describe(int result) {
    if (result >= 0) {
        struct stat st;
        ::fstat(result, &st);
        return "inode " + std::to_string(st.st_ino);
    }
    return std::strerror(-result);
}

struct Lookup {
    const char* path;
    int flags;
};

TEST(OpenBeneathTest, ByHandAgreesWithTheKernelOnEveryPath) {
    const Lookup lookups[] = {
        {"FILE", O_RDONLY},          {"SUB/INNER", O_RDONLY},         {"SUB/../FILE", O_RDONLY},
        {"SUB/./INNER", O_RDONLY},   {"SUB//INNER", O_RDONLY},        {"../outside/SECRET", O_RDONLY},
        {"SUB/../../outside/SECRET", O_RDONLY},                       {"SUB/UP", O_RDONLY},
        {"SUB/OUT/SECRET", O_RDONLY}, {"SUB/OUT", O_RDONLY},          {"DIRLINK/INNER", O_RDONLY},
        {"DIRLINK/../FILE", O_RDONLY}, {"DIRLINK", O_RDONLY | O_DIRECTORY}, {"ABS", O_RDONLY},
        {"ABSOUT", O_RDONLY},        {"LOOP", O_RDONLY},              {"LOOPA", O_RDONLY},
        {"DANGLING", O_RDONLY},      {"SUB/ROUND", O_RDONLY},         {"DOTTED", O_RDONLY},
        {"MISSING", O_RDONLY},       {"MISSING/FILE", O_RDONLY},      {"FILE/X", O_RDONLY},
        {"", O_RDONLY | O_DIRECTORY}, {".", O_RDONLY | O_DIRECTORY},  {"SUB", O_RDONLY | O_DIRECTORY},
        {"SUB/", O_RDONLY | O_DIRECTORY}, {"..", O_RDONLY | O_DIRECTORY}, {"FILE", O_RDONLY | O_DIRECTORY},
        {"SUB", O_RDONLY | O_NONBLOCK}, {"/etc/passwd", O_RDONLY},
        {"NEW", O_RDWR | O_CREAT | O_EXCL}, {"SUB/NEW", O_RDWR | O_CREAT | O_EXCL},
        {"../NEW", O_RDWR | O_CREAT | O_EXCL}, {"DANGLING", O_RDWR | O_CREAT | O_EXCL},
        {"FILE", O_RDWR | O_CREAT | O_EXCL}, {"DIRLINK/NEW", O_RDWR | O_CREAT | O_EXCL},
        {"SUB/OUT/NEW", O_RDWR | O_CREAT | O_EXCL}, {"SUB/UP", O_RDWR | O_TRUNC},
        // A look without opening: links followed as for an open.
        {"FILE", O_PATH},            {"SUB/UP", O_PATH},              {"DIRLINK", O_PATH},
        {"SUB", O_PATH},             {"ABS", O_PATH},                 {"SUB/OUT", O_PATH},
        {"LOOP", O_PATH},            {"DANGLING", O_PATH},            {"MISSING", O_PATH},
        {"DOTTED", O_PATH},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(testing::Message() << "\"" << l.path << "\" with flags " << std::hex << l.flags);
        // A fresh tree for each, as a create changes it.
        Tree kernel_tree, hand_tree;
        int kernel = by_kernel(kernel_tree.root(), l.path, l.flags, 0644);
        int hand = by_hand(hand_tree.root(), l.path, l.flags, 0644);
        EXPECT_EQ(kernel >= 0, hand >= 0) << "kernel: " << describe(kernel) << ", by hand: " << describe(hand);
        if (kernel < 0 && hand < 0) {
            EXPECT_EQ(describe(kernel), describe(hand));
        }
        if (kernel >= 0 && hand >= 0) {
            // The same file: same content, as the inodes differ between trees.
            char a[16] = {}, b[16] = {};
            ssize_t na = ::pread(kernel, a, sizeof a, 0), nb = ::pread(hand, b, sizeof b, 0);
            EXPECT_EQ(na, nb);
            EXPECT_EQ(std::string(a, size_t(std::max<ssize_t>(na, 0))), std::string(b, size_t(std::max<ssize_t>(nb, 0))));
            struct stat sa, sb;
            ::fstat(kernel, &sa);
            ::fstat(hand, &sb);
            EXPECT_EQ(sa.st_mode & S_IFMT, sb.st_mode & S_IFMT);
        }
        if (kernel >= 0) ::close(kernel);
        if (hand >= 0) ::close(hand);
    }
}

}  // namespace
