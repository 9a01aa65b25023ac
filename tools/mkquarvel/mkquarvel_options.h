// mkquarvel's options as one table, as the runner's are: the parser,
// --help, the manual page and the bash completion are all made from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/import/image_import.h"

namespace tools {

struct MkquarvelArguments {
    std::string out, exe, preview;
    std::vector<std::string> pictures;  // none, or the first and the second
    ImportOptions import;
};

// How the shell completes an option's value.
enum class MkquarvelCompletion { none, choices, files, png_files };

struct MkquarvelOption {
    const char* name;   // "--fit"
    const char* alias;  // "-h", or null
    const char* value;  // "cover|contain|stretch" (choices), "FILE"; null for a flag
    MkquarvelCompletion completion;
    std::string help;  // one paragraph of plain text
    // Takes the value into the arguments: empty, or what was wrong with it.
    std::string (*take)(MkquarvelArguments& arguments, const std::string& value);
};

std::span<const MkquarvelOption> mkquarvel_options();

// The arguments, or none and the exit status: 0 after --help or --version
// (written to standard output), 2 after a usage error (said on standard
// error).
struct ParsedMkquarvel {
    std::optional<MkquarvelArguments> arguments;
    int status = 0;
};
ParsedMkquarvel parse_mkquarvel(const std::vector<std::string>& arguments);

std::string mkquarvel_help();
// The manual page's picture limits and its OPTIONS section, in roff.
std::string mkquarvel_manual_limits();
std::string mkquarvel_manual_options();
std::string mkquarvel_completion();

}  // namespace tools
