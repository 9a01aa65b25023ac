// DOS services of the virtual PC: files inside one mounted directory (the
// program's current directory), console lines, the keyboard queue, memory
// within a limit and the exit. Test hooks inject failures.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// Failures to inject; counts are 1-based, 0 means never.
struct FaultPlan {
    uint32_t fail_allocation = 0;   // the Nth allocation gives null
    uint32_t fail_open = 0;         // the Nth open (read or create) fails
    uint32_t fail_read = 0;         // the Nth read returns 0 (an error)
    uint32_t short_read = 0;        // the Nth read does one byte less
    uint32_t fail_write = 0;        // the Nth write returns 0 (an error)
    uint32_t short_write = 0;       // the Nth write does one byte less
    uint32_t fail_seek = 0;
    uint32_t fail_rename = 0;
};

// How many of each operation a run made.
struct DosCounts {
    uint32_t allocations = 0, opens = 0, reads = 0, writes = 0, seeks = 0,
             closes = 0, renames = 0, deletes = 0, key_reads = 0;
};

// Thrown through the system's frames to end a run: the exit, DOS's break
// handling, or a key read after the keyboard queue ran dry.
struct ProgramEnd {
    enum class Why { exit, break_key, keys_exhausted } why;
    uint8_t status;
};

class DosServices {
public:
    explicit DosServices(std::string drive_directory, uint32_t memory_limit = 48 * 1024);
    ~DosServices();  // closes the host files still open, as DOS does at exit
    DosServices(const DosServices&) = delete;
    DosServices& operator=(const DosServices&) = delete;

    // Files. Handles are small integers from 5 on, -1 on failure.
    int16_t open_read(const char* name);
    int16_t create(const char* name);
    bool seek(int16_t handle, uint32_t offset);
    uint16_t read(int16_t handle, void* buffer, uint16_t count);
    uint16_t write(int16_t handle, const void* buffer, uint16_t count);
    void close(int16_t handle);
    bool rename(const char* from, const char* to);
    bool remove(const char* name);

    void* allocate(uint16_t bytes);
    void release(void* block);

    void console_line(const char* text);
    uint8_t read_key();
    [[noreturn]] void exit(uint8_t status);

    // Keys that read_key returns, in order.
    void queue_keys(const std::string& keys);
    // Called at the first key read, before it is answered.
    std::function<void()> on_first_key_wait;
    // Where console lines go, CR LF included; standard output by default.
    std::function<void(const std::string&)> console_sink;

    FaultPlan faults;
    const DosCounts& counts() const { return counts_; }
    const std::string& console_transcript() const { return transcript_; }
    size_t open_handles() const { return files_.size(); }
    size_t live_blocks() const { return blocks_.size(); }
    uint32_t memory_in_use() const { return memory_in_use_; }

private:
    int open_in_drive(const char* name, bool for_writing);
    int16_t add_handle(int fd);
    int host_fd(int16_t handle) const;  // -1 for a handle not open

    std::string drive_;
    int drive_fd_ = -1;
    uint32_t memory_limit_;
    uint32_t memory_in_use_ = 0;
    std::map<int16_t, int> files_;                          // DOS handle -> host fd
    std::map<void*, std::vector<uint8_t>> blocks_;          // block -> storage
    std::deque<uint8_t> keys_;
    bool waited_for_key_ = false;
    std::string transcript_;
    DosCounts counts_;
};

}  // namespace pc
