// The 640 KiB of conventional memory the emulated 386 runs in, and the
// bounds-checked views through which DOS calls reach a program's buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pc::cpu386 {

constexpr uint32_t CONVENTIONAL_MEMORY_SIZE = 0xA0000;  // 0000:0000 up to the A000h window

constexpr uint32_t linear_address(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

class ConventionalMemory {
public:
    ConventionalMemory();

    // The host memory behind linear 0..9FFFFh, which the CPU maps in place.
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }

    // count bytes at segment:offset, or nothing when any of them lies past
    // the end of conventional memory.
    std::optional<std::span<uint8_t>> bytes(uint16_t segment, uint16_t offset, uint32_t count);
    // A NUL-terminated name of at most max_length characters at
    // segment:offset; nothing when it runs past memory or past max_length.
    std::optional<std::string> text(uint16_t segment, uint16_t offset, uint32_t max_length) const;

    // Little-endian words; past the end reads give all ones and writes
    // are lost, as on a bus with nothing there.
    uint16_t word(uint32_t linear) const;
    void set_word(uint32_t linear, uint16_t value);
    uint32_t dword(uint32_t linear) const;

private:
    // Page-aligned, as the CPU maps whole pages.
    struct PageAlignedDelete {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, PageAlignedDelete> bytes_;
};

}  // namespace pc::cpu386
