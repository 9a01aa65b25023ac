// The video BIOS of the virtual PC: int 10h functions 00h (set mode) and 0Fh
// (get current mode), and on a card with VBE the functions 4F00h-4F03h,
// 4F05h and 4F06h and the window function. A mode the card lacks leaves
// the mode as it was, as real BIOSes do. The teletype serves DOS's console.
//  [X] 4F00h, 4F01h in the VBE 1.2 and 2.0 layouts   [X] 4F02h (bit 15 keeps memory)
//  [X] 4F05h and the window function, window A        [X] 4F06h, all four subfunctions
//  [ ] no linear frame buffer (4F02h refuses bit 14), no 4F04h, 4F07h-4F0Ah
#include "pc/video_bios.h"

#include "platform/vbe_mode_info.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr uint8_t KEEP_MEMORY = 0x80;  // bit 7 of AL in function 00h
// Console output is light grey on black, and so is a line scrolled in.
constexpr uint16_t CONSOLE_ATTRIBUTE = 0x07 << 8;
constexpr uint16_t BLANK_CELL = CONSOLE_ATTRIBUTE | ' ';
constexpr uint8_t BELL = 0x07, BACKSPACE = 0x08, LINE_FEED = 0x0A, CARRIAGE_RETURN = 0x0D;

constexpr uint16_t VBE_FAILED = 0x014F;
constexpr uint16_t VBE_KEEP_MEMORY = 0x8000, VBE_LINEAR = 0x4000;  // bits of 4F02h's BX
constexpr uint8_t WINDOW_A = 0, WINDOW_SET = 0, WINDOW_GET = 1;

// The controller block: what 4F00h writes, with its mode list and names in
// the block's own spare bytes, as the far pointers into it say.
constexpr size_t CONTROLLER_BLOCK = 256, CONTROLLER_BLOCK_VBE2 = 512;
constexpr uint16_t MODE_LIST_AT = 0x22, OEM_NAME_AT = 0x30, VENDOR_AT = 0x50, PRODUCT_AT = 0x60, REVISION_AT = 0x70;

void put16(std::span<uint8_t> block, size_t at, uint16_t value) {
    block[at] = uint8_t(value);
    block[at + 1] = uint8_t(value >> 8);
}
void put_far(std::span<uint8_t> block, size_t at, uint16_t segment, uint16_t offset) {
    put16(block, at, offset);
    put16(block, at + 2, segment);
}
void put_text(std::span<uint8_t> block, size_t at, const char* text) {
    std::memcpy(&block[at], text, std::strlen(text) + 1);
}

}  // namespace

bool VideoBios::offers_mode(uint8_t mode) const { return adapter_.model().offers(mode); }

bool VideoBios::interrupt_10h(Registers& regs, std::span<uint8_t> es_di) {
    uint8_t function = uint8_t(regs.ax >> 8);
    uint8_t al = uint8_t(regs.ax);
    if (function == VIDEO_SET_MODE) {
        set_mode(al);
    } else if (function == VIDEO_GET_MODE) {
        // IBM BIOSes report bit 7 of the last set back in AL; in a VBE mode
        // AL holds the low byte of its number.
        uint8_t reported = uint8_t(adapter_.mode() | (last_set_kept_memory_ ? KEEP_MEMORY : 0));
        regs.ax = uint16_t(TEXT_COLUMNS << 8 | reported);  // both modes are 80 characters wide
        regs.bx = uint16_t(regs.bx & 0x00FF);  // BH: active page 0
    } else if (function == VBE) {
        // A card without VBE answers as such BIOSes do: AX unchanged, so
        // AL is not 4Fh.
        if (adapter_.model().has_vbe()) vbe(regs, es_di);
    } else {
        return false;  // not provided; the registers come back unchanged
    }
    return true;
}

void VideoBios::set_mode(uint8_t al) {
    uint8_t mode = al & 0x7F;
    if (!offers_mode(mode)) return;
    bool keep = (al & KEEP_MEMORY) != 0;
    adapter_.set_mode(mode, !keep);
    last_set_kept_memory_ = keep;
    adapter_.set_cursor(0, 0);
    if (mode == MODE_TEXT && !font_.empty()) adapter_.load_font(font_);
}

bool VideoBios::controller_info(const Registers& regs, std::span<uint8_t> es_di) {
    const AdapterModel& model = adapter_.model();
    if (es_di.size() < CONTROLLER_BLOCK) return false;
    bool vbe2 = model.vbe.version >= 0x0200 && es_di.size() >= CONTROLLER_BLOCK_VBE2 &&
                std::memcmp(es_di.data(), "VBE2", 4) == 0;
    auto block = es_di.first(vbe2 ? CONTROLLER_BLOCK_VBE2 : CONTROLLER_BLOCK);
    std::fill(block.begin(), block.end(), 0);
    std::memcpy(block.data(), "VESA", 4);
    put16(block, 0x04, model.vbe.version);
    put_far(block, 0x06, regs.es, uint16_t(regs.di + OEM_NAME_AT));
    put_far(block, 0x0E, regs.es, uint16_t(regs.di + MODE_LIST_AT));
    put16(block, 0x12, uint16_t(VIDEO_MEMORY_SIZE >> 16));  // in 64 KiB blocks
    put16(block, MODE_LIST_AT, model.graphics_mode);
    put16(block, MODE_LIST_AT + 2, 0xFFFF);
    put_text(block, OEM_NAME_AT, "quarvel virtual PC");
    if (vbe2) {
        put16(block, 0x14, 0x0100);  // the BIOS's own revision, 1.0
        put_far(block, 0x16, regs.es, uint16_t(regs.di + VENDOR_AT));
        put_far(block, 0x1A, regs.es, uint16_t(regs.di + PRODUCT_AT));
        put_far(block, 0x1E, regs.es, uint16_t(regs.di + REVISION_AT));
        put_text(block, VENDOR_AT, "quarvel");
        put_text(block, PRODUCT_AT, model.name);
        put_text(block, REVISION_AT, "1.0");
    }
    return true;
}

bool VideoBios::mode_info(const Registers& regs, std::span<uint8_t> es_di) {
    const AdapterModel& model = adapter_.model();
    if (regs.cx != model.graphics_mode || es_di.size() < sizeof(VbeModeInfo)) return false;
    VbeModeInfo info{};
    // Supported, with the resolution facts, colour, graphics; no teletype
    // output in it.
    info.mode_attributes = VBE_MODE_SUPPORTED | VBE_MODE_RESOLUTION_FACTS | VBE_MODE_COLOUR | VBE_MODE_GRAPHICS;
    info.window_attributes[0] = VBE_WINDOW_THERE | VBE_WINDOW_READABLE | VBE_WINDOW_WRITABLE;  // the card has no window B
    info.granularity_kib = model.vbe.granularity_kib;
    info.window_size_kib = uint16_t(WINDOW_SIZE >> 10);
    info.window_segments[0] = VIDEO_WINDOW_SEGMENT;
    if (model.vbe.window_function) {
        info.window_function[0] = WINDOW_FUNCTION_OFFSET;
        info.window_function[1] = WINDOW_FUNCTION_SEGMENT;
    }
    info.line_bytes = uint16_t(adapter_.mode() == model.graphics_mode ? adapter_.stride() : model.stride);
    info.width = model.width;
    info.height = model.height;
    info.char_width = 8;
    info.char_height = 16;
    info.planes = 1;
    info.bits_per_pixel = 15;
    info.banks = 1;
    info.memory_model = VBE_MEMORY_DIRECT_COLOUR;
    info.image_pages = uint8_t(VIDEO_MEMORY_SIZE / (uint32_t(model.stride) * model.height) - 1);
    info.reserved = 1;
    info.red_size = 5, info.red_position = 10;  // 5:5:5, the top bit spare
    info.green_size = 5, info.green_position = 5;
    info.blue_size = 5, info.blue_position = 0;
    info.reserved_size = 1, info.reserved_position = 15;
    // The host is little-endian, as the block is.
    std::memcpy(es_di.data(), &info, sizeof info);
    return true;
}

void VideoBios::vbe(Registers& regs, std::span<uint8_t> es_di) {
    bool done = false;
    switch (uint8_t(regs.ax)) {
        case VBE_CONTROLLER_INFO: done = controller_info(regs, es_di); break;
        case VBE_MODE_INFO: done = mode_info(regs, es_di); break;
        case VBE_SET_MODE: done = set_vbe_mode(regs.bx); break;
        case VBE_GET_MODE:
            regs.bx = adapter_.mode();
            done = true;
            break;
        case VBE_WINDOW: done = move_window(regs); break;
        case VBE_LINE_LENGTH: done = line_length(regs); break;
        default: break;
    }
    regs.ax = done ? VBE_SUCCESS : VBE_FAILED;
}

bool VideoBios::set_vbe_mode(uint16_t bx) {
    uint16_t mode = uint16_t(bx & 0x3FFF);
    if (mode < 0x100) {
        // The VGA's own modes, as function 00h sets them.
        if (mode > 0x7F || !offers_mode(uint8_t(mode))) return false;
        set_mode(uint8_t(mode | ((bx & VBE_KEEP_MEMORY) ? KEEP_MEMORY : 0)));
        return true;
    }
    if (mode != adapter_.model().graphics_mode || (bx & VBE_LINEAR)) return false;
    adapter_.set_mode(mode, !(bx & VBE_KEEP_MEMORY));
    last_set_kept_memory_ = false;
    return true;
}

bool VideoBios::move_window(Registers& regs) {
    if (uint8_t(regs.bx) != WINDOW_A) return false;  // the card has no window B
    switch (uint8_t(regs.bx >> 8)) {
        case WINDOW_SET: adapter_.set_window_position(regs.dx); return true;
        case WINDOW_GET: regs.dx = adapter_.window_position(); return true;
        default: return false;
    }
}

bool VideoBios::line_length(Registers& regs) {
    const AdapterModel& model = adapter_.model();
    if (adapter_.mode() != model.graphics_mode) return false;
    // Two bytes a pixel; a line holds the mode's width, and the mode's
    // height of lines fits into video memory.
    const uint32_t max_bytes = std::min<uint32_t>(0xFFFE, VIDEO_MEMORY_SIZE / model.height & ~1u);
    uint32_t bytes = adapter_.stride();
    switch (uint8_t(regs.bx)) {
        case 0: bytes = 2u * regs.cx; break;  // in pixels
        case 1: break;
        case 2:                               // in bytes
            if (model.vbe.version < 0x0200) return false;
            bytes = regs.cx;
            break;
        case 3: bytes = max_bytes; break;  // the longest there can be
        default: return false;
    }
    if (bytes < 2u * model.width || bytes > max_bytes || bytes % 2) return false;
    if (uint8_t(regs.bx) == 0 || uint8_t(regs.bx) == 2) adapter_.set_stride(bytes);
    regs.bx = uint16_t(bytes);
    regs.cx = uint16_t(bytes / 2);
    regs.dx = uint16_t(std::min<uint32_t>(0xFFFF, VIDEO_MEMORY_SIZE / bytes));
    return true;
}

bool VideoBios::far_call(uint16_t segment, uint16_t offset, Registers& regs) {
    if (!adapter_.model().vbe.window_function || segment != WINDOW_FUNCTION_SEGMENT || offset != WINDOW_FUNCTION_OFFSET)
        return false;
    // The window function is 4F05h without its answer in AX.
    move_window(regs);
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
