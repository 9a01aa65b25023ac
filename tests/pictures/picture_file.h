// A QUARVEL.EXE for tests: EXECUTABLE_PROPER_SIZE bytes standing for the executable
// proper, then the two picture slots. Every pixel word is told apart from
// its neighbours and from the other picture's, and about half of them have
// bit 15 set, which the loader must pass on untouched.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/shared_numbers.h"

namespace test {

constexpr uint32_t PICTURE_1_PIXELS = PICTURE_1_OFFSET + TGA_HEADER_SIZE;  // first word of the first picture
constexpr uint32_t PICTURE_2_PIXELS = PICTURE_2_OFFSET + TGA_HEADER_SIZE;  // first word of the second
constexpr uint32_t PICTURE_FILE_SIZE = QUARVEL_EXE_SIZE;

using SlotHeader = std::array<uint8_t, 18>;

// The first slot's TGA header: 640 x 480, 16 bits, top row first.
constexpr SlotHeader TGA_SLOT_HEADER = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 16, 0x21};
constexpr SlotHeader ZERO_SLOT_HEADER = {};

inline uint16_t picture_word(int which, int x, int y) {
    uint32_t h = (640u * uint32_t(y) + uint32_t(x)) * 2654435761u + (which ? 0x6A09E667u : 0u);
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    return uint16_t(h >> 16);
}

// Picture which (0 or 1) as the screen should show it, 640 words a row.
inline std::vector<uint16_t> picture_screen(int which) {
    std::vector<uint16_t> words(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) words[size_t(640 * y + x)] = picture_word(which, x, y);
    return words;
}

inline std::vector<uint8_t> picture_file(const SlotHeader& first = TGA_SLOT_HEADER,
                                         const SlotHeader& second = ZERO_SLOT_HEADER) {
    std::vector<uint8_t> file(PICTURE_FILE_SIZE);
    for (uint32_t i = 0; i < PICTURE_1_OFFSET; ++i) file[i] = uint8_t(i * 11 + 0x4D);
    for (int i = 0; i < 18; ++i) {
        file[PICTURE_1_OFFSET + i] = first[size_t(i)];
        file[PICTURE_2_OFFSET + i] = second[size_t(i)];
    }
    for (int which = 0; which < 2; ++which) {
        uint32_t base = which ? PICTURE_2_PIXELS : PICTURE_1_PIXELS;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                uint16_t word = picture_word(which, x, y);
                uint32_t at = base + 1280u * uint32_t(y) + 2u * uint32_t(x);
                file[at] = uint8_t(word);
                file[at + 1] = uint8_t(word >> 8);
            }
        }
    }
    return file;
}

}  // namespace test
