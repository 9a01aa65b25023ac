// The definition of a symbol that comes after the caller's own, in the
// order the loader searches: how a function that stands in for one of a
// library's own reaches the library's.
#pragma once

#include <dlfcn.h>

namespace os {

// Inline, so that the module asking is the one the search starts after.
inline void* next_definition(const char* name) { return ::dlsym(RTLD_NEXT, name); }

}  // namespace os
