// Comparing whole screens and video memory, with a failure message that
// names the first places that differ instead of dumping 300,000 words.
#pragma once

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// "" when the screens (640 words a row) agree, else the first few
// differences as "(x, y): expected E, got A".
inline std::string screen_differences(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual,
                                      int limit = 8) {
    if (expected.size() != actual.size()) return "screens of different sizes";
    std::ostringstream out;
    int shown = 0;
    size_t total = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        ++total;
        if (shown < limit) {
            out << std::hex << "(" << std::dec << i % 640 << ", " << i / 640 << "): expected " << std::hex
                << expected[i] << "h, got " << actual[i] << "h; ";
            ++shown;
        }
    }
    if (total == 0) return "";
    out << std::dec << total << " pixels differ";
    return out.str();
}

// "" when the byte sequences agree, else where they first part.
inline std::string byte_differences(std::span<const uint8_t> expected, std::span<const uint8_t> actual) {
    if (expected.size() != actual.size())
        return "sizes differ: expected " + std::to_string(expected.size()) + ", got " + std::to_string(actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            std::ostringstream out;
            out << "first difference at byte " << i << ": expected " << std::hex << int(expected[i]) << "h, got "
                << int(actual[i]) << "h";
            return out.str();
        }
    }
    return "";
}

}  // namespace test
