// The browser's keyboard events as DOS delivers the keys: the page names
// the key, the module (controls/dos_keys.cpp, shared with the window)
// gives its bytes.

const KIND_SPECIAL = 0, KIND_EDIT = 1, KIND_CHORD = 2, KIND_BREAK = 3;
const SHIFT = 1, CTRL = 2, ALT = 4;

// In the order of host::SpecialKey.
const SPECIAL_KEYS = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
  'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete'];
// Keys the browser answers itself: reload, fullscreen, its developer
// tools; and the modifiers alone, which type nothing.
const BROWSER_KEYS = ['F5', 'F11', 'F12', 'Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'];
// In the order of host::EditKey.
const EDIT_KEYS = ['Enter', 'Escape', 'Backspace', 'Tab'];
// The unshifted character of a key by its place on a US keyboard, for
// Ctrl and Alt chords, whatever the layout types.
const CHORD_CODES = {
  Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
  Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/', Space: ' ',
};

function chordCharacter(code) {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  return CHORD_CODES[code];
}

export class KeyMapper {
  constructor(module) {
    this.module = module;
    this.buffer = module._malloc(64);
  }

  bytesFrom(length) {
    return length > 0 ? Array.from(this.module.HEAPU8.subarray(this.buffer, this.buffer + length)) : [];
  }

  keyBytes(kind, value, modifiers) {
    return this.bytesFrom(this.module._quarvel_web_key_bytes(kind, value, modifiers, this.buffer));
  }

  textBytes(text) {
    const utf8 = this.module._malloc(4 * text.length + 1);
    this.module.stringToUTF8(text, utf8, 4 * text.length + 1);
    const length = this.module._quarvel_web_text_bytes(utf8, this.buffer, 64);
    this.module._free(utf8);
    return this.bytesFrom(length);
  }

  // ?keys= text in --keys's escapes: the bytes, or an Error.
  unescape(text) {
    const size = 4 * text.length + 1;
    const utf8 = this.module._malloc(size), out = this.module._malloc(size);
    this.module.stringToUTF8(text, utf8, size);
    const length = this.module._quarvel_web_unescape_keys(utf8, out, size);
    const bytes = length >= 0 ? Array.from(this.module.HEAPU8.subarray(out, out + length)) : null;
    this.module._free(utf8);
    this.module._free(out);
    if (!bytes) return new Error(this.module.UTF8ToString(this.module._quarvel_web_keys_error()));
    return bytes;
  }

  // The bytes of a keydown event, null for a key the page leaves to the
  // browser, [] for one that types nothing. The browser keeps Tab (focus
  // moves on), its shortcuts with Ctrl or the Meta key (zoom, reload, new
  // tab), F5, F11, F12 and Alt with an arrow (history); of the Ctrl
  // chords the program keeps Ctrl+C and Ctrl+Break, DOS's break.
  fromEvent(event) {
    const modifiers = (event.shiftKey ? SHIFT : 0) | (event.ctrlKey ? CTRL : 0) | (event.altKey ? ALT : 0);
    if (event.metaKey || event.key === 'Tab' || BROWSER_KEYS.includes(event.key)) return null;
    if ((event.key === 'Pause' || event.key === 'Cancel') && event.ctrlKey) return this.keyBytes(KIND_BREAK, 0, 0);
    // AltGr reports Ctrl and Alt together and types a character.
    const altGr = event.ctrlKey && event.altKey && event.key.length === 1;
    if (event.ctrlKey && !altGr && event.code !== 'KeyC') return null;
    if (event.altKey && !event.ctrlKey && event.key.startsWith('Arrow')) return null;
    const special = SPECIAL_KEYS.indexOf(event.key);
    if (special >= 0) return this.keyBytes(KIND_SPECIAL, special, modifiers);
    const edit = EDIT_KEYS.indexOf(event.key);
    if (edit >= 0) return this.keyBytes(KIND_EDIT, edit, modifiers);
    if ((event.ctrlKey || event.altKey) && !altGr) {
      const character = chordCharacter(event.code);
      return character ? this.keyBytes(KIND_CHORD, character.charCodeAt(0), modifiers) : [];
    }
    if (event.key.length >= 1 && [...event.key].length === 1) return this.textBytes(event.key);
    return event.key === 'Unidentified' ? [] : null;
  }
}
