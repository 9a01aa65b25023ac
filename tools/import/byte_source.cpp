#include "tools/import/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {

size_t MemorySource::read(uint8_t* data, size_t size) {
    const size_t n = std::min(size, bytes_.size() - at_);
    if (n > 0) std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

bool MemorySource::seek(uint64_t offset) {
    if (offset > bytes_.size()) return false;
    at_ = size_t(offset);
    return true;
}

FileSource::~FileSource() { close(fd_); }

size_t FileSource::read(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read_error_ = std::string("cannot read it: ") + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    at_ += done;
    return done;
}

bool FileSource::seek(uint64_t offset) {
    if (offset > size_ || lseek(fd_, off_t(offset), SEEK_SET) < 0) return false;
    at_ = offset;
    return true;
}

std::unique_ptr<FileSource> open_regular_file(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and
    // O_NOCTTY a terminal from becoming ours; neither matters for a file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? "it is a directory, not a picture file"
                : S_ISFIFO(status.st_mode) ? "it is a FIFO (named pipe), not a picture file"
                : S_ISSOCK(status.st_mode) ? "it is a socket, not a picture file"
                                           : "it is a device, not a picture file";
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<FileSource>(fd, uint64_t(status.st_size));
}

bool read_rest(ByteSource& source, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.resize(size_t(source.size() - std::min(source.size(), source.position())));
    if (source.read(bytes.data(), bytes.size()) != bytes.size()) {
        error = source.read_error().empty() ? "the file ends before the picture does: it is cut short"
                                            : source.read_error();
        return false;
    }
    return true;
}

}  // namespace tools
