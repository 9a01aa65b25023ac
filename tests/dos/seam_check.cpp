// The DOS back end checked in DOSBox: a DOS program of its own, built like
// the executable proper, that calls every function of the seam and writes
// one line for each check that fails. It ends with a blank line (a line end
// alone) and "seam checks passed", or the number of failures, which is
// also its exit status. Its key reads come from standard input: "Qz".
#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "platform/shared_numbers.h"

extern "C" {
void* memset(void* target, int value, size_t count);
void* memcpy(void* target, const void* source, size_t count);
void* memmove(void* target, const void* source, size_t count);
int memcmp(const void* a, const void* b, size_t count);
}

namespace {

int failures = 0;

void append(char*& at, const char* text) {
    while (*text) *at++ = *text++;
}

void append_hex(char*& at, uint32_t value) {
    const char* digits = "0123456789ABCDEF";
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) *at++ = digits[(value >> shift) & 15];
    *at++ = 'h';
}

// One line for a failed check: what was checked and, where a value was
// compared, what came and what was due.
void report_failure(const char* what, bool with_values, uint32_t got, uint32_t wanted) {
    ++failures;
    char line[160];
    char* at = line;
    append(at, "FAIL ");
    append(at, what);
    if (with_values) {
        append(at, ": got ");
        append_hex(at, got);
        append(at, ", wanted ");
        append_hex(at, wanted);
    }
    *at = 0;
    platform_console_line(line);
}

void check(bool holds, const char* what) {
    if (!holds) report_failure(what, false, 0, 0);
}

void check_value(bool holds, const char* what, uint32_t got, uint32_t wanted) {
    if (!holds) report_failure(what, true, got, wanted);
}

void check_equal(uint32_t got, uint32_t wanted, const char* what) { check_value(got == wanted, what, got, wanted); }

uint16_t near(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

// --- Memory ---------------------------------------------------------------

void check_heap() {
    const uint16_t sizes[] = {1, 2, 3, 1280, 1282, 4000, 0};
    const int count = sizeof sizes / sizeof sizes[0];
    uint8_t* blocks[count];
    uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        blocks[i] = static_cast<uint8_t*>(platform_allocate(sizes[i]));
        check_value(blocks[i] != nullptr, "allocate small block", sizes[i], 1);
        if (blocks[i]) memset(blocks[i], 0x11 * (i + 1), sizes[i]);
        total += sizes[i] + 4u;
    }
    // Each block still holds its own pattern: no two overlap.
    for (int i = 0; i < count; ++i)
        for (uint16_t k = 0; blocks[i] && k < sizes[i]; ++k)
            if (blocks[i][k] != uint8_t(0x11 * (i + 1))) {
                check_value(false, "blocks overlap", near(blocks[i]) + k, i);
                break;
            }
    for (int i = 0; i < count; ++i) platform_release(blocks[i]);
    platform_release(nullptr);

    // The freed neighbours merge again: one block as big as all of them
    // fits where the first one was.
    void* merged = platform_allocate(uint16_t(total));
    check_equal(near(merged), near(blocks[0]), "freed blocks merge for a first-fit request");
    platform_release(merged);

    const uint16_t too_big[] = {65535, 65534, 60000};
    for (uint16_t bytes : too_big) check_value(platform_allocate(bytes) == nullptr, "an oversized request gives null", bytes, 0);

    // Fill the heap with 1,000-byte blocks, give them all back, and the
    // same number fits again.
    void* filled[80];
    int first_round = 0;
    while (first_round < 80 && (filled[first_round] = platform_allocate(1000))) ++first_round;
    check_value(first_round > 8 && first_round < 80, "1,000-byte blocks in the heap", first_round, 40);
    for (int i = 0; i < first_round; ++i) platform_release(filled[i]);
    int second_round = 0;
    while (second_round < 80 && (filled[second_round] = platform_allocate(1000))) ++second_round;
    check_equal(second_round, first_round, "1,000-byte blocks after releasing them all");
    for (int i = 0; i < second_round; ++i) platform_release(filled[i]);
}

void check_memory_functions() {
    char a[16], b[16];
    memset(a, 'x', sizeof a);
    memcpy(a + 2, "seam", 4);
    check(memcmp(a, "xxseamxxxxxxxxxx", 16) == 0, "memset and memcpy");
    check(memcmp("abc", "abd", 3) < 0 && memcmp("abd", "abc", 3) > 0 && memcmp("abc", "abc", 3) == 0, "memcmp order");

    // Overlapping moves both ways; the downward one sets the direction flag
    // and must clear it again, or the copy after it would run backwards.
    memcpy(b, "0123456789ABCDEF", 16);
    memmove(b + 3, b, 10);
    check(memcmp(b, "0120123456789DEF", 16) == 0, "memmove to a higher address");
    memcpy(b, "0123456789ABCDEF", 16);
    memmove(b, b + 3, 10);
    check(memcmp(b, "3456789ABCABCDEF", 16) == 0, "memmove to a lower address");
    memcpy(a, "direction flag!!", 16);
    check(memcmp(a, "direction flag!!", 16) == 0, "memcpy after memmove");
}

// --- Files ------------------------------------------------------------------

void write_file(const char* name, const char* text, uint16_t length) {
    int16_t file = platform_create(name);
    check_value(file >= 0, "create", uint16_t(file), 5);
    check_equal(platform_write(file, text, length), length, "write");
    // A write of nothing must not cut the file at the current position
    // (DOS function 40h with CX = 0 would).
    check(platform_seek(file, length / 2) != 0, "seek back into the file");
    check_equal(platform_write(file, text, 0), 0, "write of 0 bytes");
    platform_close(file);
}

void check_files() {
    write_file("SEAM.TMP", "hello world", 11);

    char buffer[16] = {};
    int16_t file = platform_open_read("SEAM.TMP");
    check_value(file >= 0, "open for reading", uint16_t(file), 5);
    check(platform_seek(file, 6) != 0, "seek to 6");
    check_equal(platform_read(file, buffer, 8), 5, "read up to the end");
    check(memcmp(buffer, "world", 5) == 0, "bytes read after the seek");
    check_equal(platform_read(file, buffer, 8), 0, "read at the end");
    check(platform_seek(file, 0) != 0, "seek to 0");
    check_equal(platform_read(file, buffer, 16), 11, "read of the whole file");
    check(memcmp(buffer, "hello world", 11) == 0, "bytes of the whole file");
    platform_close(file);

    check_equal(uint16_t(platform_open_read("NO_SUCH.TMP")), 0xFFFF, "open of a missing file");
    check_equal(uint16_t(platform_read(-1, buffer, 4)), 0, "read from a bad handle");
    check_equal(uint16_t(platform_write(-1, buffer, 4)), 0, "write to a bad handle");

    // Rename refuses a name in use, and works once it is free.
    write_file("SEAM2.TMP", "x", 1);
    check(platform_rename("SEAM.TMP", "SEAM2.TMP") == 0, "rename onto an existing file fails");
    check(platform_delete("SEAM2.TMP") != 0, "delete");
    check(platform_rename("SEAM.TMP", "SEAM2.TMP") != 0, "rename to a free name");
    check_equal(uint16_t(platform_open_read("SEAM.TMP")), 0xFFFF, "open of the old name after rename");
    check(platform_delete("SEAM2.TMP") != 0, "delete of the renamed file");
    check(platform_delete("SEAM2.TMP") == 0, "delete of a missing file fails");

    // Offsets past 64 KiB: the high word goes in CX. A marker written at
    // 70,000 is found there and not at 70,000 mod 65,536.
    const uint32_t far_offset = 70000;
    file = platform_create("SEAM3.TMP");
    check(platform_seek(file, far_offset) != 0, "seek past 64 KiB");
    check_equal(platform_write(file, "MK", 2), 2, "write past 64 KiB");
    platform_close(file);
    file = platform_open_read("SEAM3.TMP");
    check(platform_seek(file, far_offset) != 0, "seek to the marker");
    check(platform_read(file, buffer, 4) == 2 && memcmp(buffer, "MK", 2) == 0, "marker at 70,000");
    check(platform_seek(file, far_offset & 0xFFFF) != 0, "seek to 70,000 mod 65,536");
    check(platform_read(file, buffer, 2) == 2 && memcmp(buffer, "MK", 2) != 0, "no marker at 70,000 mod 65,536");
    platform_close(file);
    platform_delete("SEAM3.TMP");
}

// --- Machine ----------------------------------------------------------------

struct SegmentRegisters {
    uint16_t ds, es, fs, gs, ss;
};

SegmentRegisters segment_registers() {
    SegmentRegisters s;
    __asm__ volatile("movw %%ds, %0\n\tmovw %%es, %1\n\tmovw %%fs, %2\n\tmovw %%gs, %3\n\tmovw %%ss, %4"
                     : "=r"(s.ds), "=r"(s.es), "=r"(s.fs), "=r"(s.gs), "=r"(s.ss));
    return s;
}

void check_segments_kept(const SegmentRegisters& before, const char* after_what) {
    SegmentRegisters now = segment_registers();
    check_value(memcmp(&now, &before, sizeof now) == 0, after_what, uint32_t(now.es) << 16 | now.fs, uint32_t(before.es) << 16 | before.fs);
}

uint16_t current_mode(uint16_t* ah = nullptr) {
    platform_registers regs = {0x0F00, 0, 0, 0};
    platform_video_bios(&regs);
    if (ah) *ah = uint16_t(regs.ax >> 8);
    return uint16_t(regs.ax & 0xFF);
}

void set_mode(uint16_t mode) {
    platform_registers regs = {mode, 0, 0, 0};
    platform_video_bios(&regs);
}

void check_start_up() {
    uint32_t esp;
    uint16_t ds, cs, ss;
    __asm__ volatile("movl %%esp, %0" : "=r"(esp));
    __asm__ volatile("movw %%ds, %0\n\tmovw %%cs, %1\n\tmovw %%ss, %2" : "=r"(ds), "=r"(cs), "=r"(ss));
    check_equal(esp >> 16, 0, "high word of ESP");
    check_value(ds == cs && ss == cs, "one segment for code, data and stack", uint32_t(ds) << 16 | ss, cs);
}

void check_rom_font() {
    // The 8 x 8 glyph of 'A' at F000:FA6E, and the same bytes through
    // FFA6:000E, another name for the same place.
    const uint8_t glyph_a[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    for (uint16_t row = 0; row < 8; ++row) {
        check_equal(platform_far_byte(0xF000, uint16_t(0xFA6E + 8 * 'A' + row)), glyph_a[row], "ROM font byte at F000h");
        check_equal(platform_far_byte(0xFFA6, uint16_t(0x000E + 8 * 'A' + row)), glyph_a[row], "ROM font byte at FFA6h");
    }
}

// Mode 13h shows 64 KiB of video memory at A000h in DOSBox, enough to
// check every window operation up to the window's last word.
void check_window() {
    SegmentRegisters before = segment_registers();
    set_mode(0x13);
    uint16_t columns = 0;
    check_equal(current_mode(&columns), 0x13, "mode after setting 13h");
    check_equal(columns, 40, "columns (AH) that function 0Fh returns");

    uint16_t in[32], out[34];
    for (uint16_t i = 0; i < 32; ++i) in[i] = uint16_t(0x1234 + 0x1111 * i);
    platform_window_copy_in(0xFFC0, in, 32);  // up to the last word
    platform_window_copy_in(0x0100, in, 4);
    platform_window_copy_in(0x0100, in + 8, 0);  // nothing moves
    platform_window_store(0x0000, 0xBEEF);
    platform_window_store(0xFFFE, 0xCAFE);
    check_segments_kept(before, "segment registers after window writes");

    // The guard words on both sides of the copy stay as they were.
    for (uint16_t& word : out) word = 0x5A5A;
    platform_window_copy_out(0xFFC0, out + 1, 32);
    check_segments_kept(before, "segment registers after a window read");
    check_value(out[0] == 0x5A5A && out[33] == 0x5A5A, "copy out stays inside its buffer", out[33], 0x5A5A);
    check_value(memcmp(out + 1, in, 62) == 0, "window words FFC0h to FFFCh", out[1], in[0]);
    check_equal(out[32], 0xCAFE, "window word FFFEh, stored last");
    platform_window_copy_out(0x0000, out, 1);
    check_equal(out[0], 0xBEEF, "window word 0000h");
    platform_window_copy_out(0x0100, out, 4);
    check_value(memcmp(out, in, 8) == 0, "window words 0100h to 0106h", out[0], in[0]);

    // One 16-bit output is two byte outputs: the low byte to 3C8h (the DAC
    // colour to write), the high byte to 3C9h (its red level). Green and
    // blue follow at 3C9h; the high bytes of those go to 3CAh, which VGA
    // ignores. BIOS function 1015h reads the colour back.
    platform_port_out16(0x3C8, 0x2A05);
    platform_port_out16(0x3C9, 0x0015);
    platform_port_out16(0x3C9, 0x0033);
    platform_registers dac = {0x1015, 0x0005, 0, 0};
    platform_video_bios(&dac);
    check_equal(dac.dx >> 8, 0x2A, "DAC red from the high byte of a 16-bit output");
    check_equal(dac.cx, 0x1533, "DAC green and blue");

    // A refused mode must not read back as that mode.
    set_mode(0x72);
    check_value(current_mode() != 0x72, "mode after asking for 72h", current_mode(), 0x13);
    set_mode(0x03);
    check_equal(current_mode(), 0x03, "mode after setting 03h");
    check_segments_kept(before, "segment registers after video BIOS calls");
}

// DOSBox's default card has the VESA BIOS Extensions: the mode block comes
// at ES:DI, the window function it names takes a far call and moves the
// window as 4F05h reports it; the kept window comes back as kept.
void check_vesa() {
    SegmentRegisters before = segment_registers();
    uint8_t block[VBE_MODE_INFO_SIZE + 2];
    memset(block, 0xEE, sizeof block);
    platform_registers info = {0x4F01, 0, 0x0110, 0};
    platform_video_bios_block(&info, block);
    check_segments_kept(before, "segment registers after int 10h with a block");
    check_equal(info.ax, 0x004F, "4F01h for mode 110h");
    check_equal(uint16_t(block[0x12] | block[0x13] << 8), 640, "mode 110h's width in the block at ES:DI");
    check_equal(block[VBE_MODE_INFO_SIZE], 0xEE, "4F01h stays inside its block");
    uint16_t function_offset = uint16_t(block[0x0C] | block[0x0D] << 8);
    uint16_t function_segment = uint16_t(block[0x0E] | block[0x0F] << 8);
    check(function_segment != 0, "a window function in the mode block");

    platform_registers set = {0x4F02, 0x0110, 0, 0};
    platform_video_bios(&set);
    check_equal(set.ax, 0x004F, "4F02h to mode 110h");
    platform_registers move = {0, 0x0000, 0, 3};  // BH = 0: set window A to position 3
    platform_far_call(function_segment, function_offset, &move);
    check_segments_kept(before, "segment registers after the window function");
    platform_registers where = {0x4F05, 0x0100, 0, 0};
    platform_video_bios(&where);
    check_equal(where.dx, 3, "window position after the window function");
    set_mode(0x03);

    platform_vesa_window window;
    check(!platform_kept_vesa_window(&window), "no VESA window kept at the start");
    const platform_vesa_window kept = {1, 16, function_segment, function_offset};
    platform_keep_vesa_window(&kept);
    check(platform_kept_vesa_window(&window) && memcmp(&window, &kept, sizeof window) == 0, "the kept VESA window");
}

// The command tail as DOSBox's shell writes it for " /SEAM x" (the
// redirections taken out, perhaps a space left behind).
void check_command_tail() {
    char tail[128];
    platform_command_tail(tail, sizeof tail);
    check(memcmp(tail, " /SEAM x", 8) == 0 && (tail[8] == 0 || tail[8] == ' '), "command tail");
    char cut[4];
    platform_command_tail(cut, sizeof cut);
    check(memcmp(cut, " /S", 4) == 0, "command tail cut to its room");
}

void check_keys() {
    check_equal(platform_read_key(), 'Q', "first key");
    check_equal(platform_read_key(), 'z', "second key");
}

}  // namespace

int main(void) {
    check_start_up();
    check_heap();
    check_memory_functions();
    check_files();
    check_rom_font();
    check_window();
    check_vesa();
    check_command_tail();
    check_keys();

    platform_console_line("");
    if (failures == 0) {
        platform_console_line("seam checks passed");
    } else {
        char line[32];
        char* at = line;
        append_hex(at, uint32_t(failures));
        append(at, " seam checks failed");
        *at = 0;
        platform_console_line(line);
    }
    platform_exit(uint8_t(failures > 255 ? 255 : failures));
}
