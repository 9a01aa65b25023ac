// Whether a file's name ends in a suffix, as the runner and the tools read
// names: ".PNG" is ".png", and the suffix alone is no name.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace os {

// suffix in lower case, with its dot: ".png".
inline bool has_suffix(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (name.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace os
