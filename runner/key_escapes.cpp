/*
 * Decodes backslash escapes in one pass from left to right, copying other bytes unchanged, and
 * gives up at the first malformed escape with the reason in error and no partial result.
 */
#include "runner/key_escapes.h"

namespace host {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> unescape_keys(const std::string& text, std::string& error) {
    std::string keys;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            keys += text[i];
            continue;
        }
        if (++i == text.size()) {
            error = "--keys ends in a lone backslash; write \\\\ for a backslash";
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\': keys += '\\'; break;
            case 'e': keys += '\x1B'; break;
            case 'r': keys += '\r'; break;
            case 'n': keys += '\n'; break;
            case 't': keys += '\t'; break;
            case '0': keys += '\0'; break;
            case 'x': {
                // A missing digit counts as -1 just like a wrong one, so \x4 at the end of the
                // text is refused without reading past it.
                int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    error = "--keys: \\x needs two hexadecimal digits";
                    return std::nullopt;
                }
                // \x1B gives 1 * 16 + 11 = 27; skipping both digits leaves i on the second, and
                // the loop steps past it.
                keys += char(high * 16 + low);
                i += 2;
                break;
            }
            default:
                error = std::string("--keys: unknown escape \\") + text[i];
                return std::nullopt;
        }
    }
    return keys;
}

}  // namespace host
