// The page's keys as DOS delivers them, by the same rules as the window's.
#include <emscripten.h>

#include <cstring>
#include <string>

#include "controls/dos_keys.h"
#include "runner/key_escapes.h"

namespace {

std::string escape_error;

// What the page names a key as.
enum class KeyKind { special = 0, edit = 1, chord = 2, break_key = 3 };

constexpr int SHIFT = 1, CTRL = 2, ALT = 4;

}  // namespace

extern "C" {

// The bytes of one key at out (room for 8), and their count. kind and
// value: special with a SpecialKey, edit with an EditKey, chord with the
// key's unshifted character, break for Ctrl+Break. Typed text goes through
// quarvel_web_text_bytes.
EMSCRIPTEN_KEEPALIVE int quarvel_web_key_bytes(int kind, int value, int modifiers, char* out) {
    host::Modifiers held{(modifiers & SHIFT) != 0, (modifiers & CTRL) != 0, (modifiers & ALT) != 0};
    std::string bytes;
    switch (static_cast<KeyKind>(kind)) {
        case KeyKind::special:
            if (value >= 0 && value <= int(host::SpecialKey::del))
                bytes = host::special_key_bytes(static_cast<host::SpecialKey>(value), held);
            break;
        case KeyKind::edit:
            if (value >= 0 && value <= int(host::EditKey::tab))
                bytes = host::edit_key_bytes(static_cast<host::EditKey>(value), held);
            break;
        case KeyKind::chord:
            if (value > 0 && value < 0x7F) bytes = host::chord_bytes(char(value), held);
            break;
        case KeyKind::break_key: bytes = std::string(1, host::BREAK_BYTE); break;
    }
    if (bytes.size() > 8) bytes.resize(8);
    std::memcpy(out, bytes.data(), bytes.size());
    return int(bytes.size());
}

// Typed text (UTF-8) as DOS's bytes at out (room for capacity), and their count.
EMSCRIPTEN_KEEPALIVE int quarvel_web_text_bytes(const char* utf8, char* out, int capacity) {
    std::string bytes = host::text_bytes(utf8);
    if (bytes.size() > size_t(capacity)) bytes.resize(size_t(capacity));
    std::memcpy(out, bytes.data(), bytes.size());
    return int(bytes.size());
}

// Keys spelt with --keys's escapes (UTF-8 text) as bytes at out (room
// for capacity), and their count; -1, with the reason in
// quarvel_web_keys_error(), when an escape is malformed.
EMSCRIPTEN_KEEPALIVE int quarvel_web_unescape_keys(const char* text, char* out, int capacity) {
    std::optional<std::string> keys = host::unescape_keys(text, escape_error);
    if (!keys) return -1;
    if (keys->size() > size_t(capacity)) keys->resize(size_t(capacity));
    std::memcpy(out, keys->data(), keys->size());
    return int(keys->size());
}

EMSCRIPTEN_KEEPALIVE const char* quarvel_web_keys_error() { return escape_error.c_str(); }

}  // extern "C"
