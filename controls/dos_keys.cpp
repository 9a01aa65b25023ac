// The PC keyboard's scan codes for the keys that have no ASCII byte, as the
// BIOS's keyboard read (int 16h function 00h, which DOS uses) reports them.
#include "controls/dos_keys.h"

#include <cstring>

namespace host {

namespace {

// Scan codes plain, with Shift, with Ctrl and with Alt; 0 where the read
// drops the combination.
struct ScanCodes {
    uint8_t plain, shift, ctrl, alt;
};

constexpr ScanCodes SPECIAL[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    // up, down, left, right
    {0x48, 0x48, 0x00, 0x00}, {0x50, 0x50, 0x00, 0x00}, {0x4B, 0x4B, 0x73, 0x00}, {0x4D, 0x4D, 0x74, 0x00},
    // home, end, page up, page down, insert, delete
    {0x47, 0x47, 0x77, 0x00}, {0x4F, 0x4F, 0x75, 0x00}, {0x49, 0x49, 0x84, 0x00}, {0x51, 0x51, 0x76, 0x00},
    {0x52, 0x52, 0x00, 0x00}, {0x53, 0x53, 0x00, 0x00},
};

// Alt+letter scan codes, 'a' to 'z': the keys' places on the keyboard.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::string zero_then(uint8_t scan) {
    if (scan == 0) return {};
    return std::string(1, '\0') + char(scan);
}

}  // namespace

std::string special_key_bytes(SpecialKey key, Modifiers modifiers) {
    const ScanCodes& codes = SPECIAL[static_cast<int>(key)];
    if (modifiers.alt) return zero_then(codes.alt);
    if (modifiers.ctrl) return zero_then(codes.ctrl);
    return zero_then(modifiers.shift ? codes.shift : codes.plain);
}

uint8_t control_code(char key) {
    if (key >= 'a' && key <= 'z') return uint8_t(key - 'a' + 1);
    if (key >= 'A' && key <= 'Z') return uint8_t(key - 'A' + 1);
    switch (key) {
        case '[': return 0x1B;
        case '\\': return 0x1C;
        case ']': return 0x1D;
        case '^': case '6': return 0x1E;
        case '_': case '-': return 0x1F;
        default: return 0;
    }
}

std::string alt_key_bytes(char key) {
    if (key >= 'A' && key <= 'Z') key = char(key - 'A' + 'a');
    if (key >= 'a' && key <= 'z') return zero_then(LETTER_SCAN[key - 'a']);
    // The top row: 1..9 are 78h..80h, 0 is 81h, then '-' and '='.
    if (key >= '1' && key <= '9') return zero_then(uint8_t(0x78 + (key - '1')));
    if (key == '0') return zero_then(0x81);
    if (key == '-') return zero_then(0x82);
    if (key == '=') return zero_then(0x83);
    return {};
}

std::string edit_key_bytes(EditKey key, Modifiers modifiers) {
    switch (key) {
        case EditKey::enter: return modifiers.ctrl ? "\n" : "\r";
        case EditKey::escape: return "\x1B";
        case EditKey::backspace: return modifiers.ctrl ? "\x7F" : "\b";
        case EditKey::tab: return modifiers.shift ? std::string("\0\x0F", 2) : "\t";
    }
    return {};
}

std::string chord_bytes(char key, Modifiers modifiers) {
    if (modifiers.ctrl) {
        uint8_t control = control_code(key);
        return control ? std::string(1, char(control)) : std::string();
    }
    if (modifiers.alt) return alt_key_bytes(key);
    return {};
}

std::string text_bytes(std::string_view utf8) {
    std::string bytes;
    for (char c : utf8) {
        auto code = static_cast<unsigned char>(c);
        // Lead and continuation bytes of longer characters are all >= 80h.
        if (code >= 0x20 && code < 0x7F) bytes += c;
    }
    return bytes;
}

}  // namespace host
