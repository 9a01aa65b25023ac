/*
 * Splits DOS names into components and compares or capitalises them byte by byte, folding only
 * ASCII a to z, so bytes from 80h up match only themselves.
 */
#include "pc/dos_names.h"

#include <cstring>

namespace pc {

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::vector<std::string>> split_dos_name(const char* name) {
    if (!name || !*name) return std::nullopt;
    std::vector<std::string> parts(1);
    for (const char* p = name; *p; ++p) {
        // Unsigned, or bytes from 80h up could be negative, count as below 20h and be refused.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/') {
            if (parts.back().empty()) return std::nullopt;  // leading or doubled separator
            parts.emplace_back();
        } else if (c < 0x20 || std::strchr(":*?\"<>|", c)) {
            return std::nullopt;
        } else {
            parts.back() += char(c);
        }
    }
    // A trailing separator leaves an empty last part: "A\" gives "A" and "", and is refused.
    if (parts.back().empty()) return std::nullopt;
    return parts;
}

bool is_dot_name(const std::string& part) { return part == "." || part == ".."; }

bool same_dos_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

std::string dos_upper(std::string name) {
    for (char& c : name) c = ascii_upper(c);
    return name;
}

}  // namespace pc
