// The text that the programs' option tables make: help lines filled to a
// width, and roff for their manual pages.
#pragma once

#include <cstddef>
#include <span>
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

// What a program's docs writer fills into its manual page template: the
// line that holds only marker ("@OPTIONS@") becomes text.
struct ManualPart {
    const char* marker;
    std::string text;
};
// The whole of a docs writer, run at build time as
// TOOL TEMPLATE MANUAL_PAGE COMPLETION: the page from the template with
// every part filled in, and the completion script. 0, or 1 or 2 with the
// failure said on standard error.
int write_manual_and_completion(const char* tool, int argc, char** argv, std::span<const ManualPart> parts,
                                const std::string& completion);

}  // namespace tools
