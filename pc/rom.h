// The BIOS ROM: the last 64 KiB of a PC BIOS image, mapped at F0000h and
// read in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

class Rom {
public:
    // Reads the image; nothing, and error set, when it is missing,
    // unreadable or smaller than 64 KiB.
    static std::optional<Rom> load(const std::string& path, std::string& error);
    explicit Rom(std::vector<uint8_t> top_64k);

    // The byte at segment:offset; addresses below F0000h read as FFh, as an
    // empty bus does.
    uint8_t byte(uint16_t segment, uint16_t offset) const;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace pc
