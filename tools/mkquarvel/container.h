// The layout of QUARVEL.EXE: the executable proper, then two slots of an
// 18-byte header and 614,400 bytes of pixels; the first header is a TGA
// header, the second 18 zero bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "tools/import/picture.h"

namespace tools {

// The whole file: the executable proper and the two picture slots.
constexpr size_t CONTAINER_SIZE = PICTURE_2_OFFSET + PICTURE_SLOT_SIZE;

// The executable proper in path: a file of exactly its size, or a whole
// QUARVEL.EXE, whose first bytes it is. It must begin "MZ".
std::optional<std::vector<uint8_t>> read_proper(const std::string& path, std::string& error);

// The complete file.
std::vector<uint8_t> container_bytes(const std::vector<uint8_t>& proper, const Picture& first,
                                     const Picture& second);

// Writes the complete file as path, which is never left half written
// (host_os/output_file.h).
bool write_container(const std::string& path, const std::vector<uint8_t>& proper, const Picture& first,
                     const Picture& second, std::string& error);

}  // namespace tools
