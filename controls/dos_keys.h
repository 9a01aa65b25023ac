// Keys as DOS's character input (function 08h) delivers them, for the
// front ends that take keys from a person: one ASCII byte for an ordinary
// key; for a function or cursor key a zero byte, then the BIOS scan code,
// which the next read returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class SpecialKey {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, page_up, page_down, insert, del,
};

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// The bytes of a special key; empty for a combination that the BIOS's
// keyboard read drops (Ctrl+Up, Alt+Left and the other enhanced-only ones).
std::string special_key_bytes(SpecialKey key, Modifiers modifiers);

// Ctrl with a letter or one of @[\]^_ as the control code it types
// (Ctrl+C is 03h, which DOS takes for a break); 0 for anything else.
uint8_t control_code(char key);

// Alt with a letter, a digit, '-' or '=' as zero and the key's scan code;
// empty for anything else.
std::string alt_key_bytes(char key);

// Keys that type a control byte of their own.
enum class EditKey { enter, escape, backspace, tab };

// Enter is CR (Ctrl+Enter LF), Backspace BS (Ctrl+Backspace DEL), Shift+Tab
// zero and 0Fh.
std::string edit_key_bytes(EditKey key, Modifiers modifiers);

// An ordinary key, named by its unshifted character, pressed with Ctrl or
// Alt: the control code, or Alt's zero and scan code; empty without either
// (the key arrives as typed text) or when the chord types nothing.
std::string chord_bytes(char key, Modifiers modifiers);

// Typed text, as the ASCII bytes DOS would get; characters outside ASCII
// have no byte in the program's code page that this front end knows, and
// are dropped.
std::string text_bytes(std::string_view utf8);

// The byte Ctrl+Break gives the program: DOS answers it as it answers
// Ctrl+C at a key read.
constexpr char BREAK_BYTE = 0x03;

}  // namespace host
