// The answers are DCS, APC and CSI strings; anything else that comes is
// what a person typed meanwhile.
#include "displays/terminal/terminal_query.h"

#include <algorithm>

namespace host {

namespace {

constexpr char ESC = 0x1B;
constexpr std::string_view STRING_END = "\x1B\\";
// The colour set and asked back; a terminal that keeps it answers with it
// in one of these forms.
constexpr std::string_view PROBE_COLOUR = "\x1B[48;2;1;2;3m";
constexpr std::string_view KEPT_COLOUR[] = {"48;2;1;2;3", "48:2:1:2:3", "48:2::1:2:3"};
constexpr std::string_view KITTY_QUERY = "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\";
constexpr std::string_view KITTY_ANSWER = "Gi=31;OK";
constexpr int SIXEL_ATTRIBUTE = 4;

}  // namespace

std::string terminal_queries() {
    std::string queries(PROBE_COLOUR);
    queries += "\x1BP$qm\x1B\\\x1B[0m";
    queries += KITTY_QUERY;
    queries += "\x1B[c";
    return queries;
}

std::string TerminalAnswerReader::feed(std::string_view bytes) {
    pending_ += bytes;
    std::string keys;
    while (!pending_.empty() && take_one(keys)) {
    }
    return keys;
}

std::string TerminalAnswerReader::flush() {
    std::string keys = std::move(pending_);
    pending_.clear();
    return keys;
}

bool TerminalAnswerReader::take_one(std::string& keys) {
    if (complete_ || pending_[0] != ESC) {
        size_t next = complete_ ? std::string::npos : pending_.find(ESC);
        keys += pending_.substr(0, next);
        pending_.erase(0, next == std::string::npos ? pending_.size() : next);
        return !pending_.empty();
    }
    if (pending_.size() < 2) return false;
    char kind = pending_[1];
    if (kind == 'P' || kind == '_') {
        size_t end = pending_.find(STRING_END, 2);
        if (end == std::string::npos) return false;
        std::string_view body = std::string_view(pending_).substr(2, end - 2);
        if (kind == 'P' && body.starts_with("1$r"))
            for (std::string_view kept : KEPT_COLOUR)
                if (body.find(kept) != std::string_view::npos) answers_.truecolor = true;
        if (kind == '_' && body.starts_with(KITTY_ANSWER)) answers_.kitty = true;
        pending_.erase(0, end + STRING_END.size());
        return true;
    }
    if (kind == '[' && pending_.size() < 3) return false;
    if (kind != '[' || pending_[2] != '?') {
        // A key's sequence: the key decoder takes it.
        keys += pending_.substr(0, 2);
        pending_.erase(0, 2);
        return true;
    }
    // CSI ? parameters, then a final byte; DA1 ends in c.
    size_t final = 3;
    while (final < pending_.size() && ((pending_[final] >= '0' && pending_[final] <= '9') || pending_[final] == ';'))
        ++final;
    if (final == pending_.size()) return false;
    if (pending_[final] == 'c') {
        // The first parameter is the terminal's class, the rest what it
        // offers.
        int parameter = 0, index = 0;
        for (size_t i = 3; i <= final; ++i) {
            char c = pending_[i];
            if (c >= '0' && c <= '9') {
                parameter = std::min(parameter * 10 + (c - '0'), 9999);
                continue;
            }
            if (index++ > 0 && parameter == SIXEL_ATTRIBUTE) answers_.sixels = true;
            parameter = 0;
        }
        complete_ = true;
    } else {
        keys += pending_.substr(0, final + 1);
    }
    pending_.erase(0, final + 1);
    return true;
}

}  // namespace host
