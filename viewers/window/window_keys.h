// The window's keyboard as DOS delivers it: one table from SDL's keys to
// DOS's bytes for every key that is the program's. The host's own keys
// (F10, F11, F12 and its chords, Pause, Print Screen) are the window's
// business; printable keys arrive as text input.
#pragma once

#include <SDL.h>

#include <string>

namespace host {

// The DOS bytes of key pressed with the modifiers mod (SDL's KMOD_ flags):
// a function, cursor, editing or keypad key by the table, an ASCII key
// with Ctrl or Alt as its chord; empty for a key that types nothing here.
std::string window_key_bytes(SDL_Keycode key, uint16_t mod);

}  // namespace host
