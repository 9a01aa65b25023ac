// Keys as DOS delivers them: scan codes of function and cursor keys with
// their modifiers, control codes, Alt keys, typed text; and the escape
// sequences a terminal sends for them, whole or cut into pieces.
#include <gtest/gtest.h>

#include "controls/dos_keys.h"
#include "viewers/terminal/terminal_keys.h"

namespace {

using host::Modifiers;
using host::SpecialKey;

std::string zero_then(uint8_t scan) { return std::string(1, '\0') + char(scan); }

TEST(DosKeysTest, SpecialKeysAreZeroThenTheirScanCode) {
    struct Case {
        SpecialKey key;
        Modifiers modifiers;
        std::string bytes;
    };
    const Modifiers plain, shift{true, false, false}, ctrl{false, true, false}, alt{false, false, true};
    const Case cases[] = {
        {SpecialKey::f1, plain, zero_then(0x3B)},    {SpecialKey::f10, plain, zero_then(0x44)},
        {SpecialKey::f11, plain, zero_then(0x85)},   {SpecialKey::f12, plain, zero_then(0x86)},
        {SpecialKey::f1, shift, zero_then(0x54)},    {SpecialKey::f10, ctrl, zero_then(0x67)},
        {SpecialKey::f5, alt, zero_then(0x6C)},      {SpecialKey::f12, alt, zero_then(0x8C)},
        {SpecialKey::up, plain, zero_then(0x48)},    {SpecialKey::down, plain, zero_then(0x50)},
        {SpecialKey::left, plain, zero_then(0x4B)},  {SpecialKey::right, plain, zero_then(0x4D)},
        {SpecialKey::home, plain, zero_then(0x47)},  {SpecialKey::end, plain, zero_then(0x4F)},
        {SpecialKey::page_up, plain, zero_then(0x49)}, {SpecialKey::page_down, plain, zero_then(0x51)},
        {SpecialKey::insert, plain, zero_then(0x52)}, {SpecialKey::del, plain, zero_then(0x53)},
        {SpecialKey::left, ctrl, zero_then(0x73)},   {SpecialKey::right, ctrl, zero_then(0x74)},
        {SpecialKey::page_up, ctrl, zero_then(0x84)}, {SpecialKey::home, shift, zero_then(0x47)},
        // Only the enhanced keyboard read knows these; DOS's read drops them.
        {SpecialKey::up, ctrl, ""},                  {SpecialKey::left, alt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::special_key_bytes(c.key, c.modifiers), c.bytes) << int(c.key);
}

TEST(DosKeysTest, CtrlAltAndTextGiveTheBytesOfAPcKeyboard) {
    EXPECT_EQ(host::control_code('c'), 0x03);
    EXPECT_EQ(host::control_code('C'), 0x03);
    EXPECT_EQ(host::control_code('a'), 0x01);
    EXPECT_EQ(host::control_code('z'), 0x1A);
    EXPECT_EQ(host::control_code('['), 0x1B);
    EXPECT_EQ(host::control_code(']'), 0x1D);
    EXPECT_EQ(host::control_code('1'), 0);
    EXPECT_EQ(host::alt_key_bytes('q'), zero_then(0x10));
    EXPECT_EQ(host::alt_key_bytes('M'), zero_then(0x32));
    EXPECT_EQ(host::alt_key_bytes('1'), zero_then(0x78));
    EXPECT_EQ(host::alt_key_bytes('0'), zero_then(0x81));
    EXPECT_EQ(host::alt_key_bytes('='), zero_then(0x83));
    EXPECT_EQ(host::alt_key_bytes('/'), "");
    EXPECT_EQ(host::text_bytes("Hi there!"), "Hi there!");
    EXPECT_EQ(host::text_bytes("caf\xC3\xA9 \xE2\x82\xAC!"), "caf !");  // é and € have no byte here
}

TEST(TerminalKeysTest, SequencesBecomeDosBytes) {
    struct Case {
        const char* sent;
        std::string bytes;
    };
    const Case cases[] = {
        {"a", "a"},
        {"\r", "\r"},
        {"\x7F", "\b"},                          // Backspace sends DEL
        {"\x03", "\x03"},                        // Ctrl+C stays a byte: DOS takes it for a break
        {"\x1B[A", zero_then(0x48)},
        {"\x1B[D", zero_then(0x4B)},
        {"\x1BOP", zero_then(0x3B)},             // F1, xterm
        {"\x1B[11~", zero_then(0x3B)},           // F1, rxvt
        {"\x1B[[A", zero_then(0x3B)},            // F1, Linux console
        {"\x1B[[E", zero_then(0x3F)},            // F5, Linux console
        {"\x1B[15~", zero_then(0x3F)},
        {"\x1B[24~", zero_then(0x86)},
        {"\x1B[3~", zero_then(0x53)},
        {"\x1B[5~", zero_then(0x49)},
        {"\x1B[1~", zero_then(0x47)},
        {"\x1B[F", zero_then(0x4F)},
        {"\x1B[1;5C", zero_then(0x74)},          // Ctrl+Right
        {"\x1B[1;2P", zero_then(0x54)},          // Shift+F1
        {"\x1B[15;3~", zero_then(0x6C)},         // Alt+F5
        {"\x1B[Z", zero_then(0x0F)},             // Shift+Tab
        {"\x1BOM", "\r"},                        // the keypad's Enter
        {"\x1Bx", zero_then(0x2D)},              // Alt+X
        {"\x1B[99~", ""},                        // no such key
        {"\xC3\xA9", ""},
        {"ab\x1B[Bc", "ab" + zero_then(0x50) + "c"},
    };
    for (const Case& c : cases) {
        host::TerminalKeyDecoder decoder;
        std::string got = decoder.feed(c.sent);
        got += decoder.flush();
        EXPECT_EQ(got, c.bytes) << c.sent + 1;
    }
}

TEST(TerminalKeysTest, ASequenceCutInPiecesWaitsForItsRest) {
    host::TerminalKeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1B"), "");
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("[1"), "");
    EXPECT_EQ(decoder.feed("5~x"), zero_then(0x3F) + "x");
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.feed("\x1BO"), "");
    EXPECT_EQ(decoder.feed("Q"), zero_then(0x3C));
}

TEST(TerminalKeysTest, ALoneEscapeIsTheEscapeKeyOnceNothingFollows) {
    host::TerminalKeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1B"), "");
    EXPECT_EQ(decoder.flush(), "\x1B");
    EXPECT_FALSE(decoder.pending());
    // Two Escapes: the first is a key at once, the second waits.
    EXPECT_EQ(decoder.feed("\x1B\x1B"), "\x1B");
    EXPECT_EQ(decoder.flush(), "\x1B");
    // A sequence broken off is dropped, not typed.
    EXPECT_EQ(decoder.feed("\x1B[1;"), "");
    EXPECT_EQ(decoder.flush(), "");
}

}  // namespace
