// The adapters the virtual PC can play, as data: one row each, read by the
// adapter (its ports, bank register and geometry), the video BIOS (the
// modes it offers) and the runner's --adapter. Another Hi-Color card is
// another row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

enum class AdapterKind { hicolor, vga };

struct AdapterModel {
    AdapterKind kind;
    const char* name;         // as --adapter takes it
    const char* description;  // for --help
    // The BIOS modes the card's video BIOS sets (text mode among them); a
    // mode it lacks leaves the mode as it was.
    std::array<uint8_t, 4> modes;
    uint8_t mode_count;
    // The extended registers: an index port, a data port, and the register
    // whose value selects the bank the A000h window shows. No bank
    // register: index port 0.
    uint16_t index_port, data_port;
    uint8_t bank_register;
    // The bank number is the register's value shifted right by bank_shift;
    // bank n starts n * bank_granularity bytes into video memory.
    uint8_t bank_shift;
    uint32_t bank_granularity;
    // The Hi-Color mode and its geometry; mode 0 when the card has none.
    uint8_t graphics_mode;
    uint16_t width, height;
    uint32_t stride;  // bytes a row

    std::span<const uint8_t> offered_modes() const { return {modes.data(), mode_count}; }
    bool offers(uint8_t mode) const;
};

// Every model, the default (hicolor) first.
std::span<const AdapterModel> adapter_models();
const AdapterModel& adapter_model(AdapterKind kind);
// The model named so, or null.
const AdapterModel* find_adapter_model(std::string_view name);

}  // namespace pc
