// Writes the runner's manual page (from its template, with the synopsis and
// the options filled in from the options table) and its bash completion,
// at build time: quarvel_docs TEMPLATE MANUAL_PAGE COMPLETION.
#include "runner/options.h"
#include "tools/option_text/option_text.h"

int main(int argc, char** argv) {
    const tools::ManualPart parts[] = {
        {"@SYNOPSIS@", host::manual_synopsis()},
        {"@OPTIONS@", host::manual_options()},
    };
    return tools::write_manual_and_completion("quarvel_docs", argc, argv, parts, host::bash_completion());
}
