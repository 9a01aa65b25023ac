// The directory drive: DOS names resolved below one host directory, files
// open as host file descriptors.
#include "pc/directory_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/dos_names.h"

namespace pc {

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel allows in one lookup

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::deque<std::string> components(const std::string& path) {
    std::deque<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

int fail(int code) {
    errno = code;
    return -1;
}

}  // namespace

int open_beneath_by_hand(int root, const std::string& path, int flags, unsigned mode) {
    if (!path.empty() && path[0] == '/') return fail(EXDEV);
    // The directories walked so far, root first: ".." goes back one of
    // them and never asks the file system, so it cannot climb past root.
    std::vector<UniqueFd> dirs;
    dirs.emplace_back(::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dirs.back().get() < 0) return -1;
    std::deque<std::string> todo = components(path);
    int links = 0;
    while (!todo.empty()) {
        std::string part = todo.front();
        todo.pop_front();
        if (part == "..") {
            if (dirs.size() == 1) return fail(EXDEV);
            dirs.pop_back();
            continue;
        }
        if (part == ".") continue;
        int here = dirs.back().get();
        int last_error = 0;
        if (todo.empty() && !(flags & O_PATH)) {
            // The last component: a symlink fails here (ELOOP, or ENOTDIR
            // when a directory was asked for), and is followed below. (With
            // O_PATH the link itself would open, so that is left to below.)
            int fd = ::openat(here, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
            last_error = errno;
        }
        UniqueFd node(::openat(here, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (node.get() < 0) return -1;
        struct stat st;
        if (::fstat(node.get(), &st) != 0) return -1;
        if (S_ISLNK(st.st_mode)) {
            if (++links > MAX_LINKS) return fail(ELOOP);
            char target[4096];
            ssize_t length = ::readlinkat(node.get(), "", target, sizeof target);
            if (length <= 0 || size_t(length) == sizeof target) return fail(ELOOP);
            std::string link(target, size_t(length));
            if (link[0] == '/') return fail(EXDEV);
            std::deque<std::string> spliced = components(link);
            todo.insert(todo.begin(), spliced.begin(), spliced.end());
            continue;
        }
        if (todo.empty()) return (flags & O_PATH) ? node.release() : fail(last_error);  // not a link: the open's own answer
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
        dirs.push_back(std::move(node));
    }
    // The path named a directory reached by the walk (or root itself).
    return ::openat(dirs.back().get(), ".", flags | O_CLOEXEC, mode);
}

namespace {

// Opens path (relative to root) without leaving root: "..", absolute
// symlinks and symlinks that point out all fail.
int open_beneath(int root, const std::string& path, uint64_t flags, uint64_t mode = 0) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* p = path.empty() ? "." : path.c_str();
    long fd;
    do {
        fd = ::syscall(SYS_openat2, root, p, &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN);
    if (fd < 0 && errno == ENOSYS) return open_beneath_by_hand(root, path, int(flags), unsigned(mode));
    return int(fd);
}

std::string join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

// The host name in directory dir that the DOS name names: the exact
// spelling if present, else the first case-insensitive match in byte order.
std::optional<std::string> match_in(int dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    int scan_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scan_fd < 0) return std::nullopt;
    DIR* scan = ::fdopendir(scan_fd);
    if (!scan) {
        ::close(scan_fd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(scan)) {
        std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (same_dos_name(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(scan);
    return found;
}

// Where a DOS name points: the directory that holds its last component,
// open, with its path below the drive, and that component as given.
struct Location {
    UniqueFd dir;
    std::string dir_path;
    std::string leaf;
};

std::optional<Location> locate(int root, const char* name) {
    if (root < 0) return std::nullopt;
    auto parts = split_dos_name(name);
    if (!parts || is_dot_name(parts->back())) return std::nullopt;
    std::string path;
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        if (is_dot_name(part)) {
            // Left to the kernel, which refuses a ".." that climbs out.
            path = join(path, part);
            continue;
        }
        UniqueFd dir(open_beneath(root, path, O_RDONLY | O_DIRECTORY));
        if (dir.get() < 0) return std::nullopt;
        auto actual = match_in(dir.get(), part);
        if (!actual) return std::nullopt;
        path = join(path, *actual);
    }
    UniqueFd dir(open_beneath(root, path, O_RDONLY | O_DIRECTORY));
    if (dir.get() < 0) return std::nullopt;
    return Location{std::move(dir), path, parts->back()};
}

class HostFile : public DriveFile {
public:
    explicit HostFile(UniqueFd fd) : fd_(std::move(fd)) {}

    bool seek(uint32_t offset) override { return ::lseek(fd_.get(), off_t(offset), SEEK_SET) == off_t(offset); }

    int32_t read(void* buffer, uint16_t count) override {
        auto* at = static_cast<uint8_t*>(buffer);
        uint16_t done = 0;
        while (done < count) {
            ssize_t got = ::read(fd_.get(), at + done, count - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            if (got == 0) break;  // end of file
            done = uint16_t(done + got);
        }
        return done;
    }

    int32_t write(const void* buffer, uint16_t count) override {
        const auto* at = static_cast<const uint8_t*>(buffer);
        uint16_t done = 0;
        while (done < count) {
            ssize_t put = ::write(fd_.get(), at + done, count - done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return -1;
            if (put == 0) break;
            done = uint16_t(done + put);
        }
        return done;
    }

    void truncate_here() override {
        // A cut that fails leaves the file as it was; DOS's answer is the same.
        off_t here = ::lseek(fd_.get(), 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(fd_.get(), here) != 0) return;
    }

private:
    UniqueFd fd_;
};

class DirectoryDrive : public Drive {
public:
    explicit DirectoryDrive(const std::string& directory)
        : root_(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

    std::unique_ptr<DriveFile> open_read(const char* name) override { return open_file(name, false); }
    std::unique_ptr<DriveFile> create(const char* name) override { return open_file(name, true); }

    bool rename(const char* from, const char* to) override {
        auto source = locate(root_.get(), from);
        auto target = locate(root_.get(), to);
        if (!source || !target) return false;
        auto actual = match_in(source->dir.get(), source->leaf);
        // DOS refuses to rename onto a name that exists, in any spelling.
        if (!actual || match_in(target->dir.get(), target->leaf)) return false;
        std::string new_name = dos_upper(target->leaf);
        if (::renameat2(source->dir.get(), actual->c_str(), target->dir.get(), new_name.c_str(), RENAME_NOREPLACE) ==
            0)
            return true;
        // Some file systems lack RENAME_NOREPLACE; the target was checked above.
        return errno == EINVAL &&
               ::renameat(source->dir.get(), actual->c_str(), target->dir.get(), new_name.c_str()) == 0;
    }

    bool remove(const char* name) override {
        auto where = locate(root_.get(), name);
        if (!where) return false;
        auto actual = match_in(where->dir.get(), where->leaf);
        // Without AT_REMOVEDIR a directory is refused, as DOS function 41h does.
        return actual && ::unlinkat(where->dir.get(), actual->c_str(), 0) == 0;
    }

private:
    std::unique_ptr<DriveFile> open_file(const char* name, bool for_writing) {
        auto where = locate(root_.get(), name);
        if (!where) return nullptr;
        auto actual = match_in(where->dir.get(), where->leaf);
        if (!actual && !for_writing) return nullptr;
        // O_NONBLOCK keeps a FIFO from stalling the open; it is cleared
        // below. O_NOCTTY keeps a terminal from becoming ours.
        const int mode = (for_writing ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK;
        struct stat looked {};
        if (actual) {
            // Looked at before it is opened: a device or FIFO is refused
            // without an open (which can rewind a tape, hang up a line or
            // wake a reader), and a file is cut only once known to be one.
            UniqueFd node(open_beneath(root_.get(), join(where->dir_path, *actual), O_PATH));
            if (node.get() < 0 || ::fstat(node.get(), &looked) != 0 || !S_ISREG(looked.st_mode)) return nullptr;
        }
        UniqueFd file(actual ? open_beneath(root_.get(), join(where->dir_path, *actual), mode)
                             : open_beneath(root_.get(), join(where->dir_path, dos_upper(where->leaf)),
                                            mode | O_CREAT | O_EXCL, 0666));
        if (file.get() < 0) return nullptr;
        struct stat st;
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
        // The file looked at, not one put in its place since.
        if (actual && (st.st_dev != looked.st_dev || st.st_ino != looked.st_ino)) return nullptr;
        if (actual && for_writing && ::ftruncate(file.get(), 0) != 0) return nullptr;
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
        return std::make_unique<HostFile>(std::move(file));
    }

    UniqueFd root_;
};

}  // namespace

std::unique_ptr<Drive> open_directory_drive(const std::string& directory) {
    return std::make_unique<DirectoryDrive>(directory);
}

}  // namespace pc
