// Shared modules (the runner's parts), loaded by absolute path only, and
// only from files and folders no one but their owner and root may change.
#pragma once

#include <string>

namespace os {

// The module at path, or null and error set to "cannot load PATH: why".
// Refused before the loader sees it: a path that is not absolute, a file
// or folder writable by others than its owner and root, a file cut shorter
// than its header says, and a module that needs a sanitizer's run-time
// library this process was not started with (which would end it).
void* load_module(const std::string& path, std::string& error);

// The address of a symbol the module exports, or null.
void* module_symbol(void* module, const char* name);

void close_module(void* module);

}  // namespace os
