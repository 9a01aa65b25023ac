// What the fuzz targets share: the BIOS ROM, a private drive directory and
// a fresh virtual PC for each input, with the seam pointed at it, and a way
// to stop loudly when an input breaks a promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/virtual_pc.h"
#include "platform/host/host_platform.h"

namespace fuzz {

// The virtual PC for one input: in mode 72h, its screen filled with a
// pattern that no routine writes by chance, no fault planned, on a drive
// that is emptied first. The same PC serves every input, so the bank
// register holds whatever the input before left in it, as the system
// must not rely on it.
class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    pc::VirtualPc& pc() { return *pc_; }
    const std::string& drive() const;
    const pc::Rom& rom() const;

    // The word the screen held at linear index i before the input ran.
    static uint16_t background(size_t i);
    // The 640 x 480 words of the screen now.
    std::vector<uint16_t> screen() const;

    // Stops with message unless the DOS services hold no open file and no
    // memory block.
    void require_nothing_left(const char* routine) const;

private:
    pc::VirtualPc* pc_;
};

// Reads little-endian values from the input, giving 0 past its end.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    int16_t signed_word() { return int16_t(word()); }
    uint32_t triple() { return uint32_t(byte() | byte() << 8 | byte() << 16); }
    size_t left() const { return at_ < size_ ? size_ - at_ : 0; }
    const uint8_t* rest() const { return data_ + (at_ < size_ ? at_ : size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Prints what broke and aborts, which libFuzzer and the corpus replay both
// report as a crash with this input.
[[noreturn]] void broken(const std::string& what);

// "" when the screens agree, else the first place they part.
std::string first_difference(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual);

}  // namespace fuzz
