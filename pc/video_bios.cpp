// The video BIOS of the virtual PC: int 10h functions 00h (set mode) and 0Fh
// (get current mode). A mode the adapter kind lacks leaves the mode as it
// was, as real BIOSes do.
#include "pc/video_bios.h"

namespace pc {

namespace {

constexpr uint8_t SET_MODE = 0x00;
constexpr uint8_t GET_MODE = 0x0F;
constexpr uint8_t MODE_TEXT = 0x03;
constexpr uint8_t MODE_HICOLOR = 0x72;
constexpr uint8_t KEEP_MEMORY = 0x80;  // bit 7 of AL in function 00h
constexpr uint8_t TEXT_COLUMNS = 80;   // both modes are 80 characters wide

}  // namespace

bool VideoBios::offers_mode(uint8_t mode) const {
    switch (kind_) {
        case AdapterKind::hicolor: return mode == MODE_TEXT || mode == MODE_HICOLOR;
        case AdapterKind::vga: return mode == MODE_TEXT;
    }
    return false;
}

void VideoBios::interrupt_10h(Registers& regs) {
    uint8_t function = uint8_t(regs.ax >> 8);
    uint8_t al = uint8_t(regs.ax);
    if (function == SET_MODE) {
        uint8_t mode = al & 0x7F;
        if (!offers_mode(mode)) return;
        bool keep = (al & KEEP_MEMORY) != 0;
        adapter_.set_mode(mode, !keep);
        last_set_kept_memory_ = keep;
    } else if (function == GET_MODE) {
        // IBM BIOSes report bit 7 of the last set back in AL.
        uint8_t reported = uint8_t(adapter_.mode() | (last_set_kept_memory_ ? KEEP_MEMORY : 0));
        regs.ax = uint16_t(TEXT_COLUMNS << 8 | reported);
        regs.bx = uint16_t(regs.bx & 0x00FF);  // BH: active page 0
    }
    // Other functions are not provided; the registers come back unchanged.
}

}  // namespace pc
