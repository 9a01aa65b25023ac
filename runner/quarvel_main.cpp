// quarvel: the demo on a virtual Hi-Color PC.
#include <string>
#include <vector>

#include "runner/runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    frontends::ParsedArguments parsed = frontends::parse_arguments(arguments);
    if (!parsed.options) return parsed.exit_status;
    return frontends::run(*parsed.options);
}
