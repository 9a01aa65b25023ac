// DOS services of the virtual PC: files on one drive (the program's
// current directory; pc/drive.h), console lines, the keyboard queue, memory
// within a limit and the exit. Test hooks inject failures.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/drive.h"

namespace pc {

// Failures to inject; counts are 1-based, 0 means never.
struct FaultPlan {
    uint32_t fail_allocation = 0;   // the Nth allocation gives null
    uint32_t fail_open = 0;         // the Nth open (read or create) fails
    uint32_t fail_read = 0;         // the Nth read returns 0 (an error), its buffer left undefined
    uint32_t short_read = 0;        // the Nth read does one byte less
    uint32_t empty_read = 0;        // the Nth read gives nothing, without an error, as at the end of a file
    uint32_t fail_write = 0;        // the Nth write returns 0 (an error)
    uint32_t short_write = 0;       // the Nth write does one byte less
    uint32_t empty_write = 0;       // the Nth write puts nothing, without an error, as on a full disk
    uint32_t fail_seek = 0;
    uint32_t fail_close = 0;        // the Nth close reports an error; the handle is freed all the same
    uint32_t fail_rename = 0;
    uint32_t fail_delete = 0;
};

// How many of each operation a run made.
struct DosCounts {
    uint32_t allocations = 0, opens = 0, reads = 0, writes = 0, seeks = 0,
             closes = 0, renames = 0, deletes = 0, key_reads = 0;
};

// Thrown through the system's frames to end a run: the exit, DOS's break
// handling, a key read after the keyboard queue ran dry, or the user
// closing the front end that shows the run.
struct ProgramEnd {
    enum class Why { exit, break_key, keys_exhausted, closed } why;
    uint8_t status;
};

class DosServices {
public:
    explicit DosServices(std::unique_ptr<Drive> drive, uint32_t memory_limit = 48 * 1024);
    ~DosServices();  // closes the files still open, as DOS does at exit
    DosServices(const DosServices&) = delete;
    DosServices& operator=(const DosServices&) = delete;

    // Files. Handles are small integers from 5 on, -1 on failure.
    int16_t open_read(const char* name);
    int16_t create(const char* name);
    bool seek(int16_t handle, uint32_t offset);
    uint16_t read(int16_t handle, void* buffer, uint16_t count);
    uint16_t write(int16_t handle, const void* buffer, uint16_t count);
    bool close(int16_t handle);  // false for a handle not open
    bool rename(const char* from, const char* to);
    bool remove(const char* name);

    void* allocate(uint16_t bytes);
    void release(void* block);

    void console_line(const char* text);
    uint8_t read_key();
    [[noreturn]] void exit(uint8_t status);

    // Keys that read_key returns, in order (the type-ahead buffer).
    void queue_keys(const std::string& keys);
    // Where a key read looks when the queue is empty: a live front end
    // waits for the user and gives the bytes of one key (it may throw
    // ProgramEnd to end the run). Without one the read ends the run.
    std::function<std::string()> key_source;
    // Called before each read is carried out, with its number (1, 2, ...):
    // tests change the drive under a running program.
    std::function<void(uint32_t)> before_read;
    // Called at the first key read, before it is answered.
    std::function<void()> on_first_key_wait;
    // Where console lines go, CR LF included; standard output by default.
    std::function<void(const std::string&)> console_sink;
    // The video BIOS's teletype, which puts console output on the screen
    // too, one character at a time, as DOS's console device does.
    std::function<void(uint8_t)> teletype;

    FaultPlan faults;
    const DosCounts& counts() const { return counts_; }
    const std::string& console_transcript() const { return transcript_; }
    size_t open_handles() const { return files_.size(); }
    size_t live_blocks() const { return blocks_.size(); }
    uint32_t memory_in_use() const { return memory_in_use_; }
    Drive& drive() { return *drive_; }

private:
    int16_t add_handle(std::unique_ptr<DriveFile> file);
    DriveFile* file(int16_t handle) const;  // null for a handle not open

    std::unique_ptr<Drive> drive_;
    uint32_t memory_limit_;
    uint32_t memory_in_use_ = 0;
    std::map<int16_t, std::unique_ptr<DriveFile>> files_;
    std::map<void*, std::vector<uint8_t>> blocks_;          // block -> storage
    std::deque<uint8_t> keys_;
    bool waited_for_key_ = false;
    std::string transcript_;
    DosCounts counts_;
};

}  // namespace pc
