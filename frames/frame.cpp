// Composing the 640 x 480 frame from the adapter's view.
#include "frames/frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "frames/screen_image.h"

namespace host {

namespace {

constexpr int CELL_WIDTH = 9, CELL_HEIGHT = 16;
constexpr int TEXT_COLUMNS = TEXT_FRAME_WIDTH / CELL_WIDTH, TEXT_ROWS = TEXT_FRAME_HEIGHT / CELL_HEIGHT;
// The characters whose ninth column repeats their eighth, so that lines
// and blocks join up from cell to cell.
constexpr uint8_t LINE_GRAPHICS_FIRST = 0xC0, LINE_GRAPHICS_LAST = 0xDF;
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

bool draws_text(const pc::ScreenView& view) {
    return view.text_columns == TEXT_COLUMNS && view.text_rows == TEXT_ROWS;
}

void compose_text(const pc::ScreenView& view, FramePixel* pixels, size_t pitch) {
    const bool has_font = view.font.size() >= 256 * CELL_HEIGHT;
    for (int y = 0; y < TEXT_FRAME_HEIGHT; ++y) {
        int row = y / CELL_HEIGHT, glyph_line = y % CELL_HEIGHT;
        FramePixel* out = pixels + size_t(y) * pitch;
        for (int column = 0; column < view.text_columns; ++column) {
            size_t at = size_t(row) * view.stride + 2 * size_t(column);
            uint8_t character = view.video_memory[at], attribute = view.video_memory[at + 1];
            FramePixel fg = text_colour(attribute & 0x0F);
            // XXX: bit 7 blinks on a VGA by default; here it shows steady.
            FramePixel bg = text_colour((attribute >> 4) & 0x07);
            unsigned bits = has_font ? view.font[size_t(character) * CELL_HEIGHT + glyph_line] : 0;
            if (row == view.cursor_row && column == view.cursor_column && glyph_line >= CURSOR_FIRST_LINE &&
                glyph_line <= CURSOR_LAST_LINE)
                bits = 0x1FF;
            else if (character >= LINE_GRAPHICS_FIRST && character <= LINE_GRAPHICS_LAST)
                bits = bits << 1 | (bits & 1);
            else
                bits <<= 1;
            for (int k = 0; k < CELL_WIDTH; ++k)
                out[column * CELL_WIDTH + k] = (bits & (0x100 >> k)) ? fg : bg;
        }
    }
}

void compose_dark(FramePixel* pixels, size_t pitch) {
    for (int y = 0; y < FRAME_HEIGHT; ++y) std::fill_n(pixels + size_t(y) * pitch, FRAME_WIDTH, OPAQUE);
}

// The share of source pixel s in output pixel d when n source pixels make
// m output pixels, in units of 1/n of an output pixel: the overlap of
// [s m, (s + 1) m) and [d n, (d + 1) n).
int overlap(int s, int d, int n, int m) {
    int low = std::max(s * m, d * n), high = std::min((s + 1) * m, (d + 1) * n);
    return std::max(0, high - low);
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

void scale_text_frame(const FramePixel* text, FramePixel* pixels, size_t pitch) {
    // 5 lines to 6 rows down, then 9 dots to 8 pixels across: each output
    // pixel is the mean of the source it covers, weights in 5ths and 9ths.
    // A row covers at most 2 lines and a pixel 3 dots; the weights repeat
    // every 6 rows and every 8 pixels. Red and blue are summed side by side
    // in one word (each sum stays below 2^16), green in another.
    constexpr int ACROSS_IN = 9, ACROSS_OUT = 8, DOWN_IN = 5, DOWN_OUT = 6;
    constexpr uint32_t WHOLE = ACROSS_IN * DOWN_IN;
    uint32_t across[ACROSS_OUT][3], down[DOWN_OUT][2];
    for (int x = 0; x < ACROSS_OUT; ++x)
        for (int k = 0; k < 3; ++k)
            across[x][k] = uint32_t(overlap(x * ACROSS_IN / ACROSS_OUT + k, x, ACROSS_IN, ACROSS_OUT));
    for (int y = 0; y < DOWN_OUT; ++y)
        for (int k = 0; k < 2; ++k) down[y][k] = uint32_t(overlap(y * DOWN_IN / DOWN_OUT + k, y, DOWN_IN, DOWN_OUT));
    // One row's lines mixed, one more dot than the line so that the third
    // dot of the last pixel (weight 0) can be read.
    uint32_t red_blue[TEXT_FRAME_WIDTH + 1], green[TEXT_FRAME_WIDTH + 1];
    red_blue[TEXT_FRAME_WIDTH] = green[TEXT_FRAME_WIDTH] = 0;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        const int line = y * DOWN_IN / DOWN_OUT;  // the first source line it covers
        const uint32_t wa = down[y % DOWN_OUT][0], wb = down[y % DOWN_OUT][1];
        const FramePixel* upper = text + size_t(line) * TEXT_FRAME_WIDTH;
        const FramePixel* lower = wb ? upper + TEXT_FRAME_WIDTH : upper;  // never past the last line
        for (int dot = 0; dot < TEXT_FRAME_WIDTH; ++dot) {
            red_blue[dot] = (upper[dot] & 0xFF00FFu) * wa + (lower[dot] & 0xFF00FFu) * wb;
            green[dot] = (upper[dot] >> 8 & 0xFFu) * wa + (lower[dot] >> 8 & 0xFFu) * wb;
        }
        FramePixel* out = pixels + size_t(y) * pitch;
        for (int block = 0; block < FRAME_WIDTH / ACROSS_OUT; ++block)
            for (int i = 0; i < ACROSS_OUT; ++i) {
                const int dot = block * ACROSS_IN + i * ACROSS_IN / ACROSS_OUT;
                const uint32_t* w = across[i];
                const uint32_t rb = red_blue[dot] * w[0] + red_blue[dot + 1] * w[1] + red_blue[dot + 2] * w[2];
                const uint32_t g = green[dot] * w[0] + green[dot + 1] * w[1] + green[dot + 2] * w[2];
                out[block * ACROSS_OUT + i] = OPAQUE | ((rb >> 16) + WHOLE / 2) / WHOLE << 16 |
                                              ((g + WHOLE / 2) / WHOLE) << 8 | ((rb & 0xFFFF) + WHOLE / 2) / WHOLE;
            }
    }
}

FrameSize native_frame_size(const pc::ScreenView& view) {
    if (!shows_hicolor(view) && draws_text(view)) return {TEXT_FRAME_WIDTH, TEXT_FRAME_HEIGHT};
    return {FRAME_WIDTH, FRAME_HEIGHT};
}

void compose_native_frame(const pc::ScreenView& view, FramePixel* pixels, size_t pitch) {
    if (shows_hicolor(view)) compose_hicolor(view, pixels, pitch);
    else if (draws_text(view)) compose_text(view, pixels, pitch);
    else compose_dark(pixels, pitch);  // a mode no front end draws
}

void compose_frame(const pc::ScreenView& view, FramePixel* pixels, size_t pitch) {
    if (shows_hicolor(view) || !draws_text(view)) {
        compose_native_frame(view, pixels, pitch);
        return;
    }
    // Each thread that composes keeps its own text frame.
    thread_local std::vector<FramePixel> text(size_t(TEXT_FRAME_WIDTH) * TEXT_FRAME_HEIGHT);
    compose_text(view, text.data(), TEXT_FRAME_WIDTH);
    scale_text_frame(text.data(), pixels, pitch);
}

std::vector<FramePixel> compose_frame(const pc::ScreenView& view) {
    std::vector<FramePixel> pixels(size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    compose_frame(view, pixels.data(), FRAME_WIDTH);
    return pixels;
}

std::string describe_mode(const pc::ScreenView& view) {
    if (shows_hicolor(view))
        return view.mode == MODE_HICOLOR ? "mode 72h, 640 x 480 in 32,768 colours" : "mode 110h, 640 x 480 in 32,768 colours";
    char text[48];
    if (view.text_columns)
        std::snprintf(text, sizeof text, "mode %02Xh, %d x %d text", view.mode, view.text_columns, view.text_rows);
    else
        std::snprintf(text, sizeof text, "mode %02Xh", view.mode);
    return text;
}

}  // namespace host
