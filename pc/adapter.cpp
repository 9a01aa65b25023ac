// The virtual Hi-Color adapter: the extended register file behind ports
// 1CEh/1CFh and 1 MiB of video memory that the A000h window shows one bank
// at a time.
#include "pc/adapter.h"

#include "pc/bus_clock.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc {

Adapter::Adapter(const AdapterModel& model)
    : model_(model), memory_(VIDEO_MEMORY_SIZE, 0), stride_(model.stride) {}

void Adapter::port_out8(uint16_t port, uint8_t value) {
    ++traffic_.port_writes;
    write_port(port, value);
    if (clock_) clock_->advance(model_.bus.port_write_ns);
}

void Adapter::port_out16(uint16_t port, uint16_t value) {
    // One output instruction: the low byte to port, the high byte to port + 1.
    ++traffic_.port_writes;
    write_port(port, uint8_t(value));
    write_port(uint16_t(port + 1), uint8_t(value >> 8));
    if (clock_) clock_->advance(model_.bus.port_write_ns);
}

void Adapter::write_port(uint16_t port, uint8_t value) {
    // Ports the card does not answer belong to devices this PC does not
    // have; the output is lost.
    if (!model_.answers(port)) return;
    const BankRegister& bank = model_.bank_register;
    if (port == bank.index_port) {
        index_ = value;
    } else {
        extended_[index_] = value;
        if (index_ == bank.index) ++traffic_.bank_selects;
    }
}

void Adapter::set_window_position(uint16_t position) {
    window_position_ = position;
    ++traffic_.bank_selects;
    if (clock_) clock_->advance(model_.bus.port_write_ns);  // what the card's own bank port would cost
}

void Adapter::set_stride(uint32_t bytes) {
    stride_ = bytes;
    ++changes_;
}

uint32_t Adapter::bank() const {
    // The bits below the shift are not part of the bank number (bit 0 on
    // ATI's); banks past the memory present wrap, as the address lines above
    // it are absent.
    uint32_t banks = VIDEO_MEMORY_SIZE / model_.window_granularity();
    if (model_.has_vbe()) return window_position_ % banks;
    const BankRegister& bank = model_.bank_register;
    if (bank.index_port == 0) return 0;
    return uint32_t(extended_[bank.index] >> bank.shift) % banks;
}

uint32_t Adapter::window_base(uint16_t offset) const {
    return (bank() * model_.window_granularity() + offset) % VIDEO_MEMORY_SIZE;
}

uint16_t Adapter::window_load(uint16_t offset) const {
    ++traffic_.window_words_read;
    // A word at FFFFh takes its high byte from offset 0 of the same bank, as
    // an access wraps inside its segment.
    uint8_t low = memory_[window_base(offset)];
    uint8_t high = memory_[window_base(uint16_t(offset + 1))];
    if (clock_) clock_->advance(model_.bus.window_read_ns);
    return uint16_t(low | high << 8);
}

void Adapter::window_store(uint16_t offset, uint16_t word) {
    ++traffic_.window_words_written;
    memory_[window_base(offset)] = uint8_t(word);
    memory_[window_base(uint16_t(offset + 1))] = uint8_t(word >> 8);
    ++changes_;
    if (clock_) clock_->advance(model_.bus.window_write_ns);
}

void Adapter::window_copy_in(uint16_t offset, std::span<const uint16_t> words) {
    if (words.empty()) return;  // an empty span may have no storage at all
    if (std::endian::native == std::endian::little && offset + 2 * words.size() <= WINDOW_SIZE &&
        window_base(offset) + 2 * words.size() <= VIDEO_MEMORY_SIZE) {
        traffic_.window_words_written += words.size();
        std::memcpy(&memory_[window_base(offset)], words.data(), 2 * words.size());
        ++changes_;
        if (clock_) clock_->advance(words.size() * model_.bus.window_write_ns);
        return;
    }
    // A run that would pass the end of the window wraps to its start.
    for (uint16_t word : words) {
        window_store(offset, word);
        offset = uint16_t(offset + 2);
    }
}

void Adapter::window_copy_out(uint16_t offset, std::span<uint16_t> words) {
    if (words.empty()) return;  // an empty span may have no storage at all
    if (std::endian::native == std::endian::little && offset + 2 * words.size() <= WINDOW_SIZE &&
        window_base(offset) + 2 * words.size() <= VIDEO_MEMORY_SIZE) {
        traffic_.window_words_read += words.size();
        std::memcpy(words.data(), &memory_[window_base(offset)], 2 * words.size());
        if (clock_) clock_->advance(words.size() * model_.bus.window_read_ns);
        return;
    }
    for (uint16_t& word : words) {
        word = window_load(offset);
        offset = uint16_t(offset + 2);
    }
}

void Adapter::set_mode(uint16_t mode, bool clear_memory) {
    mode_ = mode;
    window_position_ = 0;
    stride_ = model_.stride;
    ++changes_;
    if (clear_memory) std::fill(memory_.begin(), memory_.end(), 0);
}

uint16_t Adapter::text_load(uint16_t cell) const {
    uint32_t at = 2u * (cell % (TEXT_COLUMNS * TEXT_ROWS));
    if (clock_) clock_->advance(model_.bus.window_read_ns);
    return uint16_t(memory_[at] | memory_[at + 1] << 8);
}

void Adapter::text_store(uint16_t cell, uint16_t char_and_attribute) {
    uint32_t at = 2u * (cell % (TEXT_COLUMNS * TEXT_ROWS));
    memory_[at] = uint8_t(char_and_attribute);
    memory_[at + 1] = uint8_t(char_and_attribute >> 8);
    ++changes_;
    if (clock_) clock_->advance(model_.bus.window_write_ns);
}

void Adapter::set_cursor(uint8_t column, uint8_t row) {
    cursor_column_ = column;
    cursor_row_ = row;
    ++changes_;
}

void Adapter::load_font(std::span<const uint8_t> font) {
    font_.assign(font.begin(), font.end());
    ++changes_;
}

ScreenView Adapter::view() const {
    if (model_.graphics_mode != 0 && mode_ == model_.graphics_mode) {
        ScreenView view{mode_, model_.width, model_.height, stride_, memory_};
        view.changes = changes_;
        return view;
    }
    ScreenView view{mode_, 0, 0, 0, memory_};
    // Only the 80 x 25 colour text mode is drawn; other modes show nothing.
    if (mode_ == MODE_TEXT) {
        view.stride = 2 * TEXT_COLUMNS;
        view.text_columns = TEXT_COLUMNS;
        view.text_rows = TEXT_ROWS;
        view.font = font_;
        view.cursor_column = cursor_column_;
        view.cursor_row = cursor_row_;
    }
    view.changes = changes_;
    return view;
}

}  // namespace pc
