// The virtual Hi-Color adapter: 1 MiB of video memory seen through a 64 KiB
// window at A000h, the extended registers and bank of its model
// (pc/adapter_model.h; ATI's behind ports 1CEh/1CFh by default) or its VESA
// window's position, and the current mode. Every window access goes through
// the bank register or the window's position.
// In text mode the 80 x 25 cells (B8000h) lie at the start of video memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/adapter_model.h"
#include "platform/shared_numbers.h"

namespace pc {

class BusClock;

constexpr uint32_t VIDEO_MEMORY_SIZE = 1u << 20;
constexpr uint32_t WINDOW_SIZE = 0x10000;
constexpr uint8_t TEXT_COLUMNS = 80, TEXT_ROWS = 25;

// Counts of traffic, for tests and the bus clock.
struct AdapterTraffic {
    uint64_t port_writes = 0;
    uint64_t bank_selects = 0;
    uint64_t window_words_written = 0;
    uint64_t window_words_read = 0;
};

// The read-only view that front ends get.
struct ScreenView {
    uint16_t mode;           // a BIOS mode, or a VBE mode (100h on)
    uint16_t width, height;  // in pixels; 0 when the mode is not graphics
    uint32_t stride;         // bytes a row (of pixels, or of text cells)
    std::span<const uint8_t> video_memory;
    // Text mode: columns x rows cells, a character byte then an attribute
    // byte each, from the start of video memory; the character generator
    // (256 glyphs of 16 rows, empty when none is loaded); the cursor.
    uint8_t text_columns = 0, text_rows = 0;
    std::span<const uint8_t> font = {};
    uint8_t cursor_column = 0, cursor_row = 0;
    // Grows with every change to what the screen shows, so a front end can
    // tell that nothing changed since it last looked.
    uint64_t changes = 0;
};

class Adapter {
public:
    explicit Adapter(const AdapterModel& model = adapter_model(AdapterKind::hicolor));
    const AdapterModel& model() const { return model_; }

    // Ports: a byte output, and a 16-bit output (low byte to port, high byte
    // to port + 1) as the processor does it.
    void port_out8(uint16_t port, uint8_t value);
    void port_out16(uint16_t port, uint16_t value);
    uint8_t extended_register(uint8_t index) const { return extended_[index]; }

    // The window: byte offsets 0..FFFFh within the bank selected now.
    uint16_t window_load(uint16_t offset) const;
    void window_store(uint16_t offset, uint16_t word);
    void window_copy_in(uint16_t offset, std::span<const uint16_t> words);
    void window_copy_out(uint16_t offset, std::span<uint16_t> words);

    // Text cells (character in the low byte, attribute in the high byte),
    // numbered row by row from the top left, as at B8000h.
    uint16_t text_load(uint16_t cell) const;
    void text_store(uint16_t cell, uint16_t char_and_attribute);
    // The cursor location the CRT controller shows, and the character
    // generator that text mode draws with (plane 2 on a VGA).
    void set_cursor(uint8_t column, uint8_t row);
    uint8_t cursor_column() const { return cursor_column_; }
    uint8_t cursor_row() const { return cursor_row_; }
    void load_font(std::span<const uint8_t> font);

    // Every access from now on advances clock (none: time stands still).
    void attach_clock(BusClock* clock) { clock_ = clock; }

    // The bank the window shows now, in steps of the model's granularity.
    uint32_t bank() const;
    // A VESA card's window position, which only its BIOS moves (a bank
    // selection as the bank register's output is one).
    void set_window_position(uint16_t position);
    uint16_t window_position() const { return window_position_; }

    uint16_t mode() const { return mode_; }
    // A mode set: the window at position 0, rows as long as the model's.
    void set_mode(uint16_t mode, bool clear_memory);
    // Bytes a row of the graphics mode (VBE 4F06h changes it).
    uint32_t stride() const { return stride_; }
    void set_stride(uint32_t bytes);

    std::span<const uint8_t> video_memory() const { return memory_; }
    std::span<uint8_t> video_memory_for_tests() { return memory_; }
    ScreenView view() const;
    const AdapterTraffic& traffic() const { return traffic_; }

private:
    uint32_t window_base(uint16_t offset) const;
    void write_port(uint16_t port, uint8_t value);  // one byte, no counting

    AdapterModel model_;
    std::vector<uint8_t> memory_;
    std::array<uint8_t, 256> extended_{};
    uint8_t index_ = 0;
    uint16_t mode_ = MODE_TEXT;
    uint16_t window_position_ = 0;
    uint32_t stride_;
    mutable AdapterTraffic traffic_;  // loads count as traffic too
    BusClock* clock_ = nullptr;
    std::vector<uint8_t> font_;
    uint8_t cursor_column_ = 0, cursor_row_ = 0;
    uint64_t changes_ = 0;
};

}  // namespace pc
