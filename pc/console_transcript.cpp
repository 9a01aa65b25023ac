/*
 * Collects console text at the end of one string and drops the oldest bytes, counting them for the
 * note that text() puts in front.
 */
#include "pc/console_transcript.h"

#include <algorithm>

namespace pc {

void ConsoleTranscript::append(std::string_view text) {
    kept_.append(text);
    lines_ += size_t(std::count(text.begin(), text.end(), '\n'));
    if (kept_.size() > 2 * MAX_BYTES || lines_ > 2 * MAX_LINES) trim(MAX_BYTES, MAX_LINES);
}

void ConsoleTranscript::trim(size_t bytes, size_t lines) {
    size_t cut = kept_.size() > bytes ? kept_.size() - bytes : 0;
    // The byte cut comes first, so only line ends behind it still count: 250 left against a limit
    // of 200 move the cut past 50 more.
    size_t remaining = lines_ - size_t(std::count(kept_.begin(), kept_.begin() + long(cut), '\n'));
    // Then past as many line ends as there are lines too many.
    while (remaining > lines) {
        size_t at = kept_.find('\n', cut);
        if (at == std::string::npos) break;
        cut = at + 1;
        --remaining;
    }
    lines_ = remaining;
    kept_.erase(0, cut);
    dropped_ += cut;
}

std::string ConsoleTranscript::text() const {
    // Trims a copy, as kept_ may hold up to twice the limits between appends.
    ConsoleTranscript trimmed = *this;
    trimmed.trim(MAX_BYTES, MAX_LINES);
    if (trimmed.dropped_ == 0) return trimmed.kept_;
    return "[the first " + std::to_string(trimmed.dropped_) + " bytes of the console output were dropped]\r\n" +
           trimmed.kept_;
}

void ConsoleTranscript::clear() { *this = ConsoleTranscript(); }

}  // namespace pc
