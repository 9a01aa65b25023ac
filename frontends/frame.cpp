// Composing the 640 x 480 frame from the adapter's view.
#include "frontends/frame.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "frontends/screen_image.h"

namespace frontends {

namespace {

constexpr int CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr FramePixel OPAQUE = 0xFF000000u;
// The text cursor covers lines 13 and 14 of its cell, as the BIOS sets it
// for mode 03h.
constexpr int CURSOR_FIRST_LINE = 13, CURSOR_LAST_LINE = 14;

// Every 5:5:5 word to its frame pixel, worked out once.
const std::array<FramePixel, 32768>& hicolor_table() {
    static const auto table = [] {
        std::array<FramePixel, 32768> t{};
        for (uint32_t p = 0; p < t.size(); ++p)
            t[p] = OPAQUE | uint32_t(widen_channel((p >> 10) & 31)) << 16 | uint32_t(widen_channel((p >> 5) & 31)) << 8 |
                   widen_channel(p & 31);
        return t;
    }();
    return table;
}

void compose_hicolor(const pc::ScreenView& view, FramePixel* pixels, size_t pitch) {
    const auto& table = hicolor_table();
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        const uint8_t* row = view.video_memory.data() + size_t(y) * view.stride;
        FramePixel* out = pixels + size_t(y) * pitch;
        // Bit 15 of a pixel word is not part of its colour.
        for (int x = 0; x < FRAME_WIDTH; ++x) out[x] = table[(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF];
    }
}

void compose_text(const pc::ScreenView& view, FramePixel* pixels, size_t pitch) {
    const bool has_font = view.font.size() >= 256 * CELL_HEIGHT;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        int line = text_line_for_frame_row(y);
        int row = line / CELL_HEIGHT, glyph_line = line % CELL_HEIGHT;
        FramePixel* out = pixels + size_t(y) * pitch;
        for (int column = 0; column < view.text_columns; ++column) {
            size_t at = size_t(row) * view.stride + 2 * size_t(column);
            uint8_t character = view.video_memory[at], attribute = view.video_memory[at + 1];
            FramePixel fg = text_colour(attribute & 0x0F);
            // XXX: bit 7 blinks on a VGA by default; here it shows steady.
            FramePixel bg = text_colour((attribute >> 4) & 0x07);
            uint8_t bits = has_font ? view.font[size_t(character) * CELL_HEIGHT + glyph_line] : 0;
            if (row == view.cursor_row && column == view.cursor_column && glyph_line >= CURSOR_FIRST_LINE &&
                glyph_line <= CURSOR_LAST_LINE)
                bits = 0xFF;
            for (int k = 0; k < CELL_WIDTH; ++k) out[column * CELL_WIDTH + k] = (bits & (0x80 >> k)) ? fg : bg;
        }
    }
}

}  // namespace

FramePixel text_colour(unsigned index) {
    // The DAC's six-bit levels 00h, 15h, 2Ah, 3Fh, widened to eight bits;
    // colour 6 is brown, not dark yellow.
    static constexpr uint8_t LEVEL[4] = {0x00, 0x55, 0xAA, 0xFF};
    index &= 15;
    unsigned bright = index >> 3;
    unsigned r = ((index >> 2) & 1) * 2 + bright, g = ((index >> 1) & 1) * 2 + bright, b = (index & 1) * 2 + bright;
    uint32_t green = index == 6 ? 0x55 : LEVEL[g];
    return OPAQUE | uint32_t(LEVEL[r]) << 16 | green << 8 | LEVEL[b];
}

void compose_frame(const pc::ScreenView& view, FramePixel* pixels, size_t pitch) {
    if (shows_hicolor(view)) {
        compose_hicolor(view, pixels, pitch);
    } else if (view.text_columns * 8 == FRAME_WIDTH && view.text_rows * CELL_HEIGHT == 400) {
        compose_text(view, pixels, pitch);
    } else {
        // A mode no front end draws: the screen is dark.
        for (int y = 0; y < FRAME_HEIGHT; ++y) std::fill_n(pixels + size_t(y) * pitch, FRAME_WIDTH, OPAQUE);
    }
}

std::vector<FramePixel> compose_frame(const pc::ScreenView& view) {
    std::vector<FramePixel> pixels(size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    compose_frame(view, pixels.data(), FRAME_WIDTH);
    return pixels;
}

std::string describe_mode(const pc::ScreenView& view) {
    if (shows_hicolor(view)) return "mode 72h, 640 x 480 in 32,768 colours";
    char text[48];
    if (view.text_columns)
        std::snprintf(text, sizeof text, "mode %02Xh, %d x %d text", view.mode, view.text_columns, view.text_rows);
    else
        std::snprintf(text, sizeof text, "mode %02Xh", view.mode);
    return text;
}

}  // namespace frontends
