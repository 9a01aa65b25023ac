/*
 * Pairs picture files dropped one at a time, holding the first path that opens until a second one
 * completes the pair.
 */
#include "viewers/window/dropped_pictures.h"

#include "host_os/input_file.h"

namespace host {

std::string file_leaf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::pair<std::string, std::string>> DroppedPictures::drop(const std::string& path, std::string& note,
                                                                         bool& failed) {
    os::InputFile file;
    std::string error;
    failed = !file.open(path, "a picture file", error);
    // A file that fails to open leaves first_ untouched, so a picture dropped earlier still waits
    // for its partner.
    if (failed) {
        note = "cannot use " + file_leaf(path) + ": " + error;
        return std::nullopt;
    }
    if (first_.empty()) {
        first_ = path;
        note = file_leaf(path) + " dropped; drop the second picture";
        return std::nullopt;
    }
    note.clear();
    // Emptying first_ here makes the next drop start a new pair.
    return std::make_pair(std::exchange(first_, std::string()), path);
}

}  // namespace host
