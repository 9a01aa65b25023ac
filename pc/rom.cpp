// The BIOS ROM of the virtual PC: the top 64 KiB of a BIOS image file,
// answering reads at F0000h..FFFFFh.
#include "pc/rom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc {

namespace {

constexpr uint32_t ROM_SIZE = 0x10000;
constexpr uint32_t ROM_BASE = 0xF0000;
constexpr uint32_t ADDRESS_MASK = 0xFFFFF;  // 20 address lines, as on an 8086
// A stream (not a regular file) is read to its end; this bounds the wait
// on one that never ends.
constexpr size_t STREAM_LIMIT = 16u << 20;

// 65536 -> "65,536".
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Reads all of fd, keeping only its last ROM_SIZE bytes; false and errno
// set on a failure.
bool read_tail(int fd, std::vector<uint8_t>& tail, uint64_t& total) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> chunk(ROM_SIZE);
    total = 0;
    for (;;) {
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        total += uint64_t(got);
        if (total > STREAM_LIMIT) {
            errno = EFBIG;
            return false;
        }
        data.insert(data.end(), chunk.begin(), chunk.begin() + got);
        if (data.size() > 2 * ROM_SIZE) data.erase(data.begin(), data.end() - ROM_SIZE);
    }
    if (data.size() > ROM_SIZE) data.erase(data.begin(), data.end() - ROM_SIZE);
    tail = std::move(data);
    return true;
}

}  // namespace

std::optional<Rom> Rom::load(const std::string& path, std::string& error) {
    auto fail = [&](int code) {
        error = "cannot read BIOS image " + path + ": " + std::strerror(code);
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    // A regular file is read from its last 64 KiB on; anything else whole.
    if (S_ISREG(st.st_mode) && st.st_size > off_t(ROM_SIZE) &&
        ::lseek(fd, st.st_size - off_t(ROM_SIZE), SEEK_SET) < 0) {
        int code = errno;
        ::close(fd);
        return fail(code);
    }
    std::vector<uint8_t> tail;
    uint64_t got = 0;
    bool ok = read_tail(fd, tail, got);
    int code = errno;
    ::close(fd);
    if (!ok) return fail(code);
    uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : got;
    if (size < ROM_SIZE || tail.size() < ROM_SIZE) {
        error = "BIOS image " + path + " is " + grouped(std::min<uint64_t>(size, got)) +
                " bytes; it needs at least " + grouped(ROM_SIZE);
        return std::nullopt;
    }
    error.clear();
    return Rom(std::move(tail));
}

Rom::Rom(std::vector<uint8_t> top_64k) : bytes_(std::move(top_64k)) {
    // Keep exactly 64 KiB ending at FFFFFh; a short image leaves the low end
    // of the segment empty.
    if (bytes_.size() > ROM_SIZE) bytes_.erase(bytes_.begin(), bytes_.end() - ROM_SIZE);
    if (bytes_.size() < ROM_SIZE) bytes_.insert(bytes_.begin(), ROM_SIZE - bytes_.size(), 0xFF);
}

uint8_t Rom::byte(uint16_t segment, uint16_t offset) const {
    uint32_t linear = (uint32_t(segment) * 16 + offset) & ADDRESS_MASK;
    if (linear < ROM_BASE) return 0xFF;
    return bytes_[linear - ROM_BASE];
}

}  // namespace pc
