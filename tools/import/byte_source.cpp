/*
 * Hands decoders bytes from memory or from a file through a buffer, behind one interface with a
 * movable position. For a file, at_ - taken_ is the file offset of the buffer's first byte; read
 * and seek both rely on it, so at_, taken_ and buffered_ must change together.
 */
#include "tools/import/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {

size_t MemorySource::read(uint8_t* data, size_t size) {
    if (stopped()) return 0;
    // Cannot wrap: seek refuses offsets past the end, so at_ never exceeds the size.
    const size_t n = std::min(size, bytes_.size() - at_);
    if (n > 0) std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

bool MemorySource::seek(uint64_t offset) {
    if (offset > bytes_.size()) return false;
    at_ = size_t(offset);
    return true;
}

size_t FileSource::read_file(uint8_t* data, size_t size) {
    return stopped() ? 0 : file_->read(data, size, read_error_);
}

size_t FileSource::read(uint8_t* data, size_t size) {
    size_t done = std::min(size, buffered_ - taken_);
    std::memcpy(data, buffer_.data() + taken_, done);
    taken_ += done;
    if (done < size) {
        // With 4 bytes buffered, a request for 10 copies 4, refills and takes 6; a remainder of a
        // whole buffer or more goes straight into data.
        if (size - done >= buffer_.size()) {
            buffered_ = taken_ = 0;
            done += read_file(data + done, size - done);
        } else {
            buffered_ = read_file(buffer_.data(), buffer_.size());
            taken_ = std::min(size - done, buffered_);
            std::memcpy(data + done, buffer_.data(), taken_);
            done += taken_;
        }
    }
    at_ += done;
    return done;
}

bool FileSource::seek(uint64_t offset) {
    if (offset > size_) return false;
    // Within what is buffered the file's own position stays where it is.
    const uint64_t buffer_start = at_ - taken_;
    // After a 12-byte read from the start, seek(0) only resets taken_ to 0. The buffer's end
    // counts as inside, since the next refill continues there.
    if (offset >= buffer_start && offset <= buffer_start + buffered_) {
        taken_ = size_t(offset - buffer_start);
    } else {
        if (!file_->seek(offset)) return false;
        buffered_ = taken_ = 0;
    }
    at_ = offset;
    return true;
}

std::unique_ptr<FileSource> open_regular_file(const std::string& path, std::string& error) {
    auto file = std::make_unique<os::InputFile>();
    if (!file->open(path, "a picture file", error)) return nullptr;
    return std::make_unique<FileSource>(std::move(file));
}

bool read_rest(ByteSource& source, std::vector<uint8_t>& bytes, std::string& error) {
    // The min keeps a position beyond the size from wrapping into a huge allocation.
    bytes.resize(size_t(source.size() - std::min(source.size(), source.position())));
    if (source.read(bytes.data(), bytes.size()) != bytes.size()) {
        error = source.read_error().empty() ? "the file ends before the picture does: it is cut short"
                                            : source.read_error();
        return false;
    }
    return true;
}

}  // namespace tools
