// DOS names as the drives take them: split into components, checked for
// what DOS refuses, compared without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The components of a DOS name relative to the current directory; nothing
// for a name DOS would refuse here: null, empty, absolute, with a drive,
// with an empty component or a character that is not allowed in a name.
std::optional<std::vector<std::string>> split_dos_name(const char* name);

bool is_dot_name(const std::string& part);  // "." or ".."
bool same_dos_name(std::string_view a, std::string_view b);
std::string dos_upper(std::string name);

}  // namespace pc
