// Where a decoder reads a picture file from: the file itself, read as the
// decoder goes (so that markers and padding it skips never sit in memory),
// or bytes already in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_os/input_file.h"

namespace tools {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes from the current position; fewer only at the end of
    // the data or when reading fails (then read_error() says why).
    virtual size_t read(uint8_t* data, size_t size) = 0;
    // Moves to offset from the start; false past the end.
    virtual bool seek(uint64_t offset) = 0;
    virtual uint64_t position() const = 0;
    virtual uint64_t size() const = 0;
    const std::string& read_error() const { return read_error_; }

    // stop is asked before each read from the file (every 64 KiB at most)
    // and by the decoders now and then; once it says yes, reads give
    // nothing, stopped() stays true and read_error() is STOPPED_READING.
    void stop_when(bool (*stop)()) { stop_ = stop; }
    bool stopped() {
        if (!stopped_ && stop_ && stop_()) {
            stopped_ = true;
            read_error_ = STOPPED_READING;
        }
        return stopped_;
    }
    // Whether stop said yes when it was last asked; it is not asked again.
    bool was_stopped() const { return stopped_; }
    static constexpr const char* STOPPED_READING = "its reading was stopped";

protected:
    std::string read_error_;

private:
    bool (*stop_)() = nullptr;
    bool stopped_ = false;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    size_t read(uint8_t* data, size_t size) override;
    bool seek(uint64_t offset) override;
    uint64_t position() const override { return at_; }
    uint64_t size() const override { return bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// Small reads (stb_image reads four bytes at a time) are served from a
// buffer of its own, a system call for every 64 KiB.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::unique_ptr<os::InputFile> file) : file_(std::move(file)), size_(file_->size()) {}
    size_t read(uint8_t* data, size_t size) override;
    bool seek(uint64_t offset) override;
    uint64_t position() const override { return at_; }
    uint64_t size() const override { return size_; }

private:
    size_t read_file(uint8_t* data, size_t size);

    std::unique_ptr<os::InputFile> file_;
    uint64_t size_;
    uint64_t at_ = 0;                        // where the next byte read comes from
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
    size_t buffered_ = 0, taken_ = 0;        // bytes in the buffer, and how many of them are read
};

// The file at path, opened for reading; anything but a regular file is
// refused before a byte is read (host_os/input_file.h).
std::unique_ptr<FileSource> open_regular_file(const std::string& path, std::string& error);

// Everything from the current position to the end; false, and in error
// why, when the file gives less than its size.
bool read_rest(ByteSource& source, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace tools
