/*
 * Takes the executable's path from the kernel's /proc link and cuts off its last component.
 */
#include "host_os/program_folder.h"

#include <unistd.h>

#include <climits>

namespace os {

std::string program_folder() {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path short without an error, so a full buffer counts as failure.
    if (length <= 0 || size_t(length) == sizeof path || path[0] != '/') return {};
    std::string self(path, size_t(length));
    size_t slash = self.rfind('/');
    return slash == 0 ? "/" : self.substr(0, slash);
}

}  // namespace os
