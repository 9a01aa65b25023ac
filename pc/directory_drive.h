// The drive of a host directory: the sandbox that keeps a DOS program's
// names inside one directory. Every name is resolved below it with
// openat2(RESOLVE_BENEATH), or by hand where the kernel lacks that, so no
// DOS name reaches a host file outside. The only place in the virtual PC
// that calls the Linux file system.
#pragma once

#include <memory>
#include <string>

#include "pc/drive.h"

namespace pc {

// A drive whose root is directory. A directory that cannot be opened gives
// a drive on which every file operation fails.
std::unique_ptr<Drive> open_directory_drive(const std::string& directory);

// Opens path, relative to the directory root, with flags and mode as for
// openat, one component at a time. "..", absolute symlinks and symlinks
// whose target climbs out of root fail with EXDEV, as under
// RESOLVE_BENEATH; relative symlinks that stay below root are followed.
// Returns the fd, or -1 with errno set. The directory drive's fallback
// where openat2 is missing (kernels before 5.6, seccomp filters that
// refuse it, and valgrind, which does not know the call).
int open_beneath_by_hand(int root, const std::string& path, int flags, unsigned mode = 0);

}  // namespace pc
