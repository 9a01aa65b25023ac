#include "tools/mkquarvel/container.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pictures/pictures.h"

namespace tools {

namespace {

constexpr size_t CONTAINER_SIZE = PICTURE_2_OFFSET + PICTURE_SLOT_SIZE;

void append_le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The first slot's header: a TGA of 640 x 480 16-bit pixels, top row first.
void append_first_header(std::vector<uint8_t>& out) {
    const uint8_t start[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), start, start + 12);
    append_le16(out, PICTURE_WIDTH);
    append_le16(out, PICTURE_HEIGHT);
    out.push_back(16);
    out.push_back(0x21);  // one attribute bit, first row stored is the top
}

void append_pixels(std::vector<uint8_t>& out, const Picture& pixels) {
    for (uint16_t p : pixels) append_le16(out, uint16_t(p & 0x7FFF));
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_proper(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the executable " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(PICTURE_1_OFFSET);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    size_t got = size_t(in.gcount());
    in.clear();
    in.seekg(0, std::ios::end);
    size_t size = size_t(in.tellg());
    if (got != PICTURE_1_OFFSET || (size != PICTURE_1_OFFSET && size != CONTAINER_SIZE)) {
        error = path + " is " + std::to_string(size) + " bytes; an executable proper is " +
                std::to_string(PICTURE_1_OFFSET) + " bytes, a whole QUARVEL.EXE " + std::to_string(CONTAINER_SIZE);
        return std::nullopt;
    }
    if (bytes[0] != 'M' || bytes[1] != 'Z') {
        error = path + " is not a DOS executable (it does not begin with MZ)";
        return std::nullopt;
    }
    return bytes;
}

std::vector<uint8_t> container_bytes(const std::vector<uint8_t>& proper, const Picture& first,
                                     const Picture& second) {
    std::vector<uint8_t> file;
    file.reserve(CONTAINER_SIZE);
    file = proper;
    append_first_header(file);
    append_pixels(file, first);
    file.insert(file.end(), TGA_HEADER_SIZE, 0);
    append_pixels(file, second);
    return file;
}

bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    // The temporary name sits in the same directory, so the rename cannot
    // cross file systems; O_EXCL keeps it from taking over another file.
    // Messages name the file asked for: the temporary one is ours.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".part" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = write_all(fd, bytes);
    int write_errno = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(write_errno);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int rename_errno = errno;
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(rename_errno);
        return false;
    }
    return true;
}

bool write_container(const std::string& path, const std::vector<uint8_t>& proper, const Picture& first,
                     const Picture& second, std::string& error) {
    return write_file_atomically(path, container_bytes(proper, first, second), error);
}

}  // namespace tools
