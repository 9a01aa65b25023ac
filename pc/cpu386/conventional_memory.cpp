// Conventional memory of the emulated 386: one page-aligned host block, and
// views into it that never reach past its end.
#include "pc/cpu386/conventional_memory.h"

#include <cstring>
#include <new>

namespace pc::cpu386 {

namespace {

constexpr std::align_val_t PAGE{4096};

}  // namespace

void ConventionalMemory::PageAlignedDelete::operator()(uint8_t* p) const { ::operator delete[](p, PAGE); }

ConventionalMemory::ConventionalMemory()
    : bytes_(static_cast<uint8_t*>(::operator new[](CONVENTIONAL_MEMORY_SIZE, PAGE))) {
    // DOS leaves whatever earlier programs left; zeros make every run alike.
    std::memset(bytes_.get(), 0, CONVENTIONAL_MEMORY_SIZE);
}

std::optional<std::span<uint8_t>> ConventionalMemory::bytes(uint16_t segment, uint16_t offset, uint32_t count) {
    uint32_t start = linear_address(segment, offset);
    if (start > CONVENTIONAL_MEMORY_SIZE || count > CONVENTIONAL_MEMORY_SIZE - start) return std::nullopt;
    return std::span<uint8_t>(bytes_.get() + start, count);
}

std::optional<std::string> ConventionalMemory::text(uint16_t segment, uint16_t offset, uint32_t max_length) const {
    std::string out;
    for (uint32_t at = linear_address(segment, offset); at < CONVENTIONAL_MEMORY_SIZE; ++at) {
        char c = char(bytes_.get()[at]);
        if (c == 0) return out;
        if (out.size() == max_length) return std::nullopt;
        out += c;
    }
    return std::nullopt;
}

uint16_t ConventionalMemory::word(uint32_t linear) const {
    // Past the end lies no memory: the bus reads all ones there.
    if (linear >= CONVENTIONAL_MEMORY_SIZE - 1) return 0xFFFF;
    const uint8_t* p = bytes_.get() + linear;
    return uint16_t(p[0] | p[1] << 8);
}

void ConventionalMemory::set_word(uint32_t linear, uint16_t value) {
    if (linear >= CONVENTIONAL_MEMORY_SIZE - 1) return;
    uint8_t* p = bytes_.get() + linear;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

uint32_t ConventionalMemory::dword(uint32_t linear) const { return word(linear) | uint32_t(word(linear + 2)) << 16; }

}  // namespace pc::cpu386
