// The BIOS ROM of the virtual PC: the top 64 KiB of a BIOS image file,
// answering reads at F0000h..FFFFFh.
#include "pc/rom.h"

#include "host_os/input_file.h"

namespace pc {

namespace {

constexpr uint32_t ROM_SIZE = 0x10000;
constexpr uint32_t ROM_BASE = 0xF0000;
constexpr uint32_t ADDRESS_MASK = 0xFFFFF;  // 20 address lines, as on an 8086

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

}  // namespace

std::string image_open_error(const std::string& why) {
    // "cannot open it: No such file or directory" says no more than the
    // reason after it.
    const std::string opening = "cannot open it: ";
    return why.rfind(opening, 0) == 0 ? why.substr(opening.size()) : why;
}

std::optional<Rom> Rom::load(const std::string& path, std::string& error) {
    // Only a regular file is read: a FIFO or a device is refused unread,
    // before its open could wait for a writer.
    os::InputFile file;
    std::string why;
    if (!file.open(path, "a BIOS image", why)) {
        error = "cannot read BIOS image " + path + ": " + image_open_error(why);
        return std::nullopt;
    }
    const uint64_t size = file.size();
    if (size < ROM_SIZE) {
        error = "BIOS image " + path + " is " + grouped(size) + " bytes; it needs at least " + grouped(ROM_SIZE);
        return std::nullopt;
    }
    std::vector<uint8_t> tail(ROM_SIZE);
    if (!file.seek(size - ROM_SIZE) || file.read(tail.data(), tail.size(), why) != tail.size()) {
        error = "cannot read BIOS image " + path + ": " + (why.empty() ? "it ends before its size" : image_open_error(why));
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
