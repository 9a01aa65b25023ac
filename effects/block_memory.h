// memset and memcpy for the warp's rows. A hosted build takes them from the
// C library. The freestanding DOS build has its own
// (platform/dos/memory_functions.cpp), and since -ffreestanding turns the
// compiler's built-in forms off, it names GCC's, which the build expands in
// place four bytes at a time; any other freestanding compiler calls the
// build's own.
#ifndef QUARVEL_BLOCK_MEMORY_H
#define QUARVEL_BLOCK_MEMORY_H

#include <stddef.h>

#if __STDC_HOSTED__
#include <string.h>
#elif defined(__GNUC__)
#define memset __builtin_memset
#define memcpy __builtin_memcpy
#else
extern "C" void* memset(void* target, int value, size_t count);
extern "C" void* memcpy(void* target, const void* source, size_t count);
#endif

#endif
