// One virtual PC: bus clock, adapter, video BIOS, ROM and DOS services,
// wired together. The host back end of the seam (platform/host/) forwards
// every call to one.
#pragma once

#include "pc/adapter.h"
#include "pc/bus_clock.h"
#include "pc/dos_services.h"
#include "pc/rom.h"
#include "pc/video_bios.h"

namespace pc {

struct VirtualPc {
    VirtualPc(AdapterKind kind, Rom rom, std::unique_ptr<Drive> drive)
        : bios(adapter, kind), rom(std::move(rom)), dos(std::move(drive)) {
        adapter.attach_clock(&clock);
        dos.teletype = [this](uint8_t character) { bios.teletype(character); };
    }
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    BusClock clock;
    Adapter adapter;
    VideoBios bios;
    Rom rom;
    DosServices dos;
};

}  // namespace pc
