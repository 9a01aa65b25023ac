// The escapes in which --keys (and the web page's ?keys=) spell keys.
#pragma once

#include <optional>
#include <string>

namespace host {

// Turns C-style escapes (\xHH, \\, \r, \n, \t, \e, \0) into bytes; an
// error text when an escape is malformed.
std::optional<std::string> unescape_keys(const std::string& text, std::string& error);

}  // namespace host
