// The video BIOS (int 10h): set mode (00h) and get current mode (0Fh) for
// the adapter models of pc/adapter_model.h, the VESA BIOS Extensions
// (4F00h-4F03h, 4F05h, 4F06h and the window function) for those with VBE,
// and the teletype that DOS's console writes through.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/adapter.h"
#include "pc/adapter_model.h"

namespace pc {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t es = 0, di = 0;  // where a VBE function's block lies, for the far pointers into it
};

// Where a VESA card's BIOS keeps its window function: in the card's ROM,
// which the emulated 386 maps at C0000h.
constexpr uint16_t WINDOW_FUNCTION_SEGMENT = 0xC000;
constexpr uint16_t WINDOW_FUNCTION_OFFSET = 0x0100;

class VideoBios {
public:
    explicit VideoBios(Adapter& adapter) : adapter_(adapter) {}
    // es_di is the memory at ES:DI that 4F00h and 4F01h fill (at least 256
    // bytes; 512 for 4F00h asked with "VBE2"); without it they fail.
    // False for a function this BIOS does not provide (the registers
    // unchanged).
    bool interrupt_10h(Registers& regs, std::span<uint8_t> es_di = {});
    bool offers_mode(uint8_t mode) const;
    // A far call to segment:offset with regs: the window function when it
    // is there (BH = 0: move window BL to position DX; BH = 1: DX = its
    // position); false when the card has no code at that address.
    bool far_call(uint16_t segment, uint16_t offset, Registers& regs);

    // The 8 x 16 font of the card's ROM, loaded into the adapter at every
    // text mode set (and now, when the adapter is in text mode already).
    void install_font(std::span<const uint8_t> font_8x16);
    // Writes one character at the cursor in text mode, as function 0Eh:
    // CR, LF, BS and BEL act, the screen scrolls up at the bottom.
    void teletype(uint8_t character);

private:
    void vbe(Registers& regs, std::span<uint8_t> es_di);
    // 4F00h and 4F01h: each fills its block at ES:DI; false when the block
    // is too small, or (4F01h) the mode is not the card's.
    bool controller_info(const Registers& regs, std::span<uint8_t> es_di);
    bool mode_info(const Registers& regs, std::span<uint8_t> es_di);
    bool set_vbe_mode(uint16_t bx);
    bool move_window(Registers& regs);
    bool line_length(Registers& regs);
    void set_mode(uint8_t al);

    Adapter& adapter_;
    bool last_set_kept_memory_ = false;  // bit 7 of the last mode set
    std::vector<uint8_t> font_;
};

}  // namespace pc
