// What a text in the BIOS 8 x 8 font looks like on the screen, worked out
// straight from the ROM bytes at F000:FA6E, for comparing with what the
// text routines drew.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/rom.h"

namespace test {

constexpr uint16_t FONT_SEGMENT = 0xF000;
constexpr uint16_t FONT_OFFSET = 0xFA6E;

inline uint8_t font_row(const pc::Rom& rom, uint8_t code, int row) {
    return rom.byte(FONT_SEGMENT, uint16_t(FONT_OFFSET + 8 * (code & 0x7F) + row));
}

// One flag per screen pixel (640 a row): the pixels a text lights.
class LitMask {
public:
    LitMask() : lit_(640 * 480, false) {}

    // Lights the on-screen pixels of code's glyph in the cell whose
    // top-left corner is (x, y); the rest of the cell is clipped.
    void glyph(const pc::Rom& rom, uint8_t code, int x, int y) {
        for (int r = 0; r < 8; ++r) {
            uint8_t bits = font_row(rom, code, r);
            for (int k = 0; k < 8; ++k)
                if (bits & (0x80 >> k)) set(x + k, y + r);
        }
    }

    void set(int x, int y) {
        if (x >= 0 && x < 640 && y >= 0 && y < 480) lit_[size_t(640 * y + x)] = true;
    }
    bool at(int x, int y) const { return lit_[size_t(640 * y + x)]; }
    size_t count() const {
        size_t n = 0;
        for (bool b : lit_) n += b;
        return n;
    }

    // background with every lit pixel replaced by colour.
    std::vector<uint16_t> over(const std::vector<uint16_t>& background, uint16_t colour) const {
        std::vector<uint16_t> screen = background;
        for (size_t i = 0; i < screen.size(); ++i)
            if (lit_[i]) screen[i] = colour;
        return screen;
    }

private:
    std::vector<bool> lit_;
};

}  // namespace test
