// The layout of QUARVEL.EXE: the executable proper, then two slots of an
// 18-byte header and 614,400 bytes of pixels; the first header is a TGA
// header, the second 18 zero bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/picture.h"

namespace tools {

// The executable proper in path: a file of exactly its size, or a whole
// QUARVEL.EXE, whose first bytes it is. It must begin "MZ".
std::optional<std::vector<uint8_t>> read_proper(const std::string& path, std::string& error);

// The complete file.
std::vector<uint8_t> container_bytes(const std::vector<uint8_t>& proper, const Picture& first,
                                     const Picture& second);

// Writes bytes under a temporary name beside path and renames it into
// place; a failure is told with path, and leaves no file behind.
bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Writes the complete file under a temporary name beside path and renames
// it into place, so that path is never left half written.
bool write_container(const std::string& path, const std::vector<uint8_t>& proper, const Picture& first,
                     const Picture& second, std::string& error);

}  // namespace tools
