// Parts of tests that must not touch the test process itself: running as
// another user, or in a mount namespace of their own with a read-only or a
// full file system. They run in a forked child; its gtest failures print
// there as they happen and come back as its exit status.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace hostile {

struct ChildEnd {
    bool passed = false;
    bool skipped = false;
    std::string why;  // the skip's reason, or how the child ended
};

// Runs body in a forked child. Call it before the test has failed.
ChildEnd in_child(const std::function<void()>& body);

// In the child: gives up the test as skipped, with the reason.
[[noreturn]] void skip_child(const std::string& reason);

// In the child, each "" when it worked, else why not:
// a private mount namespace, as root or else through a user namespace;
std::string enter_private_mounts();
// a tmpfs of bytes over dir;
std::string mount_tmpfs(const std::string& dir, size_t bytes);
// dir bound read-only over itself;
std::string make_read_only(const std::string& dir);
// no longer root but the unprivileged user nobody (65534); nothing to do
// for a process that is not root.
std::string give_up_root();

}  // namespace hostile
