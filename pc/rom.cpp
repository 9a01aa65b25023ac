// The BIOS ROM of the virtual PC: the top 64 KiB of a BIOS image file,
// answering reads at F0000h..FFFFFh.
#include "pc/rom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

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

// Reads all of file, keeping only its last ROM_SIZE bytes; false on a
// failure, with the reason in error.
bool read_tail(std::FILE* file, std::vector<uint8_t>& tail, uint64_t& total, std::error_code& error) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> chunk(ROM_SIZE);
    total = 0;
    for (;;) {
        size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        total += got;
        if (total > STREAM_LIMIT) {
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        data.insert(data.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got));
        if (data.size() > 2 * ROM_SIZE) data.erase(data.begin(), data.end() - ROM_SIZE);
        if (got < chunk.size()) {
            if (std::ferror(file)) {
                error = std::error_code(errno ? errno : EIO, std::generic_category());
                return false;
            }
            break;
        }
    }
    if (data.size() > ROM_SIZE) data.erase(data.begin(), data.end() - ROM_SIZE);
    tail = std::move(data);
    return true;
}

}  // namespace

std::optional<Rom> Rom::load(const std::string& path, std::string& error) {
    auto fail = [&](std::error_code code) {
        error = "cannot read BIOS image " + path + ": " + code.message();
        return std::nullopt;
    };
    std::error_code code;
    auto status = std::filesystem::status(path, code);
    if (code) return fail(code);
    if (std::filesystem::is_directory(status)) return fail(std::make_error_code(std::errc::is_a_directory));
    bool regular = std::filesystem::is_regular_file(status);
    uint64_t size = regular ? std::filesystem::file_size(path, code) : 0;
    if (code) return fail(code);
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return fail(std::error_code(errno ? errno : EIO, std::generic_category()));
    // A regular file is read from its last 64 KiB on; anything else whole.
    if (regular && size > ROM_SIZE && std::fseek(file.get(), long(size - ROM_SIZE), SEEK_SET) != 0)
        return fail(std::error_code(errno ? errno : EIO, std::generic_category()));
    std::vector<uint8_t> tail;
    uint64_t got = 0;
    if (!read_tail(file.get(), tail, got, code)) return fail(code);
    if (!regular) size = got;
    if (size < ROM_SIZE || tail.size() < ROM_SIZE) {
        error = "BIOS image " + path + " is " + grouped(size) +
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
