#include "tools/option_text/option_text.h"

#include <cctype>
#include <sstream>

namespace tools {

std::string fill(const std::string& text, size_t indent, size_t width) {
    std::istringstream words(text);
    std::string word, line, out;
    while (words >> word) {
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
        bool option_start = c == '-' && i + 2 < text.size() && text[i + 1] == '-' && std::isalpha((unsigned char)text[i + 2]) &&
                            (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
        if (option_start) {
            size_t end = i + 2;
            while (end < text.size() && (std::isalnum((unsigned char)text[end]) || text[end] == '-')) ++end;
            std::string name = text.substr(i, end - i);
            std::string escaped;
            for (char n : name) escaped += n == '-' ? "\\-" : std::string(1, n);
            out += "\\fB" + escaped + "\\fR";
            i = end - 1;
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '.' && (i == 0 || text[i - 1] == '\n')) {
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
        parts += "\\fI" + roff(value.substr(start, bar - start)) + "\\fR";
        if (bar == std::string::npos) break;
        parts += "|";
        start = bar + 1;
    }
    return parts;
}

}  // namespace tools
