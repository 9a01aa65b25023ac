// The text that the programs' option tables make: help lines filled to a
// width, and roff for their manual pages.
#pragma once

#include <cstddef>
#include <string>

namespace tools {

// Words of text filled into lines of at most width columns, each after
// indent spaces.
std::string fill(const std::string& text, size_t indent, size_t width);
// Plain text as roff: backslashes and dashes escaped, options in bold.
std::string roff(const std::string& text);
// An option's name as roff: its dashes escaped.
std::string roff_name(const char* name);
// A value as roff, its choices (a|b|c) each in italics: "\fIa\fR|\fIb\fR".
std::string roff_choices(const std::string& value);

}  // namespace tools
