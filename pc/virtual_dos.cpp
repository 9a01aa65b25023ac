// DOS services of the virtual PC: the handle table over the drive's files,
// injected faults, memory blocks, the console, the keyboard and the exit.
#include "pc/virtual_dos.h"

#include <cstring>

#include "pc/video_bios.h"

namespace pc {

namespace {

constexpr int16_t FIRST_HANDLE = 5;  // 0..4 are the standard devices
constexpr int16_t LAST_HANDLE = 19;  // DOS gives a program 20 handles
constexpr uint8_t CTRL_C = 0x03;
constexpr uint8_t KEYS_EXHAUSTED_STATUS = 3;
// DOS memory holds whatever was there before; a fixed pattern makes a
// program that reads memory it never wrote go wrong the same way each run.
constexpr uint8_t FRESH_MEMORY = 0xCC;
// What a read that failed part-way leaves in its buffer.
constexpr uint8_t READ_ERROR_JUNK = 0xE5;

// Nth-operation fault: counts are 1-based, 0 never fires.
bool fires(uint32_t plan, uint32_t count) { return plan != 0 && plan == count; }

}  // namespace

VirtualDos::VirtualDos(std::unique_ptr<Drive> drive, uint32_t memory_limit)
    : drive_(std::move(drive)), memory_limit_(memory_limit) {}

VirtualDos::~VirtualDos() = default;

int16_t VirtualDos::add_handle(std::unique_ptr<DriveFile> opened) {
    if (!opened) return -1;
    for (int16_t handle = FIRST_HANDLE; handle <= LAST_HANDLE; ++handle) {
        if (!files_.contains(handle)) {
            files_[handle] = std::move(opened);
            return handle;
        }
    }
    return -1;  // too many open files; the file closes here
}

DriveFile* VirtualDos::file(int16_t handle) const {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second.get();
}

int16_t VirtualDos::open_read(const char* name) {
    ++counts_.opens;
    if (fires(faults.fail_open, counts_.opens)) return -1;
    return add_handle(drive_->open_read(name));
}

int16_t VirtualDos::create(const char* name) {
    ++counts_.opens;
    if (fires(faults.fail_open, counts_.opens)) return -1;
    return add_handle(drive_->create(name));
}

bool VirtualDos::seek(int16_t handle, uint32_t offset) {
    ++counts_.seeks;
    if (fires(faults.fail_seek, counts_.seeks)) return false;
    DriveFile* open = file(handle);
    return open && open->seek(offset);
}

uint16_t VirtualDos::read(int16_t handle, void* buffer, uint16_t count) {
    ++counts_.reads;
    DriveFile* open = file(handle);
    if (!open) return 0;
    if (fires(faults.fail_read, counts_.reads)) {
        std::memset(buffer, READ_ERROR_JUNK, count);
        return 0;
    }
    if (fires(faults.empty_read, counts_.reads)) return 0;
    if (fires(faults.short_read, counts_.reads) && count > 0) --count;
    int32_t done = open->read(buffer, count);
    return done < 0 ? 0 : uint16_t(done);
}

uint16_t VirtualDos::write(int16_t handle, const void* buffer, uint16_t count) {
    ++counts_.writes;
    DriveFile* open = file(handle);
    if (!open || fires(faults.fail_write, counts_.writes) || fires(faults.empty_write, counts_.writes)) return 0;
    if (count == 0) {
        // DOS function 40h with CX = 0 cuts the file at the current position.
        open->truncate_here();
        return 0;
    }
    // A short write stands for a full disk: one byte less, and no error.
    if (fires(faults.short_write, counts_.writes)) --count;
    int32_t done = open->write(buffer, count);
    return done < 0 ? 0 : uint16_t(done);
}

bool VirtualDos::close(int16_t handle) {
    ++counts_.closes;
    auto it = files_.find(handle);
    if (it == files_.end()) return false;
    files_.erase(it);
    return !fires(faults.fail_close, counts_.closes);
}

bool VirtualDos::rename(const char* from, const char* to) {
    ++counts_.renames;
    if (fires(faults.fail_rename, counts_.renames)) return false;
    return drive_->rename(from, to);
}

bool VirtualDos::remove(const char* name) {
    ++counts_.deletes;
    if (fires(faults.fail_delete, counts_.deletes)) return false;
    return drive_->remove(name);
}

void* VirtualDos::allocate(uint16_t bytes) {
    ++counts_.allocations;
    if (fires(faults.fail_allocation, counts_.allocations)) return nullptr;
    if (uint64_t(memory_in_use_) + bytes > memory_limit_) return nullptr;
    std::vector<uint8_t> storage;
    storage.reserve(bytes ? bytes : 1);  // even an empty block gets an address of its own
    storage.assign(bytes, FRESH_MEMORY);
    void* block = storage.data();
    blocks_.emplace(block, std::move(storage));
    memory_in_use_ += bytes;
    return block;
}

void VirtualDos::release(void* block) {
    // A null or unknown block is ignored: DOS would refuse it with an error
    // that nobody reads.
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return;
    memory_in_use_ -= uint32_t(it->second.size());
    blocks_.erase(it);
}

void VirtualDos::console_line(const char* text) {
    std::string line = text ? text : "";
    console_write(line + "\r\n");
}

void VirtualDos::console_write(const std::string& text) {
    transcript_.append(text);
    if (teletype_)
        for (char c : text) teletype_->teletype(static_cast<uint8_t>(c));
    if (observer_) observer_->console_line(text);
}

uint8_t VirtualDos::read_key() {
    ++counts_.key_reads;
    bool first = !waited_for_key_;
    waited_for_key_ = true;
    if (observer_) queue_keys(observer_->key_wait(first, keys_.size()));
    if (keys_.empty()) {
        if (end_requested_) end_as_requested();
        throw ProgramEnd{ProgramEnd::Why::keys_exhausted, KEYS_EXHAUSTED_STATUS};
    }
    uint8_t key = keys_.front();
    keys_.pop_front();
    if (key == CTRL_C) {
        // DOS echoes the break and its default handler ends the program.
        console_line("^C");
        throw ProgramEnd{ProgramEnd::Why::break_key, 0};
    }
    return key;
}

void VirtualDos::end_as_requested() { throw ProgramEnd{ProgramEnd::Why::closed, 0}; }

void VirtualDos::exit(uint8_t status) { throw ProgramEnd{ProgramEnd::Why::exit, status}; }

void VirtualDos::queue_keys(const std::string& keys) {
    for (char key : keys) keys_.push_back(static_cast<uint8_t>(key));
}

}  // namespace pc
