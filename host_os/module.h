// Shared modules (the runner's parts), loaded by absolute path only, and
// only from files and folders no one but root and the user running the
// program may change.
#pragma once

#include <string>

namespace os {

// The module at path, or null and error set to "cannot load PATH: why".
// Refused before the loader sees it: a path that is not absolute; a real
// file (links followed), or any folder above it up to the root, owned by
// another user than root and this one or writable by others than its
// owner (but for a sticky folder, such as /tmp); an ELF file whose headers,
// segments, section table or sections are not whole in it; and a module
// that needs a sanitizer's run-time library this process was not started
// with (which would end it).
void* load_module(const std::string& path, std::string& error);

// The address of a symbol the module exports, or null.
void* module_symbol(void* module, const char* name);

void close_module(void* module);

}  // namespace os
