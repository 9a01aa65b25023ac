/*
 * Turns the plain text of option tables into wrapped help lines and roff, and writes a program's
 * manual page and completion script. roff_choices passes each choice through roff, while
 * write_manual_and_completion works on text already made: it reads the template, swaps each marker
 * for its part and writes both results only if every marker was found.
 */
#include "tools/option_text/option_text.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tools {

std::string fill(const std::string& text, size_t indent, size_t width) {
    std::istringstream words(text);
    std::string word, line, out;
    while (words >> word) {
        // The 1 is the space before the word. A word too wide for any line is not split; it stands
        // alone and runs over.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

std::string roff(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Bold needs two dashes and a letter, at the start or after a space or "(". So "(--fit"
        // qualifies, while "-o" only has its dash escaped.
        bool option_start = c == '-' && i + 2 < text.size() && text[i + 1] == '-' && std::isalpha((unsigned char)text[i + 2]) &&
                            (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
        if (option_start) {
            size_t end = i + 2;
            while (end < text.size() && (std::isalnum((unsigned char)text[end]) || text[end] == '-')) ++end;
            std::string name = text.substr(i, end - i);
            std::string escaped;
            for (char n : name) escaped += n == '-' ? "\\-" : std::string(1, n);
            out += "\\fB" + escaped + "\\fR";
            // The loop's own increment then lands on the first character after the name.
            i = end - 1;
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '.' && (i == 0 || text[i - 1] == '\n')) {
            // A dot at the start of a line would be read as a roff request; the zero-width \&
            // prevents that.
            out += "\\&.";
        } else {
            out += c;
        }
    }
    return out;
}

std::string roff_name(const char* name) {
    std::string out;
    for (const char* c = name; *c; ++c) out += *c == '-' ? "\\-" : std::string(1, *c);
    return out;
}

std::string roff_choices(const std::string& value) {
    std::string parts;
    for (size_t start = 0;;) {
        size_t bar = value.find('|', start);
        // At the last choice bar is npos, and substr clips the huge count to the end of the
        // string.
        parts += "\\fI" + roff(value.substr(start, bar - start)) + "\\fR";
        if (bar == std::string::npos) break;
        parts += "|";
        start = bar + 1;
    }
    return parts;
}

namespace {

bool replace_line(std::string& text, const std::string& marker, const std::string& with) {
    size_t at = text.find(marker + "\n");
    if (at == std::string::npos) return false;
    // The marker's line break goes too, so the replacement has to end with its own.
    text.replace(at, marker.size() + 1, with);
    return true;
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing first brings out errors that buffering would still hide.
    return bool(out.flush());
}

}  // namespace

int write_manual_and_completion(const char* tool, int argc, char** argv, std::span<const ManualPart> parts,
                                const std::string& completion) {
    if (argc != 4) {
        std::cerr << "usage: " << tool << " TEMPLATE MANUAL_PAGE COMPLETION\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    std::string markers;
    bool filled = bool(in);
    for (const ManualPart& part : parts) {
        // Names are collected even after a failure, so the message lists every marker expected.
        markers += std::string(markers.empty() ? "" : " and ") + part.marker;
        filled = filled && replace_line(text, part.marker, part.text);
    }
    if (!filled) {
        std::cerr << tool << ": " << argv[1] << " is not a manual page template with " << markers << "\n";
        return 1;
    }
    if (!write(argv[2], text) || !write(argv[3], completion)) {
        std::cerr << tool << ": cannot write " << argv[2] << " or " << argv[3] << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tools
