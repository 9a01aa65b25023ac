// DOS services of the virtual PC: files on one drive (the program's
// current directory; pc/drive.h), console lines, the keyboard queue, memory
// within a limit and the exit. Test hooks inject failures.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/console_transcript.h"
#include "pc/drive.h"
#include "pc/observer.h"

namespace pc {

class VideoBios;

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

class VirtualDos {
public:
    explicit VirtualDos(std::unique_ptr<Drive> drive, uint32_t memory_limit = 48 * 1024);
    ~VirtualDos();  // closes the files still open, as DOS does at exit
    VirtualDos(const VirtualDos&) = delete;
    VirtualDos& operator=(const VirtualDos&) = delete;

    // Files. Handles are small integers from 5 on, -1 on failure.
    int16_t open_read(const char* name);
    int16_t create(const char* name);
    bool seek(int16_t handle, uint32_t offset);
    uint16_t read(int16_t handle, void* buffer, uint16_t count);
    uint16_t write(int16_t handle, const void* buffer, uint16_t count);
    bool close(int16_t handle);  // false for a handle not open
    bool is_open(int16_t handle) const { return file(handle) != nullptr; }
    bool rename(const char* from, const char* to);
    bool remove(const char* name);

    void* allocate(uint16_t bytes);
    void release(void* block);

    void console_line(const char* text);
    uint8_t read_key();
    [[noreturn]] void exit(uint8_t status);

    // The command tail the program is started with, as DOS puts it into
    // the PSP: a space, then the arguments (at most 126 characters).
    static constexpr size_t COMMAND_TAIL_LIMIT = 126;
    void set_command_tail(std::string tail) { command_tail_ = std::move(tail); }
    const std::string& command_tail() const { return command_tail_; }

    // Keys that read_key returns, in order (the type-ahead buffer).
    void queue_keys(const std::string& keys);
    size_t queued_keys() const { return keys_.size(); }

    // Console text also goes to the screen, one character at a time through
    // the video BIOS's teletype, as DOS's console device does.
    void attach_teletype(VideoBios* bios) { teletype_ = bios; }
    // Told of key reads and console lines (Observer); without one, console
    // lines go nowhere but the transcript and the screen.
    void observe(Observer* observer) { observer_ = observer; }
    // Console text that is not a whole line (the rest of a line a program
    // left unended), passed on as console_line passes a line.
    void console_write(const std::string& text);

    // Ends the run on behalf of whoever watches it: the program stops with
    // ProgramEnd::Why::closed at its next platform call (the host back end
    // and the emulated 386 look before each), or at a key read that finds
    // no key. Asked once; later asks change nothing.
    void request_end() { end_requested_ = true; }
    bool end_requested() const { return end_requested_; }
    [[noreturn]] void end_as_requested();

    FaultPlan faults;
    const DosCounts& counts() const { return counts_; }
    // The console output kept (pc/console_transcript.h).
    std::string console_transcript() const { return transcript_.text(); }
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
    VideoBios* teletype_ = nullptr;
    Observer* observer_ = nullptr;
    bool end_requested_ = false;
    bool waited_for_key_ = false;
    ConsoleTranscript transcript_;
    std::string command_tail_;
    DosCounts counts_;
};

}  // namespace pc
