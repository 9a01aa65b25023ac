// A file the host reads (a picture, an executable proper): only a regular
// file is ever read. Anything else (a FIFO, a device, a socket, a
// directory) is refused before a byte is read: it is opened without
// waiting for a writer, and looked at first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False, and error set to why ("cannot open it: ...", "it is a FIFO
    // (named pipe), not ..."), when path is no regular file that can be
    // read; what names the kind of file wanted ("a picture file").
    bool open(const std::string& path, const char* what, std::string& error);

    uint64_t size() const { return size_; }
    // Up to size bytes from the file's position; fewer at its end or on a
    // failure, which error then tells.
    size_t read(uint8_t* data, size_t size, std::string& error);
    bool seek(uint64_t offset);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace os
