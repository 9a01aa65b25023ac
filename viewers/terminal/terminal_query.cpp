// The answers are DCS, APC and CSI strings; anything else that comes is
// what a person typed meanwhile.
#include "viewers/terminal/terminal_query.h"

#include <algorithm>
#include <cstdlib>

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
// XTSMGRAPHICS: the largest sixel image, read.
constexpr std::string_view GRAPHIC_SIZE_QUERY = "\x1B[?2;1;0S";
constexpr int GRAPHIC_SIZE_ITEM = 2;
constexpr std::string_view DEVICE_ATTRIBUTES_QUERY = "\x1B[c";

bool starts_with(const char* text, std::string_view prefix) { return text && std::string_view(text).starts_with(prefix); }

}  // namespace

bool behind_multiplexer() {
    const char* term = std::getenv("TERM");
    return (std::getenv("TMUX") && *std::getenv("TMUX")) || (std::getenv("STY") && *std::getenv("STY")) ||
           starts_with(term, "screen") || starts_with(term, "tmux");
}

std::string terminal_queries(bool multiplexed) {
    // tmux takes an APC string for the pane's title and GNU screen for its
    // hardstatus (which it may show as the outer terminal's title), and
    // screen hands DCS strings to the outer terminal: behind either, only
    // the device attributes are asked, which the multiplexer answers itself.
    if (multiplexed) return std::string(DEVICE_ATTRIBUTES_QUERY);
    std::string queries(PROBE_COLOUR);
    queries += "\x1BP$qm\x1B\\\x1B[0m";
    queries += KITTY_QUERY;
    queries += GRAPHIC_SIZE_QUERY;
    queries += DEVICE_ATTRIBUTES_QUERY;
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
    // CSI ? parameters, then a final byte; DA1 ends in c, XTSMGRAPHICS's
    // answer in S.
    size_t final = 3;
    while (final < pending_.size() && ((pending_[final] >= '0' && pending_[final] <= '9') || pending_[final] == ';'))
        ++final;
    if (final == pending_.size()) return false;
    int parameters[8] = {};
    size_t count = 0;
    for (size_t i = 3, parameter = 0; i <= final; ++i) {
        char c = pending_[i];
        if (c >= '0' && c <= '9') {
            parameter = std::min<size_t>(parameter * 10 + size_t(c - '0'), 99999);
            continue;
        }
        if (count < std::size(parameters)) parameters[count] = int(parameter);
        ++count;
        parameter = 0;
    }
    if (pending_[final] == 'c') {
        // The first parameter is the terminal's class, the rest what it
        // offers.
        for (size_t i = 1; i < std::min(count, std::size(parameters)); ++i)
            if (parameters[i] == SIXEL_ATTRIBUTE) answers_.sixels = true;
        complete_ = true;
    } else if (pending_[final] == 'S') {
        // The item, 0 for success, then the width and the height.
        if (count == 4 && parameters[0] == GRAPHIC_SIZE_ITEM && parameters[1] == 0 && parameters[2] > 0 &&
            parameters[3] > 0) {
            answers_.graphic_width = parameters[2];
            answers_.graphic_height = parameters[3];
        }
    } else {
        keys += pending_.substr(0, final + 1);
    }
    pending_.erase(0, final + 1);
    return true;
}

}  // namespace host
