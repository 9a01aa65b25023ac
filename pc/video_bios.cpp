// The video BIOS of the virtual PC: int 10h functions 00h (set mode) and 0Fh
// (get current mode). A mode the adapter kind lacks leaves the mode as it
// was, as real BIOSes do. The teletype serves DOS's console.
#include "pc/video_bios.h"

namespace pc {

namespace {

constexpr uint8_t KEEP_MEMORY = 0x80;  // bit 7 of AL in function 00h
// Console output is light grey on black, and so is a line scrolled in.
constexpr uint16_t CONSOLE_ATTRIBUTE = 0x07 << 8;
constexpr uint16_t BLANK_CELL = CONSOLE_ATTRIBUTE | ' ';
constexpr uint8_t BELL = 0x07, BACKSPACE = 0x08, LINE_FEED = 0x0A, CARRIAGE_RETURN = 0x0D;

}  // namespace

bool VideoBios::offers_mode(uint8_t mode) const { return model_.offers(mode); }

bool VideoBios::interrupt_10h(Registers& regs) {
    uint8_t function = uint8_t(regs.ax >> 8);
    uint8_t al = uint8_t(regs.ax);
    if (function == VIDEO_SET_MODE) {
        uint8_t mode = al & 0x7F;
        if (!offers_mode(mode)) return true;
        bool keep = (al & KEEP_MEMORY) != 0;
        adapter_.set_mode(mode, !keep);
        last_set_kept_memory_ = keep;
        adapter_.set_cursor(0, 0);
        if (mode == MODE_TEXT && !font_.empty()) adapter_.load_font(font_);
    } else if (function == VIDEO_GET_MODE) {
        // IBM BIOSes report bit 7 of the last set back in AL.
        uint8_t reported = uint8_t(adapter_.mode() | (last_set_kept_memory_ ? KEEP_MEMORY : 0));
        regs.ax = uint16_t(TEXT_COLUMNS << 8 | reported);  // both modes are 80 characters wide
        regs.bx = uint16_t(regs.bx & 0x00FF);  // BH: active page 0
    } else {
        return false;
    }
    return true;
}

void VideoBios::install_font(std::span<const uint8_t> font_8x16) {
    font_.assign(font_8x16.begin(), font_8x16.end());
    if (adapter_.mode() == MODE_TEXT) adapter_.load_font(font_);
}

void VideoBios::teletype(uint8_t character) {
    // XXX: the teletype of graphics modes (drawing glyphs into the frame
    // buffer) is not provided; there the character is lost.
    if (adapter_.mode() != MODE_TEXT) return;
    uint8_t column = adapter_.cursor_column(), row = adapter_.cursor_row();
    switch (character) {
        case CARRIAGE_RETURN: column = 0; break;
        case LINE_FEED: ++row; break;
        case BACKSPACE: column = column ? uint8_t(column - 1) : 0; break;
        case BELL: break;  // the speaker is not there
        default:
            adapter_.text_store(uint16_t(row * TEXT_COLUMNS + column), uint16_t(CONSOLE_ATTRIBUTE | character));
            if (++column == TEXT_COLUMNS) {
                column = 0;
                ++row;
            }
    }
    if (row == TEXT_ROWS) {
        // Every row moves up one; the bottom one comes in blank.
        for (uint16_t cell = TEXT_COLUMNS; cell < TEXT_COLUMNS * TEXT_ROWS; ++cell)
            adapter_.text_store(uint16_t(cell - TEXT_COLUMNS), adapter_.text_load(cell));
        for (uint16_t column_left = 0; column_left < TEXT_COLUMNS; ++column_left)
            adapter_.text_store(uint16_t((TEXT_ROWS - 1) * TEXT_COLUMNS + column_left), BLANK_CELL);
        row = TEXT_ROWS - 1;
    }
    adapter_.set_cursor(column, row);
}

}  // namespace pc
