// Whether the runner's standard streams reach a person at a terminal, for
// choosing the terminal view and for progress lines.
#pragma once

namespace os {

bool output_is_terminal();  // standard output
bool errors_are_terminal();  // standard error

}  // namespace os
