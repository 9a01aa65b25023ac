// The video BIOS (int 10h): set mode (00h) and get current mode (0Fh) for
// the two adapter kinds the runner offers.
#pragma once

#include <cstdint>

#include "pc/adapter.h"

namespace pc {

enum class AdapterKind { hicolor, vga };

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

class VideoBios {
public:
    VideoBios(Adapter& adapter, AdapterKind kind) : adapter_(adapter), kind_(kind) {}
    void interrupt_10h(Registers& regs);
    bool offers_mode(uint8_t mode) const;

private:
    Adapter& adapter_;
    AdapterKind kind_;
    bool last_set_kept_memory_ = false;  // bit 7 of the last mode set
};

}  // namespace pc
