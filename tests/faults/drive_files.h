// What a drive directory holds, name by name, and the TGA file that a save
// of a rectangle of the test picture gives: for checks that nothing was
// lost and nothing half-written was left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pictures/picture_file.h"
#include "tests/support/files.h"

namespace faults {

// File name below the drive -> its bytes; anything that is not a regular
// file is listed with "(not a file)" after its name.
using DriveFiles = std::map<std::string, std::vector<uint8_t>>;

inline DriveFiles drive_files(const std::filesystem::path& root) {
    DriveFiles files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = entry.path().lexically_relative(root).generic_string();
        if (!entry.is_regular_file()) {
            files[name + " (not a file)"] = {};
            continue;
        }
        files[name] = test::read_bytes(entry.path());
    }
    return files;
}

// "" when they agree, else what is missing, changed or left over.
inline std::string drive_differences(const DriveFiles& expected, const DriveFiles& actual) {
    std::ostringstream out;
    for (const auto& [name, bytes] : expected) {
        auto it = actual.find(name);
        if (it == actual.end()) out << name << " is missing; ";
        else if (it->second != bytes) out << name << " holds " << it->second.size() << " other bytes; ";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name)) out << name << " (" << bytes.size() << " bytes) is left; ";
    return out.str();
}

// A rectangle, both corners included.
struct Rect {
    const char* name;
    int16_t x1, y1, x2, y2;
};

// The file a save of r gives when the screen shows the first test picture:
// header, then rows y2 up to y1.
inline std::vector<uint8_t> expected_tga(const Rect& r) {
    int width = r.x2 - r.x1 + 1, height = r.y2 - r.y1 + 1;
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                 uint8_t(height), uint8_t(height >> 8), 16, 0};
    for (int y = r.y2; y >= r.y1; --y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            uint16_t word = test::picture_word(0, x, y);
            file.push_back(uint8_t(word));
            file.push_back(uint8_t(word >> 8));
        }
    }
    return file;
}

// Puts the first test picture on the Hi-Color screen of memory (the
// adapter's video memory).
template <typename Memory>
void paint_first_picture(Memory memory) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint16_t word = test::picture_word(0, x, y);
            memory[size_t(2 * (640 * y + x))] = uint8_t(word);
            memory[size_t(2 * (640 * y + x) + 1)] = uint8_t(word >> 8);
        }
}

}  // namespace faults
