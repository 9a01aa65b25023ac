// warp_row_tool again, but around the resampler object as the DOS build
// compiles it: built with the DOS flags, -m32 in place of -m16 (which only
// adds .code16gcc, so the instructions are the same), and linked with the
// DOS build's own 64-bit division into a freestanding i386 Linux program.
// It runs the DOS build's 32-bit integer code on the host, for
// warp_model.py to check. Same protocol as warp_row_tool.
#include <stddef.h>
#include <stdint.h>

#include "effects/warp.h"

extern "C" {

// The code the compiler emits for the copies and fills of larger objects.
void* memset(void* block, int value, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(block);
    while (count--) *p++ = uint8_t(value);
    return block;
}
void* memcpy(void* to, const void* from, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(to);
    const uint8_t* q = static_cast<const uint8_t*>(from);
    while (count--) *p++ = *q++;
    return to;
}

}  // extern "C"

namespace {

const int SYS_EXIT = 1, SYS_READ = 3, SYS_WRITE = 4;

int system_call(int number, int a, int b, int c) {
    int result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}

struct Input {
    char bytes[4096];
    int length = 0, at = 0;
    int next() {
        if (at == length) {
            length = system_call(SYS_READ, 0, int(bytes), int(sizeof bytes));
            at = 0;
            if (length <= 0) return -1;
        }
        return bytes[at++];
    }
    // The next decimal number; false at the end of the input.
    bool number(uint32_t& value) {
        int c = next();
        while (c == ' ' || c == '\n') c = next();
        if (c < '0' || c > '9') return false;
        value = 0;
        for (; c >= '0' && c <= '9'; c = next()) value = value * 10 + uint32_t(c - '0');
        return true;
    }
};

struct Output {
    char bytes[4096];
    int length = 0;
    void flush() {
        for (int done = 0; done < length;) {
            int wrote = system_call(SYS_WRITE, 1, int(bytes + done), length - done);
            if (wrote <= 0) break;
            done += wrote;
        }
        length = 0;
    }
    void put(char c) {
        if (length == int(sizeof bytes)) flush();
        bytes[length++] = c;
    }
    void number(uint32_t value) {
        char digits[10];
        int n = 0;
        do digits[n++] = char('0' + value % 10);
        while (value /= 10);
        while (n) put(digits[--n]);
    }
};

Input input;
Output output;
Pixel source_row[SCREEN_WIDTH];
Pixel resampled_row[SCREEN_WIDTH];

}  // namespace

extern "C" [[noreturn]] void run_rows() {
    int status = 0;
    uint32_t band_width = 0;
    while (input.number(band_width)) {
        if (band_width < 1 || band_width > 639) {
            status = 2;
            break;
        }
        for (Pixel& p : source_row) {
            uint32_t word = 0;
            if (!input.number(word) || word > 0xFFFF) status = 2;
            p = Pixel(word);
        }
        if (status) break;
        int16_t n = resample_row(source_row, resampled_row, int16_t(band_width));
        output.number(uint32_t(n));
        for (int16_t j = 0; j < n; ++j) {
            output.put(' ');
            output.number(resampled_row[j]);
        }
        output.put('\n');
    }
    output.flush();
    system_call(SYS_EXIT, status, 0, 0);
    __builtin_unreachable();
}

// The process entry.
__asm__(
    "    .text\n"
    "    .globl _start\n"
    "_start:\n"
    "    andl $-16, %esp\n"
    "    call run_rows\n");
