// draw_text and draw_text_centered on any bytes at any position, against a
// model written from the routines' description: the scan that zeroes every
// byte outside space..'z' and ends at a carriage return, the cells drawn
// in the ROM font through put_pixel, clipped pixel by pixel, and positions
// worked out as whole numbers, so that nothing off the 16-bit axis wraps
// round onto the screen.
//
// Input: x, y, colour (2 bytes each), a mode byte (bit 0: centred), then
// the text, cut at its first zero byte and at 32,767 bytes.
#include <cstring>

#include "display/display.h"
#include "fuzz/fuzz_machine.h"

namespace {

constexpr size_t LONGEST_TEXT = 32767;

uint8_t font_row(const pc::Rom& rom, uint8_t glyph, int row) {
    return rom.byte(0xF000, uint16_t(0xFA6E + 8 * glyph + row));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    int16_t x = in.signed_word();
    int16_t y = in.signed_word();
    Pixel colour = in.word();
    bool centred = in.byte() & 1;
    size_t length = strnlen(reinterpret_cast<const char*>(in.rest()), std::min(in.left(), LONGEST_TEXT));
    std::vector<char> text(in.rest(), in.rest() + length);
    text.push_back(0);
    // Bytes behind the terminator, which no routine may touch.
    for (int i = 0; i < 4; ++i) text.push_back(char(0xC0 + i));

    // The model: the scan, then the cells and where they start.
    std::vector<char> scanned = text;
    int32_t n = int32_t(length);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t code = uint8_t(scanned[size_t(i)]);
        if (code < 0x20 || code > 0x7A) {
            scanned[size_t(i)] = 0;
            if (code == 0x0D) n = i;
        }
    }
    int32_t cells = n, left = x;
    if (centred) {
        // Placed as n cells wide, drawn up to the first byte the scan zeroed.
        cells = int32_t(strlen(scanned.data()));
        left = int32_t(x) - 4 * n;
    }

    fuzz::Machine machine;
    int16_t result = centred ? draw_text_centered(text.data(), x, y, colour) : draw_text(text.data(), x, y, colour);
    if (result != n) fuzz::broken("returned " + std::to_string(result) + ", not " + std::to_string(n));
    if (text != scanned) fuzz::broken("the text was rewritten otherwise than by the scan");

    std::vector<uint16_t> expected(640 * 480);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = fuzz::Machine::background(i);
    // Only cells that reach column 0 or beyond can show.
    int32_t first = left >= 0 ? 0 : -left / 8;
    for (int32_t j = first; j < cells && left + 8 * j <= 639; ++j) {
        uint8_t glyph = uint8_t(scanned[size_t(j)]) & 0x7F;
        for (int row = 0; row < 8; ++row) {
            int32_t py = int32_t(y) + row;
            uint8_t bits = font_row(machine.rom(), glyph, row);
            for (int k = 0; k < 8; ++k) {
                int32_t px = left + 8 * j + k;
                if ((bits & (0x80 >> k)) && px >= 0 && px <= 639 && py >= 0 && py <= 479)
                    expected[size_t(640 * py + px)] = colour;
            }
        }
    }
    std::string difference = fuzz::first_difference(expected, machine.screen());
    if (!difference.empty())
        fuzz::broken(std::string(centred ? "draw_text_centered" : "draw_text") + " of " + std::to_string(length) +
                     " bytes at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + difference);
    return 0;
}
