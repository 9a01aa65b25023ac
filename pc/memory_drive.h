// A drive of named byte blocks in memory, with directories: for a virtual
// PC where there is no host file system to mount (the web page), and for
// tests and fuzzing. Names resolve as on any drive (pc/drive.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/drive.h"

namespace pc {

class MemoryDrive : public Drive {
public:
    // Past this size a write fails, as on a full disk.
    static constexpr uint32_t MAX_FILE_SIZE = 64u << 20;

    // Puts a file under name (components split at '\' or '/', taken as
    // spelled), making the directories on the way; a file there before is
    // replaced. False when a component on the way is a file.
    bool put_file(const std::string& name, std::vector<uint8_t> bytes);
    bool make_directory(const std::string& name);
    // The bytes of the file spelled exactly so; none when there is no file.
    std::optional<std::vector<uint8_t>> file(const std::string& name) const;
    // The names in a directory ("" for the root), in byte order; empty when
    // it is no directory.
    std::vector<std::string> names(const std::string& directory = "") const;

    std::unique_ptr<DriveFile> open_read(const char* name) override;
    std::unique_ptr<DriveFile> create(const char* name) override;
    bool rename(const char* from, const char* to) override;
    bool remove(const char* name) override;

    struct Node {
        bool directory = false;
        std::shared_ptr<std::vector<uint8_t>> bytes;  // shared with the files open on it
        std::map<std::string, Node> children;         // in byte order
    };

private:
    Node root_{true, nullptr, {}};
};

}  // namespace pc
