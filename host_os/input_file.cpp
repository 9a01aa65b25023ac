/*
 * Opens a file for reading, refuses it unless its descriptor proves to be a regular file, then
 * serves reads and seeks on it. Both share the kernel's file position, so a read continues where
 * the last read or seek ended.
 */
#include "host_os/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os {

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string& path, const char* what, std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and
    // O_NOCTTY a terminal from becoming ours; neither matters for a file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Asks the descriptor, not the path, so the file judged is the one read even if the name
    // changes meanwhile.
    if (::fstat(fd, &status) != 0) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        const char* kind = S_ISDIR(status.st_mode)    ? "a directory"
                           : S_ISFIFO(status.st_mode) ? "a FIFO (named pipe)"
                           : S_ISSOCK(status.st_mode) ? "a socket"
                                                      : "a device";
        error = std::string("it is ") + kind + ", not " + what;
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Closed only now, so a failed open keeps the earlier file and its size.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = uint64_t(status.st_size);
    return true;
}

size_t InputFile::read(uint8_t* data, size_t size, std::string& error) {
    size_t done = 0;
    // A read may give less than asked: 4 of 10 bytes leaves 6 to fetch at data + 4.
    while (done < size) {
        ssize_t n = ::read(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read it: ") + std::strerror(errno);
            break;
        }
        // End of file leaves error untouched, which tells it from a failure.
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

// Seeking past the end succeeds; the next read then returns 0.
bool InputFile::seek(uint64_t offset) { return ::lseek(fd_, off_t(offset), SEEK_SET) >= 0; }

}  // namespace os
