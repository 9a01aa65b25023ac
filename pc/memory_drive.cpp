// The memory drive: a tree of nodes; an open file shares its node's bytes,
// so a file removed or replaced while open reads on as it was, as on the
// host.
#include "pc/memory_drive.h"

#include <algorithm>
#include <cstring>

#include "pc/dos_names.h"

namespace pc {

namespace {

using Node = MemoryDrive::Node;
using Children = std::map<std::string, Node>;

// An open file: the bytes are shared with the node and with other opens of it, while each open has
// its own position.
class MemoryFile : public DriveFile {
public:
    MemoryFile(std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
        : bytes_(std::move(bytes)), writable_(writable) {}

    // Any offset is taken, even past the end: a read there gives 0 bytes, and a write fills the
    // gap.
    bool seek(uint32_t offset) override {
        position_ = offset;
        return true;
    }

    int32_t read(void* buffer, uint16_t count) override {
        // Tested first, as the subtraction below would wrap for a position past the end. With 10
        // bytes, position 8 and count 5, n is 2; the next read gives 0.
        if (position_ >= bytes_->size()) return 0;
        size_t n = std::min<size_t>(count, bytes_->size() - position_);
        std::memcpy(buffer, bytes_->data() + position_, n);
        position_ += n;
        return int32_t(n);
    }

    int32_t write(const void* buffer, uint16_t count) override {
        if (!writable_) return -1;
        // With 4 bytes, position 6 and count 3, end is 9: bytes 4 and 5 become zero and 6 to 8 are
        // written. A write past the limit changes neither bytes nor position.
        uint64_t end = position_ + count;
        if (end > MemoryDrive::MAX_FILE_SIZE) return -1;
        if (end > bytes_->size()) bytes_->resize(size_t(end), 0);  // a gap reads as zeros
        std::memcpy(bytes_->data() + position_, buffer, count);
        position_ = end;
        return count;
    }

    // Only shortens: at position 3 of 10 bytes, 3 stay; at or past the end nothing changes.
    void truncate_here() override {
        if (writable_ && position_ < bytes_->size()) bytes_->resize(size_t(position_));
    }

private:
    std::shared_ptr<std::vector<uint8_t>> bytes_;
    bool writable_;
    uint64_t position_ = 0;
};

// The exact spelling, else the first case-insensitive match in byte order.
Children::iterator match_in(Children& children, const std::string& name) {
    auto exact = children.find(name);
    if (exact != children.end()) return exact;
    // The map is sorted by byte, so the first hit is the smallest spelling: for "readme", "README"
    // comes before "Readme".
    return std::find_if(children.begin(), children.end(), [&](const auto& entry) { return same_dos_name(entry.first, name); });
}

// The directory that holds a DOS name's last component, and that component.
struct Location {
    // Points into the tree; std::map keeps a node in place while other entries come and go, so
    // this holds until the directory's own entry is erased.
    Node* dir;
    std::string leaf;
};

// Each component before the last must be an existing directory. The last is not looked up, so
// create and rename can pass a name that does not exist yet.
std::optional<Location> locate(Node& root, const char* name) {
    auto parts = split_dos_name(name);
    if (!parts || is_dot_name(parts->back())) return std::nullopt;
    // The directories entered so far, root first, so that ".." can step back: "A\..\B" goes root,
    // A, root, and gives root with leaf "B".
    std::vector<Node*> path{&root};
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        if (part == ".") continue;
        if (part == "..") {
            if (path.size() == 1) return std::nullopt;  // out of the drive
            path.pop_back();
            continue;
        }
        auto it = match_in(path.back()->children, part);
        if (it == path.back()->children.end() || !it->second.directory) return std::nullopt;
        path.push_back(&it->second);
    }
    return Location{path.back(), parts->back()};
}

// Unlike split_dos_name, this skips empty components instead of refusing them: "\A\\B\" gives "A"
// and "B", and an empty name gives none.
std::vector<std::string> host_components(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The node spelled exactly so, made (as directories) on the way when make.
Node* walk(Node& root, const std::string& name, bool make) {
    Node* here = &root;
    for (const std::string& part : host_components(name)) {
        // A file on the way ends the walk. Nothing has been made by then, since below a newly made
        // directory every further node is new too.
        if (!here->directory) return nullptr;
        auto it = here->children.find(part);
        if (it == here->children.end()) {
            if (!make) return nullptr;
            it = here->children.emplace(part, Node{true, nullptr, {}}).first;
        }
        here = &it->second;
    }
    // May be a file or a directory, so callers check which; a name without components gives the
    // root.
    return here;
}

}  // namespace

bool MemoryDrive::put_file(const std::string& name, std::vector<uint8_t> bytes) {
    auto parts = host_components(name);
    if (parts.empty()) return false;
    std::string leaf = parts.back();
    parts.pop_back();
    std::string dir_name;
    // The trailing separator does no harm, as host_components drops it; a bare file name leaves
    // dir_name empty, which walks to the root.
    for (const auto& part : parts) dir_name += part + "\\";
    Node* dir = walk(root_, dir_name, true);
    if (!dir || !dir->directory) return false;
    auto& node = dir->children[leaf];
    // Replacing a directory that has entries would lose them, so only an empty one gives way to a
    // file.
    if (node.directory && !node.children.empty()) return false;
    node = Node{false, std::make_shared<std::vector<uint8_t>>(std::move(bytes)), {}};
    return true;
}

// Succeeds for a directory that is already there; fails when a component is a file.
bool MemoryDrive::make_directory(const std::string& name) {
    Node* dir = walk(root_, name, true);
    return dir && dir->directory;
}

std::optional<std::vector<uint8_t>> MemoryDrive::file(const std::string& name) const {
    // walk wants a mutable root, but with make false it adds nothing, so the drive stays
    // unchanged.
    const Node* node = walk(const_cast<Node&>(root_), name, false);
    if (!node || node->directory) return std::nullopt;
    return *node->bytes;
}

// In byte order; a missing directory or a file gives an empty list, just as an empty directory
// does.
std::vector<std::string> MemoryDrive::names(const std::string& directory) const {
    const Node* node = walk(const_cast<Node&>(root_), directory, false);
    std::vector<std::string> out;
    if (!node || !node->directory) return out;
    for (const auto& entry : node->children) out.push_back(entry.first);
    return out;
}

std::unique_ptr<DriveFile> MemoryDrive::open_read(const char* name) {
    auto where = locate(root_, name);
    if (!where) return nullptr;
    auto it = match_in(where->dir->children, where->leaf);
    if (it == where->dir->children.end() || it->second.directory) return nullptr;
    return std::make_unique<MemoryFile>(it->second.bytes, false);
}

std::unique_ptr<DriveFile> MemoryDrive::create(const char* name) {
    auto where = locate(root_, name);
    if (!where) return nullptr;
    auto it = match_in(where->dir->children, where->leaf);
    if (it == where->dir->children.end()) {
        // DOS keeps names in capitals.
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        where->dir->children.emplace(dos_upper(where->leaf), Node{false, bytes, {}});
        // The node and the open file hold the same bytes, so what is written shows in the drive at
        // once, without a close.
        return std::make_unique<MemoryFile>(bytes, true);
    }
    if (it->second.directory) return nullptr;
    // Cut in place, where put_file gives the node new bytes: files already open on this node see
    // it empty too.
    it->second.bytes->clear();
    return std::make_unique<MemoryFile>(it->second.bytes, true);
}

// The source itself counts as an existing name, so a rename that changes only the case, "a" to
// "A", is refused.
bool MemoryDrive::rename(const char* from, const char* to) {
    auto source = locate(root_, from);
    auto target = locate(root_, to);
    if (!source || !target) return false;
    auto it = match_in(source->dir->children, source->leaf);
    // DOS refuses to rename onto a name that exists, in any spelling.
    if (it == source->dir->children.end() || match_in(target->dir->children, target->leaf) != target->dir->children.end())
        return false;
    // A directory is renamed in place, never moved: DOS does no more, and a
    // directory moved below itself would drop out of the tree.
    if (it->second.directory && target->dir != source->dir) return false;
    // Taken out before the erase destroys the node. The bytes move along, so files open on it
    // still share them.
    Node moved = std::move(it->second);
    source->dir->children.erase(it);
    target->dir->children.emplace(dos_upper(target->leaf), std::move(moved));
    return true;
}

// Drops the tree's share of the bytes, which are freed once no open file holds them.
bool MemoryDrive::remove(const char* name) {
    auto where = locate(root_, name);
    if (!where) return false;
    auto it = match_in(where->dir->children, where->leaf);
    // Files only, as DOS function 41h.
    if (it == where->dir->children.end() || it->second.directory) return false;
    where->dir->children.erase(it);
    return true;
}

}  // namespace pc
