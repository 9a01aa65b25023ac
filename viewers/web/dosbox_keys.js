// The browser's keys as DOSBox in WebAssembly takes them: by the key's
// place on the keyboard (event.code), as a PC keyboard sends its scan
// codes, in the engine's own key numbers (the printable keys by their
// US character, the rest from 256 on).

const CODES = {
  Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59, Equal: 61,
  BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96,
  Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
  ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266, PageDown: 267, Home: 268, End: 269,
  CapsLock: 280, ScrollLock: 281, NumLock: 282, PrintScreen: 283, Pause: 284,
  NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333, NumpadAdd: 334,
  NumpadEnter: 335, NumpadEqual: 336,
  ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344, ControlRight: 345, AltRight: 346,
};
for (let k = 0; k < 26; k++) CODES[`Key${String.fromCharCode(65 + k)}`] = 65 + k;
for (let k = 0; k < 10; k++) {
  CODES[`Digit${k}`] = 48 + k;
  CODES[`Numpad${k}`] = 320 + k;
}
for (let k = 1; k <= 12; k++) CODES[`F${k}`] = 289 + k;

// Keys the browser answers itself, as on the page's own screen: reload,
// fullscreen, its developer tools.
const BROWSER_KEYS = ['F5', 'F11', 'F12'];

// The engine's number for a keydown or keyup, or null for a key the
// browser keeps: Tab (the focus moves on), anything with the Meta key,
// Ctrl with a key but C and Break (DOS's break), F5, F11, F12 and Alt with
// an arrow (history).
export function dosboxKey(event) {
  const code = CODES[event.code];
  if (code === undefined || event.metaKey || event.code === 'Tab' || BROWSER_KEYS.includes(event.code)) return null;
  const modifier = /^(Shift|Control|Alt)/.test(event.code);
  if (event.ctrlKey && !modifier && !['KeyC', 'Pause'].includes(event.code) && !event.altKey) return null;
  if (event.altKey && event.code.startsWith('Arrow')) return null;
  return code;
}
