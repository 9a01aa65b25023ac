// Keys read from a terminal in raw mode, turned into DOS's bytes: the escape
// sequences of xterm, rxvt and the Linux console for function and cursor
// keys (with xterm's modifier parameter), Escape-prefixed keys as Alt, and
// Backspace's DEL as BS.
#pragma once

#include <string>
#include <string_view>

namespace host {

class TerminalKeyDecoder {
public:
    // Takes bytes as the terminal sent them; returns the DOS bytes of every
    // key complete so far. A sequence cut short waits for its rest.
    std::string feed(std::string_view bytes);
    // Nothing more came for a while: what waits is no sequence after all (a
    // lone Escape is the Escape key).
    std::string flush();
    bool pending() const { return !pending_.empty(); }

private:
    // Decodes one key from the front of pending_; false when it needs more.
    bool decode_one(std::string& out, bool final);

    std::string pending_;
};

}  // namespace host
