// The host back end of the seam: each platform_ call goes to the current
// virtual PC, after a check of the contract that the DOS back end relies on
// without checking.
//  [X] video BIOS      [X] port output      [X] window store and copies
//  [X] ROM bytes       [X] DOS files        [X] memory, console, key, exit
//  [X] far calls into the video BIOS        [X] the kept VESA window
//  [X] the command tail
#include "platform/host/host_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/platform.h"

namespace {

thread_local pc::VirtualPc* current_pc = nullptr;
// The VESA window the program chose on the current PC, as the DOS back end
// keeps it for the run.
thread_local std::optional<platform_vesa_window> kept_window;

// Every platform call starts here: an end asked for by whoever watches the
// run stops the program at its next call.
pc::VirtualPc& machine() {
    if (!current_pc) {
        std::fputs("quarvel: internal error: a platform call with no virtual PC attached\n", stderr);
        std::abort();
    }
    if (current_pc->dos.end_requested()) current_pc->dos.end_as_requested();
    return *current_pc;
}

// A broken contract is a fault in the system code: stop at once, loudly.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "quarvel: internal error: window contract broken: %s\n", what);
    std::abort();
}

void check_run(uint16_t offset, uint16_t count) {
    require(offset % 2 == 0, "odd window offset");
    require(uint32_t(offset) + 2u * count <= pc::WINDOW_SIZE, "copy runs past the end of the window");
}

}  // namespace

namespace host {

CurrentPc::CurrentPc(pc::VirtualPc& pc) : previous_(current_pc) {
    current_pc = &pc;
    kept_window.reset();
}
CurrentPc::~CurrentPc() {
    current_pc = previous_;
    kept_window.reset();
}

}  // namespace host

void platform_video_bios(platform_registers* regs) {
    pc::Registers r{regs->ax, regs->bx, regs->cx, regs->dx};
    machine().bios.interrupt_10h(r);
    *regs = {r.ax, r.bx, r.cx, r.dx};
}

void platform_video_bios_block(platform_registers* regs, void* block) {
    require(block != nullptr, "no block for the video BIOS");
    pc::Registers r{regs->ax, regs->bx, regs->cx, regs->dx};
    machine().bios.interrupt_10h(r, {static_cast<uint8_t*>(block), VBE_MODE_INFO_SIZE});
    *regs = {r.ax, r.bx, r.cx, r.dx};
}

void platform_far_call(uint16_t segment, uint16_t offset, platform_registers* regs) {
    pc::Registers r{regs->ax, regs->bx, regs->cx, regs->dx};
    if (!machine().bios.far_call(segment, offset, r)) {
        // Only the video BIOS's routines exist here; a real PC would run
        // whatever lies at the address.
        std::fprintf(stderr, "quarvel: internal error: a far call to %04X:%04X, where the virtual PC has no code\n",
                     segment, offset);
        std::abort();
    }
    *regs = {r.ax, r.bx, r.cx, r.dx};
}

void platform_keep_vesa_window(const platform_vesa_window* window) {
    machine();
    kept_window = *window;
}

int platform_kept_vesa_window(platform_vesa_window* window) {
    machine();
    if (!kept_window) return 0;
    *window = *kept_window;
    return 1;
}

void platform_command_tail(char* text, uint16_t size) {
    require(size > 0, "no room for the command tail");
    const std::string& tail = machine().dos.command_tail();
    size_t count = std::min<size_t>(tail.size(), size - 1u);
    std::memcpy(text, tail.data(), count);
    text[count] = 0;
}

void platform_port_out16(uint16_t port, uint16_t value) { machine().adapter.port_out16(port, value); }

void platform_window_store(uint16_t offset, uint16_t word) {
    require(offset % 2 == 0, "odd window offset");
    machine().adapter.window_store(offset, word);
}

void platform_window_copy_in(uint16_t offset, const uint16_t* buffer, uint16_t count) {
    check_run(offset, count);
    machine().adapter.window_copy_in(offset, {buffer, count});
}

void platform_window_copy_out(uint16_t offset, uint16_t* buffer, uint16_t count) {
    check_run(offset, count);
    machine().adapter.window_copy_out(offset, {buffer, count});
}

uint8_t platform_far_byte(uint16_t segment, uint16_t offset) { return machine().rom.byte(segment, offset); }

int16_t platform_open_read(const char* name) { return machine().dos.open_read(name); }
int16_t platform_create(const char* name) { return machine().dos.create(name); }
int platform_seek(int16_t handle, uint32_t offset) { return machine().dos.seek(handle, offset); }
uint16_t platform_read(int16_t handle, void* buffer, uint16_t count) { return machine().dos.read(handle, buffer, count); }
uint16_t platform_write(int16_t handle, const void* buffer, uint16_t count) {
    return machine().dos.write(handle, buffer, count);
}
int platform_close(int16_t handle) { return machine().dos.close(handle); }
int platform_rename(const char* from, const char* to) { return machine().dos.rename(from, to); }
int platform_delete(const char* name) { return machine().dos.remove(name); }

void* platform_allocate(uint16_t bytes) { return machine().dos.allocate(bytes); }
void platform_release(void* block) { machine().dos.release(block); }

void platform_console_line(const char* text) { machine().dos.console_line(text); }
uint8_t platform_read_key(void) { return machine().dos.read_key(); }
void platform_exit(uint8_t status) { machine().dos.exit(status); }
