// The ROM images a virtual PC starts from: the PC BIOS (its top 64 KiB at
// F0000h, for the 8 x 8 font) and the VGA BIOS (whose 8 x 16 font draws the
// text screen). Read once, they start as many fresh PCs as a run needs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pc/video_rom.h"
#include "pc/virtual_pc.h"

namespace pc {

// Where Debian's seabios package puts the two images.
constexpr const char* DEFAULT_BIOS_PATH = "/usr/share/seabios/bios.bin";
constexpr const char* DEFAULT_VGA_BIOS_PATH = "/usr/share/seabios/vgabios-stdvga.bin";

class Firmware {
public:
    // Nothing, and error set, when either image cannot be read or holds
    // nothing of use.
    static std::optional<Firmware> load(const std::string& bios_path, const std::string& vga_bios_path,
                                        std::string& error);

    // A PC just switched on: the ROM in place, the font in the adapter's
    // character generator, drive as the program's current directory.
    std::unique_ptr<VirtualPc> power_on(AdapterKind kind, std::unique_ptr<Drive> drive) const;
    // The same with a card of any model, one of the table's or another.
    std::unique_ptr<VirtualPc> power_on(const AdapterModel& model, std::unique_ptr<Drive> drive) const;

private:
    Firmware(Rom rom, VideoRom video_rom) : rom_(std::move(rom)), video_rom_(std::move(video_rom)) {}

    Rom rom_;
    VideoRom video_rom_;
};

}  // namespace pc
