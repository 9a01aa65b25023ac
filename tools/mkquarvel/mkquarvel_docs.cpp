// Writes mkquarvel's manual page (from its template, with the picture
// limits and the options filled in from its table) and its bash completion,
// at build time: mkquarvel_docs TEMPLATE MANUAL_PAGE COMPLETION.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/mkquarvel/mkquarvel_options.h"

namespace {

bool replace_line(std::string& text, const std::string& marker, const std::string& with) {
    size_t at = text.find(marker + "\n");
    if (at == std::string::npos) return false;
    text.replace(at, marker.size() + 1, with);
    return true;
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: mkquarvel_docs TEMPLATE MANUAL_PAGE COMPLETION\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    if (!in || !replace_line(text, "@LIMITS@", tools::mkquarvel_manual_limits()) ||
        !replace_line(text, "@OPTIONS@", tools::mkquarvel_manual_options())) {
        std::cerr << "mkquarvel_docs: " << argv[1] << " is not a manual page template with @LIMITS@ and @OPTIONS@\n";
        return 1;
    }
    if (!write(argv[2], text) || !write(argv[3], tools::mkquarvel_completion())) {
        std::cerr << "mkquarvel_docs: cannot write " << argv[2] << " or " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
