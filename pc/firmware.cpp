/*
 * Loads the two ROM images once, then builds a new machine from them at each power_on, where the
 * overload for a kind looks up its model and hands over to the other.
 */
#include "pc/firmware.h"

namespace pc {

std::optional<Firmware> Firmware::load(const std::string& bios_path, const std::string& vga_bios_path,
                                       std::string& error) {
    // The first image that fails ends the load, so error comes from that one.
    auto rom = Rom::load(bios_path, error);
    if (!rom) return std::nullopt;
    auto video_rom = VideoRom::load(vga_bios_path, error);
    if (!video_rom) return std::nullopt;
    return Firmware(std::move(*rom), std::move(*video_rom));
}

std::unique_ptr<VirtualPc> Firmware::power_on(AdapterKind kind, std::unique_ptr<Drive> drive) const {
    return power_on(adapter_model(kind), std::move(drive));
}

std::unique_ptr<VirtualPc> Firmware::power_on(const AdapterModel& model, std::unique_ptr<Drive> drive) const {
    auto machine = std::make_unique<VirtualPc>(model, rom_, std::move(drive));
    machine->bios.install_font(video_rom_.font_8x16());
    return machine;
}

}  // namespace pc
