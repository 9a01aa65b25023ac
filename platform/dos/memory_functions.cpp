// memset, memcpy, memmove and memcmp for the freestanding DOS build: the
// compiler turns block initialisations and copies into calls to them.
// String instructions in their 16-bit forms: SI, DI and CX move. Blocks go
// four bytes at a time, then the odd bytes: on an emulator every store is
// a call of its own, and on a 386 a doubleword costs what a byte does.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memset(void* target, int value, size_t count) {
    void* at = target;
    size_t doublewords = count >> 2, bytes = count & 3;
    const uint32_t pattern = uint32_t(uint8_t(value)) * 0x01010101u;
    __asm__ volatile("rep stosl\n\tmovw %w2, %%cx\n\trep stosb"
                     : "+D"(at), "+c"(doublewords), "+r"(bytes)
                     : "a"(pattern)
                     : "memory");
    return target;
}

void* memcpy(void* target, const void* source, size_t count) {
    void* at = target;
    size_t doublewords = count >> 2, bytes = count & 3;
    __asm__ volatile("rep movsl\n\tmovw %w3, %%cx\n\trep movsb"
                     : "+D"(at), "+S"(source), "+c"(doublewords), "+r"(bytes)
                     :
                     : "memory");
    return target;
}

void* memmove(void* target, const void* source, size_t count) {
    if (target <= source || static_cast<const char*>(source) + count <= static_cast<char*>(target))
        return memcpy(target, source, count);
    // The ranges overlap with the target above: copy from the top down.
    void* at = static_cast<char*>(target) + count - 1;
    source = static_cast<const char*>(source) + count - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(at), "+S"(source), "+c"(count) : : "memory");
    return target;
}

int memcmp(const void* a, const void* b, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i)
        if (p[i] != q[i]) return p[i] - q[i];
    return 0;
}
}
