// The DOS back end of the seam, DOS side: files, console, key and exit
// through int 21h. DOS reports a failure with the carry flag set and an
// error code in AX; the seam turns that into -1, 0 or a zero result.
//  [X] DOS files       [X] console, key, exit
#include "platform/platform.h"
#include "platform/shared_numbers.h"

// The vectors stand in the asm text; this ties them to the shared numbers.
static_assert(DOS_INTERRUPT == 0x21, "the int 21h below");

namespace {

const int16_t STANDARD_OUTPUT = 1;

// The registers of one int 21h call: AX, BX, CX and DX go in and come back,
// DS:DX and ES:DI point into our segment, where DS = ES already.
struct DosCall {
    uint16_t ax, bx, cx, dx, di;
};

// Returns true when DOS cleared the carry flag.
bool dos(DosCall& call) {
    bool failed;
    __asm__ volatile("int $0x21"
                     : "+a"(call.ax), "+b"(call.bx), "+c"(call.cx), "+d"(call.dx), "=@ccc"(failed)
                     : "D"(call.di)
                     : "memory");
    return !failed;
}

uint16_t near_pointer(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

uint16_t length_of(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

int16_t open_with(uint16_t function, uint16_t cx, const char* name) {
    DosCall call = {function, 0, cx, near_pointer(name), 0};
    return dos(call) ? int16_t(call.ax) : int16_t(-1);
}

uint16_t transfer(uint8_t function, int16_t handle, const void* buffer, uint16_t count) {
    DosCall call = {uint16_t(function << 8), uint16_t(handle), count, near_pointer(buffer), 0};
    return dos(call) ? call.ax : 0;
}

}  // namespace

int16_t platform_open_read(const char* name) {
    return open_with(uint16_t(DOS_OPEN << 8), 0, name);  // AL = 0: read only
}

int16_t platform_create(const char* name) {
    return open_with(uint16_t(DOS_CREATE << 8), 0, name);  // CX = 0: normal attributes
}

int platform_seek(int16_t handle, uint32_t offset) {
    // AL = 0: from the start of the file, offset in CX:DX.
    DosCall call = {uint16_t(DOS_SEEK << 8), uint16_t(handle), uint16_t(offset >> 16), uint16_t(offset), 0};
    return dos(call);
}

uint16_t platform_read(int16_t handle, void* buffer, uint16_t count) {
    return transfer(DOS_READ, handle, buffer, count);
}

uint16_t platform_write(int16_t handle, const void* buffer, uint16_t count) {
    // A write of no bytes would cut the file at its current position.
    if (count == 0) return 0;
    return transfer(DOS_WRITE, handle, buffer, count);
}

int platform_close(int16_t handle) {
    DosCall call = {uint16_t(DOS_CLOSE << 8), uint16_t(handle), 0, 0, 0};
    return dos(call);
}

int platform_rename(const char* from, const char* to) {
    // DS:DX the old name, ES:DI the new; DOS refuses a name in use.
    DosCall call = {uint16_t(DOS_RENAME << 8), 0, 0, near_pointer(from), near_pointer(to)};
    return dos(call);
}

int platform_delete(const char* name) {
    DosCall call = {uint16_t(DOS_DELETE << 8), 0, 0, near_pointer(name), 0};
    return dos(call);
}

void platform_console_line(const char* text) {
    static const char LINE_END[] = "\r\n";
    platform_write(STANDARD_OUTPUT, text, length_of(text));
    platform_write(STANDARD_OUTPUT, LINE_END, 2);
}

uint8_t platform_read_key(void) {
    DosCall call = {uint16_t(DOS_READ_KEY << 8), 0, 0, 0, 0};
    dos(call);
    return uint8_t(call.ax);
}

void platform_exit(uint8_t status) {
    __asm__ volatile("int $0x21" : : "a"(uint16_t(DOS_EXIT << 8 | status)));
    __builtin_unreachable();
}
