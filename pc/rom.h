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
    // unreadable, not a regular file or smaller than 64 KiB.
    static std::optional<Rom> load(const std::string& path, std::string& error);
    explicit Rom(std::vector<uint8_t> top_64k);

    // The byte at segment:offset; addresses below F0000h read as FFh, as an
    // empty bus does.
    uint8_t byte(uint16_t segment, uint16_t offset) const;

private:
    std::vector<uint8_t> bytes_;
};

// What os::InputFile said of a ROM image it would not open, without its
// "cannot open it: ", for the messages of both images.
std::string image_open_error(const std::string& why);

}  // namespace pc
