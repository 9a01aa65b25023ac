#include "pc/open_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace pc {

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel allows in one lookup

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }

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
    std::vector<Fd> dirs;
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
        if (todo.empty()) {
            // The last component: a symlink fails here (ELOOP, or ENOTDIR
            // when a directory was asked for), and is followed below.
            int fd = ::openat(here, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
            last_error = errno;
        }
        Fd node(::openat(here, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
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
        if (todo.empty()) return fail(last_error);  // not a link: the open's own answer
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
        dirs.push_back(std::move(node));
    }
    // The path named a directory reached by the walk (or root itself).
    return ::openat(dirs.back().get(), ".", flags | O_CLOEXEC, mode);
}

}  // namespace pc
