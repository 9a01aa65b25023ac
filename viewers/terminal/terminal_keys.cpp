// Decoding the keys a terminal sends.
#include "viewers/terminal/terminal_keys.h"

#include <cstdlib>

#include "controls/dos_keys.h"

namespace host {

namespace {

constexpr char ESC = 0x1B;
constexpr char DEL = 0x7F;

// xterm sends the modifiers as one more than a bit set: 1 Shift, 2 Alt, 4 Ctrl.
Modifiers from_parameter(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

// The final letter of CSI or SS3 keys that take one: cursor keys, Home,
// End and F1..F4.
bool letter_key(char letter, SpecialKey& key) {
    switch (letter) {
        case 'A': key = SpecialKey::up; return true;
        case 'B': key = SpecialKey::down; return true;
        case 'C': key = SpecialKey::right; return true;
        case 'D': key = SpecialKey::left; return true;
        case 'H': key = SpecialKey::home; return true;
        case 'F': key = SpecialKey::end; return true;
        case 'P': key = SpecialKey::f1; return true;
        case 'Q': key = SpecialKey::f2; return true;
        case 'R': key = SpecialKey::f3; return true;
        case 'S': key = SpecialKey::f4; return true;
        default: return false;
    }
}

// The number before '~' in CSI keys of the VT220 kind.
bool tilde_key(int number, SpecialKey& key) {
    switch (number) {
        case 1: case 7: key = SpecialKey::home; return true;
        case 2: key = SpecialKey::insert; return true;
        case 3: key = SpecialKey::del; return true;
        case 4: case 8: key = SpecialKey::end; return true;
        case 5: key = SpecialKey::page_up; return true;
        case 6: key = SpecialKey::page_down; return true;
        case 11: key = SpecialKey::f1; return true;
        case 12: key = SpecialKey::f2; return true;
        case 13: key = SpecialKey::f3; return true;
        case 14: key = SpecialKey::f4; return true;
        case 15: key = SpecialKey::f5; return true;
        case 17: key = SpecialKey::f6; return true;
        case 18: key = SpecialKey::f7; return true;
        case 19: key = SpecialKey::f8; return true;
        case 20: key = SpecialKey::f9; return true;
        case 21: key = SpecialKey::f10; return true;
        case 23: key = SpecialKey::f11; return true;
        case 24: key = SpecialKey::f12; return true;
        default: return false;
    }
}

// The DOS bytes of one plain byte from the terminal.
std::string plain_byte(char c) {
    if (c == DEL) return "\b";
    auto code = static_cast<unsigned char>(c);
    // Parts of characters outside ASCII: no byte the program would know.
    if (code >= 0x80) return {};
    return std::string(1, c);
}

// A CSI sequence: parameters, then a final byte; "ESC [ [ A" is the Linux
// console's F1. Returns the bytes of the key (maybe none).
std::string csi_key(std::string_view parameters, char final) {
    std::string first, second;
    size_t semicolon = parameters.find(';');
    first = std::string(parameters.substr(0, semicolon));
    if (semicolon != std::string_view::npos) second = std::string(parameters.substr(semicolon + 1));
    Modifiers modifiers = from_parameter(second.empty() ? 1 : std::atoi(second.c_str()));
    SpecialKey key;
    if (final == '~' && tilde_key(std::atoi(first.c_str()), key)) return special_key_bytes(key, modifiers);
    if (final == 'Z') return std::string("\0\x0F", 2);  // Shift+Tab
    if (first == "[" && final >= 'A' && final <= 'E')
        return special_key_bytes(static_cast<SpecialKey>(int(SpecialKey::f1) + (final - 'A')), {});
    if (letter_key(final, key)) return special_key_bytes(key, modifiers);
    return {};
}

}  // namespace

bool TerminalKeyDecoder::decode_one(std::string& out, bool final) {
    if (pending_[0] != ESC) {
        out += plain_byte(pending_[0]);
        pending_.erase(0, 1);
        return true;
    }
    if (pending_.size() == 1) {
        if (!final) return false;
        out += ESC;
        pending_.clear();
        return true;
    }
    char second = pending_[1];
    if (second == '[') {
        // Parameter bytes run to the final byte, 40h..7Eh; the Linux
        // console's "[[A" has one more '['.
        size_t at = 2;
        if (at < pending_.size() && pending_[at] == '[') ++at;
        while (at < pending_.size() && !(pending_[at] >= 0x40 && pending_[at] <= 0x7E)) ++at;
        if (at >= pending_.size()) {
            if (!final) return false;
            pending_.clear();  // a broken sequence is dropped
            return true;
        }
        out += csi_key(std::string_view(pending_).substr(2, at - 2), pending_[at]);
        pending_.erase(0, at + 1);
        return true;
    }
    if (second == 'O') {
        if (pending_.size() < 3) {
            if (!final) return false;
            pending_.clear();
            return true;
        }
        SpecialKey key;
        char third = pending_[2];
        if (letter_key(third, key)) out += special_key_bytes(key, {});
        else if (third == 'M') out += '\r';  // the keypad's Enter
        pending_.erase(0, 3);
        return true;
    }
    // Escape before a key is how terminals send Alt with it.
    std::string alt = alt_key_bytes(second);
    if (!alt.empty()) {
        out += alt;
        pending_.erase(0, 2);
    } else {
        out += ESC;
        pending_.erase(0, 1);
    }
    return true;
}

std::string TerminalKeyDecoder::feed(std::string_view bytes) {
    pending_ += bytes;
    std::string out;
    while (!pending_.empty() && decode_one(out, false)) {
    }
    return out;
}

std::string TerminalKeyDecoder::flush() {
    std::string out;
    while (!pending_.empty()) decode_one(out, true);
    return out;
}

}  // namespace host
