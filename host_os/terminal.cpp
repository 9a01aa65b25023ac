/*
 * Puts the question to isatty by descriptor, so a redirected stream gives false.
 */
#include "host_os/terminal.h"

#include <unistd.h>

namespace os {

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool errors_are_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace os
