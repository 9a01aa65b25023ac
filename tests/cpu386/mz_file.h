// Small DOS programs for the emulated 386's tests: a few real-mode
// instructions, assembled by hand, wrapped in an MZ header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace test {

// 16-bit registers in their encoding order, and the segment registers.
enum Reg16 : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI };
enum Sreg : uint8_t { ES, CS, SS, DS };

// Machine code, one instruction a call.
class Code {
public:
    Code& bytes(std::initializer_list<uint8_t> b) {
        code_.insert(code_.end(), b);
        return *this;
    }
    Code& bytes(std::span<const uint8_t> b) {
        code_.insert(code_.end(), b.begin(), b.end());
        return *this;
    }
    Code& repeat(size_t count, uint8_t byte) {
        code_.insert(code_.end(), count, byte);
        return *this;
    }
    Code& mov(Reg16 r, uint16_t value) { return bytes({uint8_t(0xB8 + r), uint8_t(value), uint8_t(value >> 8)}); }
    Code& mov_sreg(Sreg s, Reg16 r) { return bytes({0x8E, uint8_t(0xC0 | s << 3 | r)}); }  // mov sreg, r16
    Code& int_(uint8_t vector) { return bytes({0xCD, vector}); }
    Code& ds_from_cs() { return bytes({0x0E, 0x1F}); }  // push cs; pop ds
    // Ends the program with status AL when the carry flag is set, else 0EEh.
    Code& exit_with_al_if_carry() { return bytes({0x72, 0x02, 0xB0, 0xEE, 0xB4, 0x4C, 0xCD, 0x21}); }
    // Ends the program with status when the carry flag is set.
    Code& exit_if_carry(uint8_t status) { return bytes({0x73, 0x05, 0xB8, status, 0x4C, 0xCD, 0x21}); }
    Code& exit_with_al() { return bytes({0xB4, 0x4C, 0xCD, 0x21}); }
    Code& exit(uint8_t status) { return mov(AX, uint16_t(0x4C00 | status)).int_(0x21); }
    size_t size() const { return code_.size(); }
    const std::vector<uint8_t>& code() const { return code_; }

private:
    std::vector<uint8_t> code_;
};

// Where data lives in a program made by mz_file: offset DATA in its
// segment, behind the code.
constexpr uint16_t DATA = 0x100;

struct MzLayout {
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0x0FFE;
    uint16_t min_extra = 0x100, max_extra = 0x100;  // paragraphs beyond the image
    std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
};

// An MZ file: a header of two paragraphs (four when there are relocations),
// then the code at offset 0 and data at DATA.
inline std::vector<uint8_t> mz_file(const Code& code, const std::string& data = "", const MzLayout& layout = {}) {
    uint16_t header_paragraphs = layout.relocations.empty() ? 2 : 4;
    std::vector<uint8_t> image = code.code();
    if (!data.empty()) {
        image.resize(DATA, 0x90);
        image.insert(image.end(), data.begin(), data.end());
    }
    std::vector<uint8_t> file(header_paragraphs * 16u, 0);
    file.insert(file.end(), image.begin(), image.end());
    uint32_t size = uint32_t(file.size());
    auto put = [&](size_t at, uint16_t v) {
        file[at] = uint8_t(v);
        file[at + 1] = uint8_t(v >> 8);
    };
    file[0] = 'M';
    file[1] = 'Z';
    put(0x02, uint16_t(size % 512));
    put(0x04, uint16_t((size + 511) / 512));
    put(0x06, uint16_t(layout.relocations.size()));
    put(0x08, header_paragraphs);
    put(0x0A, layout.min_extra);
    put(0x0C, layout.max_extra);
    put(0x0E, layout.ss);
    put(0x10, layout.sp);
    put(0x14, layout.ip);
    put(0x16, layout.cs);
    put(0x18, 0x1C);
    for (size_t i = 0; i < layout.relocations.size(); ++i) {
        put(0x1C + 4 * i, layout.relocations[i].first);
        put(0x1E + 4 * i, layout.relocations[i].second);
    }
    return file;
}

}  // namespace test
