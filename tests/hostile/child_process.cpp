/*
 * Forks a test body into a child process and turns the way that child ends into a ChildEnd for the
 * waiting parent. The exit status tells pass, failure or skip, and a pipe carries the text of a
 * skip reason. The set-up functions change the mounts or the user of the process that calls them,
 * so they belong inside a body given to in_child.
 */
#include "tests/hostile/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hostile {

namespace {

constexpr int SKIP_STATUS = 77;
constexpr uid_t NOBODY = 65534;
int report_fd = -1;  // the child's end of the pipe that carries a skip reason

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The id maps under /proc take their whole text in one write, so a short write counts as a failure
// and is not continued.
bool write_file(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

ChildEnd in_child(const std::function<void()>& body) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {false, false, failed("pipe")};
    // Text still buffered at the fork would be copied into the child and printed by both
    // processes.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = ::fork();
    if (child < 0) return {false, false, failed("fork")};
    if (child == 0) {
        ::close(pipe_fds[0]);
        report_fd = pipe_fds[1];
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    std::string reason;
    char buffer[256];
    // The end of file comes only when no write end is open, which is why the parent closes its own
    // first. Reading before waitpid keeps a child with a long reason from blocking on a full pipe.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        reason.append(buffer, size_t(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == SKIP_STATUS) return {false, true, reason};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, false, ""};
    if (WIFEXITED(status)) return {false, false, "the child failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"};
    return {false, false, std::string("the child died of signal ") + strsignal(WTERMSIG(status))};
}

void skip_child(const std::string& reason) {
    // A reason that cannot be sent still ends in a skip.
    if (report_fd >= 0 && ::write(report_fd, reason.data(), reason.size()) < 0) std::perror("skip_child");
    std::fflush(stdout);
    ::_exit(SKIP_STATUS);
}

std::string enter_private_mounts() {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    } else {
        // An unprivileged user may have a user namespace of its own, and be
        // root in it for its mounts.
        uid_t uid = ::getuid();
        // Both ids are read before unshare, as an id without a mapping reads as the overflow id in
        // the new namespace.
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        // The kernel lets an unprivileged process write gid_map only after setgroups is denied. A
        // map of "0 1000 1" makes user 1000 outside root inside, and maps nobody else.
        if (!write_file("/proc/self/setgroups", "deny") ||
            !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return failed("mapping the user namespace");
    }
    // Mounts made from here on stay in this namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("making mounts private");
    return "";
}

std::string mount_tmpfs(const std::string& dir, size_t bytes) {
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return failed("mounting a tmpfs");
    return "";
}

std::string make_read_only(const std::string& dir) {
    // A new bind mount ignores the read-only flag, so the directory is bound first and the flag
    // set by a remount.
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return failed("binding the drive");
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return failed("remounting the drive read-only");
    return "";
}

std::string give_up_root() {
    if (::geteuid() != 0) return "";
    // The user id goes last: without root the process could no longer change its groups.
    if (::setgroups(0, nullptr) != 0) return failed("setgroups");
    if (::setresgid(NOBODY, NOBODY, NOBODY) != 0) return failed("setresgid");
    if (::setresuid(NOBODY, NOBODY, NOBODY) != 0) return failed("setresuid");
    return "";
}

}  // namespace hostile
