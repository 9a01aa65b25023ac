#include "host_os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace os {

namespace {

constexpr int NAME_ATTEMPTS = 100;

// A name no one can guess, for the moments a file needs one of its own;
// short enough beside any name the folder takes.
std::string random_name() {
    static std::random_device source;
    char name[32];
    std::snprintf(name, sizeof name, ".quarvel-%08x%08x.tmp", unsigned(source()), unsigned(source()));
    return name;
}

// The unnamed file as a path the link call follows to it.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the unnamed file can be reached through /proc to be linked in
// (not where /proc is not mounted).
bool linkable(int fd) {
    struct stat through_proc, own;
    return ::stat(descriptor_path(fd).c_str(), &through_proc) == 0 && ::fstat(fd, &own) == 0 &&
           through_proc.st_dev == own.st_dev && through_proc.st_ino == own.st_ino;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    error_.clear();
    path_ = path;
    size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    leaf_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf_.empty() || leaf_ == "." || leaf_ == "..") {
        error = "cannot write " + path + ": it names a folder, not a file";
        return false;
    }
    // Read access lets the folder be flushed after the rename; a folder the
    // user may only write into still takes the file.
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    fd_ = ::openat(folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0 && linkable(fd_)) {
        unnamed_ = true;
        return true;
    }
    close_fd(fd_);
    // The file system has no unnamed files: a fresh name of our own, which
    // O_EXCL and O_NOFOLLOW keep from being anything already there.
    for (int attempt = 0; attempt < NAME_ATTEMPTS && fd_ < 0; ++attempt) {
        temporary_ = random_name();
        fd_ = ::openat(folder_fd_, temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        temporary_.clear();
        discard();
        return false;
    }
    return true;
}

bool OutputFile::fail(const char* what) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + (what ? what : std::strerror(errno));
    return false;
}

bool OutputFile::write(const void* data, size_t size) {
    if (!error_.empty()) return false;
    if (fd_ < 0) return fail("the file is not open");
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n == 0 ? "nothing could be written" : nullptr);
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

int64_t OutputFile::seek(int64_t offset) {
    if (fd_ < 0) return -1;
    off_t at = ::lseek(fd_, off_t(offset), SEEK_SET);
    if (at < 0) fail(nullptr);
    return at;
}

int64_t OutputFile::size() {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

int64_t OutputFile::read_at(int64_t offset, void* data, size_t size) {
    if (fd_ < 0) return -1;
    ssize_t n;
    do {
        n = ::pread(fd_, data, size, off_t(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

bool OutputFile::make_durable(std::string& error) {
    if (error_.empty() && fd_ < 0) fail("the file is not open");
    if (error_.empty() && ::fsync(fd_) != 0) fail(nullptr);
    if (error_.empty()) return true;
    error = error_;
    return false;
}

bool OutputFile::commit(std::string& error) {
    if (!make_durable(error)) {
        discard();
        return false;
    }
    // A link cannot replace a file, a rename can: the unnamed file is linked
    // under a fresh name first, then renamed over the one asked for.
    for (int attempt = 0; unnamed_ && attempt < NAME_ATTEMPTS; ++attempt) {
        std::string name = random_name();
        if (::linkat(AT_FDCWD, descriptor_path(fd_).c_str(), folder_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            unnamed_ = false;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (unnamed_ || ::renameat(folder_fd_, temporary_.c_str(), folder_fd_, leaf_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    ::fsync(folder_fd_);  // the new name on the disk too; a folder opened with O_PATH cannot be, and may stay so
    discard();
    return true;
}

OutputFile::Naming OutputFile::commit_as_new(const std::string& leaf, std::string& error) {
    if (!make_durable(error)) {
        discard();
        return Naming::failed;
    }
    // linkat never replaces a file that has the name.
    int linked = unnamed_ ? ::linkat(AT_FDCWD, descriptor_path(fd_).c_str(), folder_fd_, leaf.c_str(), AT_SYMLINK_FOLLOW)
                          : ::linkat(folder_fd_, temporary_.c_str(), folder_fd_, leaf.c_str(), 0);
    if (linked != 0 && errno == EEXIST) return Naming::taken;
    if (linked != 0) {
        error = "cannot write " + (folder_ == "." ? leaf : folder_ + "/" + leaf) + ": " + std::strerror(errno);
        discard();
        return Naming::failed;
    }
    ::fsync(folder_fd_);
    discard();
    return Naming::named;
}

void OutputFile::discard() {
    close_fd(fd_);
    if (!temporary_.empty() && folder_fd_ >= 0) ::unlinkat(folder_fd_, temporary_.c_str(), 0);
    temporary_.clear();
    close_fd(folder_fd_);
    unnamed_ = false;
}

bool write_whole_file(const std::string& path, const void* bytes, size_t size, std::string& error) {
    OutputFile file;
    if (!file.open(path, error)) return false;
    if (!file.write(bytes, size)) {
        error = file.error();
        return false;
    }
    return file.commit(error);
}

}  // namespace os
