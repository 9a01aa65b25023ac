// The adapters the virtual PC can play, as data: one row each, read by the
// adapter (the ports it answers, its bank register or VESA window, its
// geometry), the video BIOS (the modes and VBE functions it offers) and the
// runner's --adapter. Another card is another row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

enum class AdapterKind { hicolor, vga, vesa, vesa_4k, vesa_wide };

// Extended registers behind an index port and a data port (the ports the
// card answers; ATI's are 1CEh and 1CFh), one of which selects the bank the
// A000h window shows. A card without them has index port 0.
struct BankRegister {
    uint16_t index_port = 0, data_port = 0;
    uint8_t index = 0;
    // The bank number is the register's value shifted right by shift; bank
    // n starts n * granularity bytes into video memory.
    uint8_t shift = 0;
    uint32_t granularity = 0x10000;
};

// The VESA BIOS Extensions of a card: its one VBE mode is the graphics
// mode, seen through window A at A000h, which only the BIOS moves (4F05h
// and the window function); a card without them has version 0.
struct VbeFacts {
    uint16_t version = 0;           // BCD: 0102h is VBE 1.2
    uint16_t granularity_kib = 64;  // window positions count in these units
    bool window_function = false;   // whether 4F01h gives a far-call window function
};

// What one access to the card costs on its bus, in nanoseconds; the bus
// clock's time moves by nothing else. A 16-bit card on the period bus takes
// a few microseconds a word; a read is charged less because the program's
// arithmetic on the row it reads overlaps nothing we see, and the costs are
// set so that a picture (307,200 words written) builds in about 0.8 s and a
// warp pass (as many read, then written) sweeps the screen in about 1 s.
struct BusCosts {
    uint64_t window_write_ns;  // a word written into the A000h window or the text screen
    uint64_t window_read_ns;   // a word read from them
    uint64_t port_write_ns;    // one output to the card's ports, of a byte or a word
};
// The 16-bit card on the period PC's bus, every model's.
constexpr BusCosts PERIOD_BUS_COSTS{.window_write_ns = 2500, .window_read_ns = 750, .port_write_ns = 1000};

struct AdapterModel {
    AdapterKind kind;
    const char* name;         // as --adapter takes it
    const char* description;  // for --help
    // The BIOS modes function 00h sets (text mode among them); a mode it
    // lacks leaves the mode as it was.
    std::array<uint8_t, 4> modes{};
    uint8_t mode_count = 0;
    BankRegister bank_register{};
    VbeFacts vbe{};
    // The graphics mode (a BIOS mode, or with VBE the VBE mode) and its
    // geometry after the mode set; mode 0 when the card has none.
    uint16_t graphics_mode = 0;
    uint16_t width = 0, height = 0;
    uint32_t stride = 0;  // bytes a row
    BusCosts bus = PERIOD_BUS_COSTS;

    std::span<const uint8_t> offered_modes() const { return {modes.data(), mode_count}; }
    bool offers(uint8_t mode) const;
    bool has_vbe() const { return vbe.version != 0; }
    // Whether an output to port reaches the card.
    bool answers(uint16_t port) const {
        return bank_register.index_port != 0 && (port == bank_register.index_port || port == bank_register.data_port);
    }
    // Bytes one step of the window's position (or bank number) moves it.
    uint32_t window_granularity() const {
        return has_vbe() ? uint32_t(vbe.granularity_kib) * 1024 : bank_register.granularity;
    }
};

// Every model, the default (hicolor) first.
std::span<const AdapterModel> adapter_models();
const AdapterModel& adapter_model(AdapterKind kind);
// The model named so, or null.
const AdapterModel* find_adapter_model(std::string_view name);

}  // namespace pc
