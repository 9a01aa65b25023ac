#include "viewers/window/window_keys.h"

#include "controls/dos_keys.h"

namespace host {

namespace {

// What a row of the table types: a function or cursor key, an editing key
// with a control byte of its own, or a key of the keypad, which is a
// cursor key unless Num Lock makes it a digit (that arrives as text).
enum class Kind { special, edit, keypad };

struct KeyRow {
    SDL_Keycode key;
    Kind kind;
    int value;  // a SpecialKey or an EditKey
};

constexpr int S(SpecialKey key) { return static_cast<int>(key); }
constexpr int E(EditKey key) { return static_cast<int>(key); }

constexpr KeyRow KEYS[] = {
    {SDLK_F1, Kind::special, S(SpecialKey::f1)},        {SDLK_F2, Kind::special, S(SpecialKey::f2)},
    {SDLK_F3, Kind::special, S(SpecialKey::f3)},        {SDLK_F4, Kind::special, S(SpecialKey::f4)},
    {SDLK_F5, Kind::special, S(SpecialKey::f5)},        {SDLK_F6, Kind::special, S(SpecialKey::f6)},
    {SDLK_F7, Kind::special, S(SpecialKey::f7)},        {SDLK_F8, Kind::special, S(SpecialKey::f8)},
    {SDLK_F9, Kind::special, S(SpecialKey::f9)},        {SDLK_F12, Kind::special, S(SpecialKey::f12)},
    {SDLK_UP, Kind::special, S(SpecialKey::up)},        {SDLK_DOWN, Kind::special, S(SpecialKey::down)},
    {SDLK_LEFT, Kind::special, S(SpecialKey::left)},    {SDLK_RIGHT, Kind::special, S(SpecialKey::right)},
    {SDLK_HOME, Kind::special, S(SpecialKey::home)},    {SDLK_END, Kind::special, S(SpecialKey::end)},
    {SDLK_PAGEUP, Kind::special, S(SpecialKey::page_up)}, {SDLK_PAGEDOWN, Kind::special, S(SpecialKey::page_down)},
    {SDLK_INSERT, Kind::special, S(SpecialKey::insert)}, {SDLK_DELETE, Kind::special, S(SpecialKey::del)},
    {SDLK_RETURN, Kind::edit, E(EditKey::enter)},       {SDLK_KP_ENTER, Kind::edit, E(EditKey::enter)},
    {SDLK_ESCAPE, Kind::edit, E(EditKey::escape)},      {SDLK_BACKSPACE, Kind::edit, E(EditKey::backspace)},
    {SDLK_TAB, Kind::edit, E(EditKey::tab)},
    {SDLK_KP_8, Kind::keypad, S(SpecialKey::up)},       {SDLK_KP_2, Kind::keypad, S(SpecialKey::down)},
    {SDLK_KP_4, Kind::keypad, S(SpecialKey::left)},     {SDLK_KP_6, Kind::keypad, S(SpecialKey::right)},
    {SDLK_KP_7, Kind::keypad, S(SpecialKey::home)},     {SDLK_KP_1, Kind::keypad, S(SpecialKey::end)},
    {SDLK_KP_9, Kind::keypad, S(SpecialKey::page_up)},  {SDLK_KP_3, Kind::keypad, S(SpecialKey::page_down)},
    {SDLK_KP_0, Kind::keypad, S(SpecialKey::insert)},   {SDLK_KP_PERIOD, Kind::keypad, S(SpecialKey::del)},
};

}  // namespace

std::string window_key_bytes(SDL_Keycode key, uint16_t mod) {
    Modifiers modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_LALT) != 0};
    for (const KeyRow& row : KEYS) {
        if (row.key != key) continue;
        switch (row.kind) {
            case Kind::keypad:
                if (mod & KMOD_NUM) return {};  // the digit comes as text
                [[fallthrough]];
            case Kind::special: return special_key_bytes(static_cast<SpecialKey>(row.value), modifiers);
            case Kind::edit: return edit_key_bytes(static_cast<EditKey>(row.value), modifiers);
        }
    }
    // Keycodes of ordinary keys are their unshifted ASCII characters.
    if (key > 0 && key < 0x7F) return chord_bytes(char(key), modifiers);
    return {};
}

}  // namespace host
