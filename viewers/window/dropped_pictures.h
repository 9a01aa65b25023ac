// Two picture files dropped on the window, one after the other or both at
// once, start the show with them, as --pictures would. A file that cannot
// be read is said and passed over; the first waits for the second.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace host {

class DroppedPictures {
public:
    // A file dropped: the pair once it is the second; else none, and note
    // set to what the title says meanwhile ("a.jpg dropped; drop the
    // second picture", or why the file cannot be used).
    std::optional<std::pair<std::string, std::string>> drop(const std::string& path, std::string& note, bool& failed);
    // The name of the first, while it waits; empty when none does.
    const std::string& waiting() const { return first_; }

private:
    std::string first_;
};

// The last part of a path, as the title shows it.
std::string file_leaf(const std::string& path);

}  // namespace host
