// Writes mkquarvel's manual page (from its template, with the picture
// limits and the options filled in from its table) and its bash completion,
// at build time: mkquarvel_docs TEMPLATE MANUAL_PAGE COMPLETION.
#include "tools/mkquarvel/mkquarvel_options.h"
#include "tools/option_text/option_text.h"

int main(int argc, char** argv) {
    const tools::ManualPart parts[] = {
        {"@LIMITS@", tools::mkquarvel_manual_limits()},
        {"@OPTIONS@", tools::mkquarvel_manual_options()},
    };
    return tools::write_manual_and_completion("mkquarvel_docs", argc, argv, parts, tools::mkquarvel_completion());
}
