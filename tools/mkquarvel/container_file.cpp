// QUARVEL.EXE's files on the host: the executable proper read from one,
// the whole file written.
#include "tools/mkquarvel/container.h"

#include "pictures/pictures.h"
#include "host_os/input_file.h"
#include "host_os/output_file.h"

namespace tools {

// Accepts the proper alone or a whole QUARVEL.EXE, told apart by exact size, and returns the same
// PICTURE_1_OFFSET bytes for both. On failure the result is empty and error holds a full message.
std::optional<std::vector<uint8_t>> read_proper(const std::string& path, std::string& error) {
    os::InputFile in;
    std::string why;
    if (!in.open(path, "an executable", why)) {
        // The path replaces "it" when the reason opens with this phrase; other reasons are put
        // after the path as they come.
        const std::string open_failed = "cannot open it: ";
        error = why.rfind(open_failed, 0) == 0 ? "cannot open the executable " + path + ": " + why.substr(open_failed.size())
                                               : path + ": " + why;
        return std::nullopt;
    }
    uint64_t size = in.size();
    if (size != PICTURE_1_OFFSET && size != CONTAINER_SIZE) {
        error = path + " is " + std::to_string(size) + " bytes; an executable proper is " +
                std::to_string(PICTURE_1_OFFSET) + " bytes, a whole QUARVEL.EXE " + std::to_string(CONTAINER_SIZE);
        return std::nullopt;
    }
    // Only the leading part is read, so a whole file's pictures are left out.
    std::vector<uint8_t> bytes(PICTURE_1_OFFSET);
    // A short count with no reason given means the file ended early.
    if (in.read(bytes.data(), bytes.size(), why) != bytes.size()) {
        error = "cannot read the executable " + path + ": " + (why.empty() ? "it is cut short" : why);
        return std::nullopt;
    }
    if (bytes[0] != 'M' || bytes[1] != 'Z') {
        error = path + " is not a DOS executable (it does not begin with MZ)";
        return std::nullopt;
    }
    return bytes;
}

bool write_container(const std::string& path, const std::vector<uint8_t>& proper, const Picture& first,
                     const Picture& second, std::string& error) {
    return os::write_whole_file(path, container_bytes(proper, first, second), error);
}

}  // namespace tools
