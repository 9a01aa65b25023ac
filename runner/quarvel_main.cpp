// quarvel: the demo on a virtual Hi-Color PC.
#include <csignal>
#include <string>
#include <vector>

#include "runner/runner.h"
#include "session/interruption.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::ParsedArguments parsed = host::parse_arguments(arguments);
    if (!parsed.options) return parsed.exit_status;
    int status = host::run(*parsed.options);
    // Ended in order by a signal: now as the signal asked, so that whoever
    // sent it (a shell too) sees it.
    if (int signal_number = host::ending_signal()) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    return status;
}
