// The console output a run keeps: the last 64 KiB and the last 200 lines,
// with a note in front once the start was dropped, so a program that
// writes without end costs no more memory than that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

class ConsoleTranscript {
public:
    static constexpr size_t MAX_BYTES = 64 * 1024;
    static constexpr size_t MAX_LINES = 200;

    void append(std::string_view text);
    // What is kept, the note first when the start was dropped.
    std::string text() const;
    bool empty() const { return kept_.empty() && dropped_ == 0; }
    void clear();

private:
    // Trims to the limits; append lets the text grow to twice them first,
    // so each byte is moved a bounded number of times.
    void trim(size_t bytes, size_t lines);

    std::string kept_;
    size_t lines_ = 0;    // line ends in kept_
    size_t dropped_ = 0;  // bytes no longer kept
};

}  // namespace pc
