// Texts in the BIOS 8 x 8 font, read in place from the ROM at F000:FA6E.
#include "display/display.h"
#include "platform/platform.h"

// F000:FA6E addressed as FFA6:000E, the same byte.
const uint16_t ROM_FONT_SEGMENT = 0xFFA6;
const uint16_t ROM_FONT_OFFSET = 0x000E;
const uint8_t FIRST_ACCEPTED = 0x20;  // space
const uint8_t LAST_ACCEPTED = 0x7A;   // 'z'
const uint8_t CARRIAGE_RETURN = 0x0D;

// Counts the text up to its end or its first carriage return, zeroing every
// byte outside space..'z' on the way, the carriage return included.
static int16_t scan_text(char* text) {
    int16_t length = 0;
    while (length < 32767 && text[length] != 0) ++length;
    for (int16_t i = 0; i < length; ++i) {
        uint8_t code = uint8_t(text[i]);
        if (code < FIRST_ACCEPTED || code > LAST_ACCEPTED) {
            text[i] = 0;
            if (code == CARRIAGE_RETURN) length = i;
        }
    }
    return length;
}

// Positions are worked out in 32 bits: one past the 16-bit range lies off
// the screen, and must not wrap round onto it.
static bool on_16_bit_axis(int32_t v) { return v >= -32768 && v <= 32767; }

static void draw_glyph_row(uint8_t bits, int32_t x, int32_t y, Pixel colour) {
    if (!on_16_bit_axis(y)) return;
    for (int32_t k = 0; k < 8; ++k)
        if ((bits & (0x80 >> k)) && on_16_bit_axis(x + k)) put_pixel(int16_t(x + k), int16_t(y), colour);
}

// Draws the first length cells of text, the first with its left edge at x.
static void draw_cells(const char* text, int16_t length, int32_t x, int16_t y, Pixel colour) {
    for (int16_t row = 0; row < 8; ++row) {
        for (int16_t cell = 0; cell < length; ++cell) {
            uint16_t glyph = uint8_t(text[cell]) & 0x7F;
            uint8_t bits = platform_far_byte(ROM_FONT_SEGMENT, uint16_t(ROM_FONT_OFFSET + 8 * glyph + row));
            // An empty glyph row costs nothing.
            if (bits) draw_glyph_row(bits, x + 8 * int32_t(cell), int32_t(y) + row, colour);
        }
    }
}

int16_t draw_text(char* text, int16_t x, int16_t y, Pixel colour) {
    int16_t length = scan_text(text);
    draw_cells(text, length, x, y, colour);
    return length;
}

int16_t draw_text_centered(char* text, int16_t x, int16_t y, Pixel colour) {
    int16_t length = scan_text(text);
    if (length == 0) return 0;
    // Drawn as draw_text draws it, counting again and so stopping at the
    // first byte the scan zeroed, but placed as if it were length cells
    // wide. The left edge is worked out in 32 bits: a long text centred
    // near -32,768 starts off the 16-bit axis, and must not wrap round
    // onto the screen.
    draw_cells(text, scan_text(text), int32_t(x) - 4 * int32_t(length), y, colour);
    return length;
}
