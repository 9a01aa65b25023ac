// The video BIOS (int 10h): set mode (00h) and get current mode (0Fh) for
// the adapter models of pc/adapter_model.h, and the teletype that DOS's
// console writes through.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/adapter.h"
#include "pc/adapter_model.h"

namespace pc {


struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

class VideoBios {
public:
    VideoBios(Adapter& adapter, AdapterKind kind) : adapter_(adapter), model_(adapter_model(kind)) {}
    // False for a function this BIOS does not provide (the registers
    // unchanged).
    bool interrupt_10h(Registers& regs);
    bool offers_mode(uint8_t mode) const;

    // The 8 x 16 font of the card's ROM, loaded into the adapter at every
    // text mode set (and now, when the adapter is in text mode already).
    void install_font(std::span<const uint8_t> font_8x16);
    // Writes one character at the cursor in text mode, as function 0Eh:
    // CR, LF, BS and BEL act, the screen scrolls up at the bottom.
    void teletype(uint8_t character);

private:
    Adapter& adapter_;
    const AdapterModel& model_;
    bool last_set_kept_memory_ = false;  // bit 7 of the last mode set
    std::vector<uint8_t> font_;
};

}  // namespace pc
