// Every file the host writes (screenshots, recordings, QUARVEL.EXE) is
// written here: under no name at all while it grows, flushed to the disk,
// and only then given its name, which it takes in one step. So a name
// shows either what it held before or the whole new file, nothing else of
// the user's is touched, and a run that dies leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // a file never committed is thrown away

    // Begins the file that will be named path, in path's folder; false and
    // error set ("cannot write PATH: why") when the folder takes no file.
    bool open(const std::string& path, std::string& error);

    // Appends at the current position; false once a write has failed,
    // which error() then tells.
    bool write(const void* data, size_t size);
    // Moves the position (from the start) for the next write or read; the
    // size so far, or -1 on a failure.
    int64_t seek(int64_t offset);
    int64_t size();
    // Reads what was written at offset; the bytes read, or -1.
    int64_t read_at(int64_t offset, void* data, size_t size);

    // Gives the file its name, replacing a file of that name in one step.
    bool commit(std::string& error);

    enum class Naming { named, taken, failed };
    // Gives the file the name next to the path opened (same folder) only
    // if no file has it: taken leaves the file open for another name.
    Naming commit_as_new(const std::string& leaf, std::string& error);

    // Throws the file away (the destructor does too).
    void discard();

    const std::string& error() const { return error_; }

private:
    bool fail(const char* what);
    bool make_durable(std::string& error);

    std::string path_, folder_, leaf_;
    std::string temporary_;  // the file's own name while unnamed is not possible
    int folder_fd_ = -1;
    int fd_ = -1;
    bool unnamed_ = false;
    std::string error_;
};

// The whole of bytes as the file path, through an OutputFile.
bool write_whole_file(const std::string& path, const void* bytes, size_t size, std::string& error);
inline bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return write_whole_file(path, bytes.data(), bytes.size(), error);
}

}  // namespace os
