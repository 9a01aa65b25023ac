// One virtual PC: bus clock, adapter, video BIOS, ROM and DOS services,
// wired together. The host back end of the seam (platform/host/) forwards
// every call to one.
#pragma once

#include "pc/adapter.h"
#include "pc/bus_clock.h"
#include "pc/virtual_dos.h"
#include "pc/rom.h"
#include "pc/video_bios.h"

namespace pc {

struct VirtualPc {
    VirtualPc(AdapterKind kind, Rom rom, std::unique_ptr<Drive> drive)
        : VirtualPc(adapter_model(kind), std::move(rom), std::move(drive)) {}
    // A card of any model, one of the table's or another.
    VirtualPc(const AdapterModel& model, Rom rom, std::unique_ptr<Drive> drive)
        : adapter(model), bios(adapter), rom(std::move(rom)), dos(std::move(drive)) {
        adapter.attach_clock(&clock);
        dos.attach_teletype(&bios);
    }
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    // The one observer of the run (none: nobody is told); it must outlive
    // the runs it watches.
    void observe(Observer* watcher) {
        observer_ = watcher;
        clock.observe(watcher);
        dos.observe(watcher);
    }
    // The emulated CPU reports each slice of host time it ran.
    void slice_ended() {
        if (observer_) observer_->slice_ended();
    }
    // What ran the program reports its end, once, and returns it.
    ProgramEnd report_end(const ProgramEnd& end) {
        if (observer_) observer_->program_end(end);
        return end;
    }

    BusClock clock;
    Adapter adapter;
    VideoBios bios;
    Rom rom;
    VirtualDos dos;

private:
    Observer* observer_ = nullptr;
};

}  // namespace pc
