// The emulated 386 on the virtual PC. Unicorn delivers every interrupt,
// software or CPU exception, to one hook: int 10h, 20h and 21h are served
// here, any other goes through the program's own vector when it set one;
// OUT and IN arrive through instruction hooks; the window, the ROM and the
// empty bus are memory-mapped I/O regions (a REP MOVSW between the window
// and memory is done whole, word_copy.h); conventional memory is host
// memory mapped in place, its stores on a short path (store_path.cpp).
// The CPU runs in slices of host time, so that whatever the program does,
// the run's watchers are served between them; an encoding the library
// cannot translate (it aborts) is caught and made the invalid-opcode
// exception a 386 raises.
#include "pc/cpu386/cpu386.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "pc/cpu386/checked_blocks.h"
#include "pc/cpu386/code_segment.h"
#include "pc/cpu386/dos_interrupt.h"
#include "pc/cpu386/dos_memory.h"
#include "pc/cpu386/store_path.h"
#include "pc/cpu386/word_copy.h"

namespace pc::cpu386 {

namespace {

constexpr uint32_t WINDOW_BASE = 0xA0000;
constexpr uint32_t EMPTY_BUS_BASE = 0xB0000, EMPTY_BUS_END = 0xF0000;
// A VESA card's ROM page with its window function, a lone RETF whose
// work the video BIOS does as the call reaches it.
constexpr uint32_t VIDEO_ROM_BASE = uint32_t(WINDOW_FUNCTION_SEGMENT) * 16, VIDEO_ROM_PAGE = 0x1000;
constexpr uint32_t WINDOW_FUNCTION_AT = VIDEO_ROM_BASE + WINDOW_FUNCTION_OFFSET;
constexpr uint8_t RETF = 0xCB;
constexpr uint16_t COMMAND_TAIL_AT = 0x80, COMMAND_TAIL_BYTES = 0x80;  // in the PSP
constexpr size_t VBE_BLOCK_LIMIT = 512;  // the most a VBE function fills at ES:DI
constexpr uint32_t ROM_BASE = 0xF0000, ROM_SIZE = 0x10000;
// With the A20 line on, FFFF:0010 to FFFF:FFFF reach past 1 MiB.
constexpr uint32_t HIGH_BUS_BASE = 0x100000, HIGH_BUS_SIZE = 0x10000;
constexpr uint64_t NEVER = ~uint64_t(0);  // an end address no real-mode code reaches
constexpr uint32_t SEGMENT_SIZE = 0x10000;
// How far before its bytes a translated block may start: the library's
// blocks cross at most one 4 KiB page boundary.
constexpr uint32_t MAX_BLOCK_REACH = 0x1000;
constexpr uint8_t DOS_READ_FUNCTION = 0x3F;
// How long the CPU runs before the watchers are served: short enough for a
// key or a signal to feel immediate, long enough to cost nothing.
constexpr auto SLICE = std::chrono::milliseconds(10);
// Where every interrupt vector points until the program sets its own: the
// PC BIOS's dummy handler (an IRET in every compatible BIOS).
constexpr uint16_t DEFAULT_VECTOR_SEGMENT = 0xF000, DEFAULT_VECTOR_OFFSET = 0xFF53;
constexpr uint32_t INVALID_OPCODE = 6, GENERAL_PROTECTION = 13;
constexpr uint32_t FLAG_TF = 0x100, FLAG_IF = 0x200, FLAG_DF = 0x400;
constexpr uint16_t WINDOW_SEGMENT = WINDOW_BASE / 16;
constexpr int CODE_BYTES_SHOWN = 6;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string address(uint16_t segment, uint32_t offset) {
    return hex(segment, 4) + ":" + (offset > 0xFFFF ? hex(offset, 8) : hex(offset, 4));
}

// Unicorn's translator gives up on a few invalid encodings with abort();
// while it translates, SIGABRT jumps back to the run instead.
sigjmp_buf* translating = nullptr;
struct sigaction previous_abort_action;

void on_abort(int) {
    if (translating) siglongjmp(*translating, 1);
    // Not ours: the abort goes on as it was going to.
    sigaction(SIGABRT, &previous_abort_action, nullptr);
    raise(SIGABRT);
}

// Marks the end of each slice of host time, from a thread of its own; the
// CPU looks at the mark before each block it runs (stopping it from here
// could catch it half-way through one) and serves the watchers there.
class SliceTimer {
public:
    SliceTimer() : thread_([this] { loop(); }) {}
    ~SliceTimer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void start() { expired_.store(false, std::memory_order_relaxed); }
    bool expired() const { return expired_.load(std::memory_order_relaxed); }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (!quit_)
            if (!wake_.wait_for(lock, SLICE, [this] { return quit_; })) expired_.store(true, std::memory_order_relaxed);
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::atomic<bool> expired_ = false;
    std::thread thread_;
};

// The exceptions a real-mode 386 with an x87 can raise.
const char* exception_name(uint32_t vector) {
    switch (vector) {
        case 0: return "divide error (#DE)";
        case 1: return "debug trap (#DB)";
        case 5: return "BOUND range exceeded (#BR)";
        case 6: return "invalid opcode (#UD)";
        case 7: return "coprocessor not available (#NM)";
        case 8: return "double fault (#DF)";
        case 12: return "stack fault (#SS)";
        case 13: return "general protection fault (#GP)";
        case 16: return "x87 error (#MF)";
        default: return nullptr;
    }
}

void check(uc_err error, const char* what) {
    if (error != UC_ERR_OK)
        throw Stopped(std::string("the emulated 386 could not ") + what + ": " + uc_strerror(error));
}

// Whether a 386 refuses the instruction at code with #UD where the
// library's translator gives up or takes it as a later processor would: a
// far call or jump through a register (FF /3, FF /5 with a register
// operand), LOCK on anything but a read-modify-write of memory, RDTSC and
// RDTSCP.
bool refused_by_386(const uint8_t* code, size_t size) {
    size_t at = 0;
    bool lock = false;
    for (; at < size; ++at) {
        uint8_t b = code[at];
        if (b == 0xF0) lock = true;
        else if (b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E && b != 0x64 && b != 0x65 && b != 0x66 &&
                 b != 0x67 && b != 0xF2 && b != 0xF3)
            break;
    }
    if (at + 2 >= size) return false;
    uint8_t op = code[at];
    bool two_byte = op == 0x0F;
    if (two_byte) op = code[++at];
    uint8_t modrm = code[at + 1];
    bool memory = (modrm >> 6) != 3;
    uint8_t reg = (modrm >> 3) & 7;
    if (!two_byte && op == 0xFF && !memory && (reg == 3 || reg == 5)) return true;
    if (two_byte && (op == 0x31 || (op == 0x01 && modrm == 0xF9))) return true;  // RDTSC, RDTSCP
    if (!lock) return false;
    bool lockable;
    if (two_byte) {
        lockable = op == 0xAB || op == 0xB3 || op == 0xBB || (op == 0xBA && reg >= 5);  // BTS, BTR, BTC
    } else {
        switch (op) {
            case 0x00: case 0x01: case 0x08: case 0x09: case 0x10: case 0x11: case 0x18: case 0x19:
            case 0x20: case 0x21: case 0x28: case 0x29: case 0x30: case 0x31: case 0x86: case 0x87:
                lockable = true; break;
            case 0x80: case 0x81: case 0x83: lockable = reg != 7; break;  // not CMP
            case 0xF6: case 0xF7: lockable = reg == 2 || reg == 3; break;  // NOT, NEG
            case 0xFE: case 0xFF: lockable = reg <= 1; break;  // INC, DEC
            default: lockable = false;
        }
    }
    return !(lockable && memory);
}

}  // namespace

struct Cpu386::Engine {
    explicit Engine(Cpu386& cpu)
        : cpu(cpu), pc(cpu.pc_), blocks(PSP_SEGMENT, MEMORY_END_SEGMENT), dos(pc.dos, cpu.memory_, blocks) {}
    ~Engine() {
        if (uc) uc_close(uc);
    }

    // An interrupt to deliver through the program's vector table before
    // the CPU goes on, or to end the run with when the vector is still the
    // PC's own; ip is where it returns to.
    struct Interrupt {
        uint32_t vector;
        uint32_t ip;
        bool software;
        const char* detail = nullptr;  // what a CPU fault's message adds
    };

    Cpu386& cpu;
    VirtualPc& pc;
    uc_engine* uc = nullptr;
    DosMemory blocks;
    DosInterrupt dos;
    uint32_t mapped_bank = ~0u;  // for WindowMapping::remapped_ram
    alignas(4096) std::array<uint8_t, VIDEO_ROM_PAGE> video_rom{};
    // The instruction on_instruction is called for: inside that hook
    // Unicorn holds the linear address in EIP, not the offset.
    std::optional<uint32_t> hooked_instruction;

    // How the run ended, set by the hooks before they stop the CPU.
    std::optional<ProgramEnd> end;
    std::string stop_message;
    std::exception_ptr failure;
    std::optional<Interrupt> pending;
    SliceTimer* timer = nullptr;  // while the program runs
    CodeSegment code_segment;  // CS for the block hook
    CheckedBlocks checked_blocks;
    // Only where translated code cannot change unseen (store_path.h).
    bool remember_blocks = stores_take_the_short_path();
    // A far call or jump through a register ends a block, and the library
    // translates it into garbage: such a block is stopped before it runs
    // and then run one instruction at a time.
    std::optional<std::pair<uint32_t, uint32_t>> suspect_block;  // linear start, size
    bool stepping = false;
    // The library takes RDTSC, RDTSCP and a LOCK on CMP inside a block as it
    // finds them. So the first time a block starts at an address, its bytes
    // are looked at: one that may hold such an instruction (F0h, 0Fh 31h,
    // 0Fh 01h) runs one instruction at a time once, as suspect blocks do.
    // One bit a linear start address; a DOS read into memory forgets the
    // blocks it may have overwritten.
    std::vector<uint64_t> looked_at = std::vector<uint64_t>((CONVENTIONAL_MEMORY_SIZE + SEGMENT_SIZE) / 64 + 1);

    bool first_look(uint64_t at) {
        if (at / 64 >= looked_at.size()) return false;
        uint64_t bit = uint64_t(1) << (at % 64);
        bool first = !(looked_at[at / 64] & bit);
        looked_at[at / 64] |= bit;
        return first;
    }
    void forget_looks(uint32_t from, uint32_t count) {
        // A block that starts a little before the bytes read may run into them.
        uint32_t start = from > MAX_BLOCK_REACH ? from - MAX_BLOCK_REACH : 0;
        for (uint64_t at = start; at < uint64_t(from) + count && at / 64 < looked_at.size(); ++at)
            looked_at[at / 64] &= ~(uint64_t(1) << (at % 64));
    }
    bool may_hold_refused(uint16_t cs, uint64_t offset, uint32_t size) const {
        for (uint32_t i = 0; i < size; ++i) {
            uint8_t b = code_byte(cs, uint32_t(offset + i));
            if (b == 0xF0) return true;
            if (b == 0x0F && i + 1 < size) {
                uint8_t next = code_byte(cs, uint32_t(offset + i + 1));
                if (next == 0x31 || next == 0x01) return true;
            }
        }
        return false;
    }

    uint16_t reg16(int which) const {
        uint16_t value = 0;
        uc_reg_read(uc, which, &value);
        return value;
    }
    uint32_t reg32(int which) const {
        uint32_t value = 0;
        uc_reg_read(uc, which, &value);
        return value;
    }
    void set16(int which, uint16_t value) { uc_reg_write(uc, which, &value); }
    void set32(int which, uint32_t value) { uc_reg_write(uc, which, &value); }

    // The byte at cs:ip, or 0 when it is outside conventional memory.
    uint8_t code_byte(uint16_t cs, uint32_t ip) const {
        uint32_t at = linear_address(cs, uint16_t(ip));
        return at < CONVENTIONAL_MEMORY_SIZE ? cpu.memory_.data()[at] : 0;
    }
    std::string code_bytes(uint16_t cs, uint32_t ip) const {
        std::string text;
        for (int i = 0; i < CODE_BYTES_SHOWN; ++i) text.append(i ? " " : "").append(hex(code_byte(cs, ip + i), 2));
        return text;
    }

    // The vector the program set for an interrupt, or none while it is the
    // PC's default.
    std::optional<std::pair<uint16_t, uint16_t>> own_vector(uint32_t vector) const {
        uint16_t offset = cpu.memory_.word(vector * 4), segment = cpu.memory_.word(vector * 4 + 2);
        if (segment == DEFAULT_VECTOR_SEGMENT && offset == DEFAULT_VECTOR_OFFSET) return std::nullopt;
        return std::pair{segment, offset};
    }

    void stop(std::string message) {
        if (stop_message.empty()) stop_message = std::move(message);
        uc_emu_stop(uc);
    }

    // Runs body, turning the program's end and any failure into a stop:
    // nothing may unwind through Unicorn's frames. The bus clock's tick
    // hook may end the run from inside any window access or port output
    // (a front end closed), the DOS services from inside a call.
    // An end asked for by whoever watches the run stops the program as
    // soon as the call that asked returns.
    template <typename Body>
    void guarded(Body body) {
        try {
            body();
            if (pc.dos.end_requested()) pc.dos.end_as_requested();
        } catch (const ProgramEnd& e) {
            if (!end && !failure) end = e;
            uc_emu_stop(uc);
        } catch (...) {
            if (!failure) failure = std::current_exception();
            uc_emu_stop(uc);
        }
    }

    Registers bios_registers() const {
        return {reg16(UC_X86_REG_AX), reg16(UC_X86_REG_BX), reg16(UC_X86_REG_CX),
                reg16(UC_X86_REG_DX), reg16(UC_X86_REG_ES), reg16(UC_X86_REG_DI)};
    }
    void set_bios_registers(const Registers& r) {
        set16(UC_X86_REG_AX, r.ax);
        set16(UC_X86_REG_BX, r.bx);
        set16(UC_X86_REG_CX, r.cx);
        set16(UC_X86_REG_DX, r.dx);
        // A window move changes what the window shows.
        if (cpu.options_.window == WindowMapping::remapped_ram) map_bank();
    }

    void video_bios(uint16_t cs, uint32_t ip) {
        Registers r = bios_registers();
        // The memory at ES:DI, for the VBE functions that fill a block.
        uint32_t at = linear_address(r.es, r.di);
        std::span<uint8_t> block;
        if (at < CONVENTIONAL_MEMORY_SIZE)
            block = {cpu.memory_.data() + at, std::min<size_t>(VBE_BLOCK_LIMIT, CONVENTIONAL_MEMORY_SIZE - at)};
        if (!pc.bios.interrupt_10h(r, block)) {
            // VBE functions are named by AX, the others by AH.
            std::string function = (r.ax >> 8) == 0x4F ? hex(r.ax, 4) : hex(r.ax >> 8, 2);
            stop("int 10h function " + function + "h at " + address(cs, ip - 2) +
                 " is not provided by the virtual PC's video BIOS");
            return;
        }
        if (uint8_t(r.ax >> 8) == 0 && !block.empty()) uc_ctl_remove_cache(uc, at, uint64_t(at) + block.size());
        set_bios_registers(r);
    }

    // A far call has reached the window function, whose RETF comes next.
    void window_function() {
        Registers r = bios_registers();
        pc.bios.far_call(WINDOW_FUNCTION_SEGMENT, WINDOW_FUNCTION_OFFSET, r);
        set_bios_registers(r);
    }

    void dos_call(uint16_t cs, uint32_t ip) {
        DosRegisters r;
        r.ax = reg16(UC_X86_REG_AX);
        r.bx = reg16(UC_X86_REG_BX);
        r.cx = reg16(UC_X86_REG_CX);
        r.dx = reg16(UC_X86_REG_DX);
        r.di = reg16(UC_X86_REG_DI);
        r.ds = reg16(UC_X86_REG_DS);
        r.es = reg16(UC_X86_REG_ES);
        if (auto missing = dos.call(r)) {
            stop(*missing + " at " + address(cs, ip - 2) + " is not provided by the virtual PC's DOS");
            return;
        }
        if (uint8_t(reg16(UC_X86_REG_AX) >> 8) == DOS_READ_FUNCTION && !r.carry)
            forget_looks(linear_address(r.ds, r.dx), r.ax);
        set16(UC_X86_REG_AX, r.ax);
        set16(UC_X86_REG_BX, r.bx);
        set16(UC_X86_REG_CX, r.cx);
        set16(UC_X86_REG_DX, r.dx);
        uint32_t flags = reg32(UC_X86_REG_EFLAGS);
        set32(UC_X86_REG_EFLAGS, r.carry ? flags | 1u : flags & ~1u);
    }

    void interrupt(uint32_t vector) {
        uint16_t cs = reg16(UC_X86_REG_CS);
        uint32_t ip = reg32(UC_X86_REG_EIP);
        // A software interrupt leaves IP behind its two bytes, CD nn; a CPU
        // exception leaves IP on the instruction that raised it.
        bool software = code_byte(cs, ip - 2) == 0xCD && code_byte(cs, ip - 1) == vector;
        if (software && vector == VIDEO_BIOS_INTERRUPT) return video_bios(cs, ip);
        if (software && vector == DOS_INTERRUPT) return dos_call(cs, ip);
        if (vector == DOS_TERMINATE_INTERRUPT && software) {
            dos.flush_console();
            pc.dos.exit(0);
        }
        // Anything else goes to the program's own handler, between slices.
        pending = Interrupt{vector, ip, software};
        uc_emu_stop(uc);
    }

    // What ends the run when an interrupt reaches a vector the program
    // never set.
    std::string unhandled(const Interrupt& i, uint16_t cs) const {
        if (i.software)
            return "interrupt " + hex(i.vector, 2) + "h at " + address(cs, i.ip - 2) +
                   " has no handler on the virtual PC";
        if (i.vector == 3 && code_byte(cs, i.ip - 1) == 0xCC) return "breakpoint (int 3) at " + address(cs, i.ip - 1);
        if (i.vector == 4 && code_byte(cs, i.ip - 1) == 0xCE) return "overflow trap (into) at " + address(cs, i.ip - 1);
        const char* name = exception_name(i.vector);
        std::string text = "CPU fault: " + (name ? std::string(name) : "exception " + hex(i.vector, 2) + "h") +
                           " at " + address(cs, i.ip);
        if (i.vector == INVALID_OPCODE) text += " (code " + code_bytes(cs, i.ip) + ")";
        if (i.detail) text += std::string(": ") + i.detail;
        return text;
    }

    // Delivers an interrupt as a real-mode 386 does: FLAGS, CS and IP
    // pushed, IF and TF cleared, CS:IP from the vector. False when the
    // vector is still the PC's own.
    bool deliver(const Interrupt& i) {
        auto vector = own_vector(i.vector);
        if (!vector) return false;
        uint16_t ss = reg16(UC_X86_REG_SS), sp = reg16(UC_X86_REG_SP);
        uint32_t flags = reg32(UC_X86_REG_EFLAGS);
        for (uint16_t word : {uint16_t(flags), reg16(UC_X86_REG_CS), uint16_t(i.ip)}) {
            sp = uint16_t(sp - 2);
            cpu.memory_.set_word(linear_address(ss, sp), word);
        }
        set16(UC_X86_REG_SP, sp);
        set32(UC_X86_REG_EFLAGS, flags & ~(FLAG_IF | FLAG_TF));
        set16(UC_X86_REG_CS, vector->first);
        set32(UC_X86_REG_EIP, vector->second);
        return true;
    }

    void port_out(uint32_t port, int size, uint32_t value) {
        switch (size) {
            case 1: pc.adapter.port_out8(uint16_t(port), uint8_t(value)); break;
            case 2: pc.adapter.port_out16(uint16_t(port), uint16_t(value)); break;
            default:  // a doubleword reaches four ports, as two words
                pc.adapter.port_out16(uint16_t(port), uint16_t(value));
                pc.adapter.port_out16(uint16_t(port + 2), uint16_t(value >> 16));
        }
        if (cpu.options_.window == WindowMapping::remapped_ram) map_bank();
    }

    // WindowMapping::remapped_ram: the bank the adapter shows, as memory.
    // Banks that run past the end of video memory are not mapped there.
    void map_bank() {
        uint32_t bank = pc.adapter.bank();
        if (bank == mapped_bank) return;
        size_t start = size_t(bank) * pc.adapter.model().window_granularity();
        if (start + WINDOW_SIZE > VIDEO_MEMORY_SIZE) return;
        if (mapped_bank != ~0u) check(uc_mem_unmap(uc, WINDOW_BASE, WINDOW_SIZE), "unmap the window");
        uint8_t* memory = pc.adapter.video_memory_for_tests().data() + start;
        check(uc_mem_map_ptr(uc, WINDOW_BASE, WINDOW_SIZE, UC_PROT_READ | UC_PROT_WRITE, memory), "map the window");
        mapped_bank = bank;
    }

    // The window in words, as the adapter serves it; a lone byte is a word
    // read and, for a store, written back with the other byte unchanged.
    uint64_t window_read(uint16_t offset, unsigned size) {
        if (size == 1) return pc.adapter.window_load(offset) & 0xFF;
        uint64_t value = 0;
        for (unsigned i = 0; i < size; i += 2)
            value |= uint64_t(pc.adapter.window_load(uint16_t(offset + i))) << (8 * i);
        return value;
    }
    void window_write(uint16_t offset, unsigned size, uint64_t value) {
        if (size == 1) {
            uint16_t word = pc.adapter.window_load(offset);
            pc.adapter.window_store(offset, uint16_t((word & 0xFF00) | (value & 0xFF)));
            return;
        }
        for (unsigned i = 0; i < size; i += 2)
            pc.adapter.window_store(uint16_t(offset + i), uint16_t(value >> (8 * i)));
    }

    // A REP MOVSW between the window and conventional memory, done whole
    // (word_copy.h). Anything else (the window on both sides or neither,
    // DF set, SI or DI wrapping, memory past 640 KiB, an odd offset in the
    // window, where the engine splits each word into bytes) runs a word a
    // block.
    void copy_words(int source_register) {
        if (cpu.options_.copies != WindowCopies::whole || cpu.options_.window != WindowMapping::mmio) return;
        if (pending || end || failure) return;  // the CPU is stopping: not a word more than one by one
        uint32_t count = reg16(UC_X86_REG_CX);
        if (count == 0 || (reg32(UC_X86_REG_EFLAGS) & FLAG_DF)) return;
        uint16_t es = reg16(UC_X86_REG_ES), source = reg16(source_register);
        uint16_t si = reg16(UC_X86_REG_SI), di = reg16(UC_X86_REG_DI);
        bool into_window = es == WINDOW_SEGMENT;
        if (into_window == (source == WINDOW_SEGMENT)) return;
        if (si + 2 * count > SEGMENT_SIZE || di + 2 * count > SEGMENT_SIZE) return;
        uint32_t memory_at = into_window ? linear_address(source, si) : linear_address(es, di);
        if (memory_at + 2 * count > CONVENTIONAL_MEMORY_SIZE) return;
        uint16_t window_at = into_window ? di : si;
        if (window_at % 2) return;
        uint32_t done = 0;
        guarded([&] {
            std::array<uint16_t, 1024> words;
            while (done < count) {
                uint64_t before_tick =
                    pc.clock.accesses_to_next_tick(into_window ? pc.adapter.model().bus.window_write_ns
                                                           : pc.adapter.model().bus.window_read_ns);
                uint32_t run = uint32_t(std::min<uint64_t>({count - done, before_tick, words.size()}));
                std::span<uint16_t> part(words.data(), run);
                uint32_t from = memory_at + 2 * done;
                uint16_t window_offset = uint16_t(window_at + 2 * done);
                done += run;
                if (into_window) {
                    std::memcpy(part.data(), cpu.memory_.data() + from, 2 * run);
                    pc.adapter.window_copy_in(window_offset, part);
                } else {
                    pc.adapter.window_copy_out(window_offset, part);
                    std::memcpy(cpu.memory_.data() + from, part.data(), 2 * run);
                    // Code the words land on is translated anew.
                    uc_ctl_remove_cache(uc, from, uint64_t(from) + 2 * run);
                }
                if (pc.dos.end_requested()) return;
            }
        });
        set16(UC_X86_REG_CX, uint16_t(count - done));
        set16(UC_X86_REG_SI, uint16_t(si + 2 * done));
        set16(UC_X86_REG_DI, uint16_t(di + 2 * done));
    }

    uint64_t rom_read(uint16_t offset, unsigned size) const {
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) value |= uint64_t(pc.rom.byte(0xF000, uint16_t(offset + i))) << (8 * i);
        return value;
    }

    // Hooks, from Unicorn's C callbacks.
    static void on_interrupt(uc_engine*, uint32_t vector, void* self) {
        auto* e = static_cast<Engine*>(self);
        e->guarded([&] { e->interrupt(vector); });
    }
    // SYSCALL and CPUID came after the 386: they are invalid opcodes there.
    static int on_newer_instruction(uc_engine*, void* self) {
        auto* e = static_cast<Engine*>(self);
        if (!e->pending) e->pending = Interrupt{INVALID_OPCODE, e->reg32(UC_X86_REG_EIP), false};
        uc_emu_stop(e->uc);
        return 1;  // CPUID: leave the registers alone
    }
    // An encoding the library knows to be invalid.
    static bool on_invalid(uc_engine*, void* self) {
        auto* e = static_cast<Engine*>(self);
        if (!e->pending) e->pending = Interrupt{INVALID_OPCODE, e->reg32(UC_X86_REG_EIP), false};
        return true;
    }
    // A 386 in real mode refuses to run code past offset FFFFh of its
    // segment (an 8086 would wrap to 0): a block that reaches beyond it
    // is stopped before it runs.
    static void on_block(uc_engine*, uint64_t at, uint32_t size, void* self) {
        auto* e = static_cast<Engine*>(self);
        // At the end of a slice whoever watches the run is served from
        // here, as at a tick of the bus clock: the CPU is not stopped and
        // started again, so nothing of a block can run twice.
        if (e->timer && e->timer->expired()) {
            e->timer->start();
            e->guarded([&] { e->pc.slice_ended(); });
            if (e->end || e->failure) return;
        }
        uint16_t cs = e->code_segment.current([e] { return e->reg16(UC_X86_REG_CS); });
        uint64_t code_changes = translated_code_changes();
        // Blocks run one instruction at a time are checked for less.
        CheckedBlocks::Conditions conditions{cs, e->stepping, code_changes};
        bool remembering = e->remember_blocks && !e->pending;
        if (auto facts = remembering ? e->checked_blocks.passed(at, size, conditions) : std::nullopt) {
            e->code_segment.block_ends(facts->far_transfer);
            if (facts->word_copy) e->copy_words(facts->word_copy);
            return;
        }
        CheckedBlocks::Facts facts{
            CodeSegment::may_end_in_far_transfer(e->cpu.memory_.data(), CONVENTIONAL_MEMORY_SIZE, at, size),
            at + size <= CONVENTIONAL_MEMORY_SIZE ? word_copy_source(e->cpu.memory_.data() + at, size) : uint8_t(0)};
        e->code_segment.block_ends(facts.far_transfer);
        uint64_t offset = at - uint64_t(cs) * 16;
        if (!e->stepping && size >= 2 && e->code_byte(cs, uint32_t(offset + size - 2)) == 0xFF) {
            uint8_t modrm = e->code_byte(cs, uint32_t(offset + size - 1));
            if ((modrm >> 6) == 3 && (((modrm >> 3) & 7) == 3 || ((modrm >> 3) & 7) == 5)) {
                e->suspect_block = std::pair{uint32_t(at), size};
                uc_emu_stop(e->uc);
                return;
            }
        }
        if (!e->stepping && e->first_look(at) && e->may_hold_refused(cs, offset, size)) {
            e->suspect_block = std::pair{uint32_t(at), size};
            uc_emu_stop(e->uc);
            return;
        }
        if (offset + size > SEGMENT_SIZE && !e->pending) {
            e->pending = Interrupt{GENERAL_PROTECTION, uint32_t(offset), false,
                                   offset < SEGMENT_SIZE ? "the code there runs past offset FFFFh, the end of its segment"
                                                         : "the instruction pointer is past the 64 KiB of its segment"};
            uc_emu_stop(e->uc);
            return;
        }
        if (remembering) e->checked_blocks.remember(at, size, conditions, facts);
        if (facts.word_copy) e->copy_words(facts.word_copy);
    }
    static void on_out(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
        auto* e = static_cast<Engine*>(self);
        e->guarded([&] { e->port_out(port, size, value); });
    }
    static void on_window_function(uc_engine*, uint64_t, uint32_t, void* self) {
        auto* e = static_cast<Engine*>(self);
        e->guarded([&] { e->window_function(); });
    }
    static uint32_t on_in(uc_engine*, uint32_t, int size, void*) {
        return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;  // no device answers
    }
    static uint64_t on_window_read(uc_engine*, uint64_t offset, unsigned size, void* self) {
        auto* e = static_cast<Engine*>(self);
        uint64_t value = ~uint64_t(0);
        e->guarded([&] { value = e->window_read(uint16_t(offset), size); });
        return value;
    }
    static void on_window_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self) {
        auto* e = static_cast<Engine*>(self);
        e->guarded([&] { e->window_write(uint16_t(offset), size, value); });
    }
    static uint64_t on_rom_read(uc_engine*, uint64_t offset, unsigned size, void* self) {
        return static_cast<Engine*>(self)->rom_read(uint16_t(offset), size);
    }
    static uint64_t on_empty_read(uc_engine*, uint64_t, unsigned size, void*) {
        return size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1;
    }
    static void on_ignored_write(uc_engine*, uint64_t, unsigned, uint64_t, void*) {}
    static bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t at, int size, int64_t, void* self) {
        auto* e = static_cast<Engine*>(self);
        const char* what = type == UC_MEM_FETCH_UNMAPPED ? "fetch" : type == UC_MEM_WRITE_UNMAPPED ? "write" : "read";
        // Inside a translated block IP is only known at its start.
        e->stop_message = std::string("CPU fault: a ") + what + " of " + std::to_string(size) + " bytes at linear " +
                          hex(uint32_t(at), 5) + "h, beyond the real-mode address space, in the code from " +
                          address(e->reg16(UC_X86_REG_CS), e->reg32(UC_X86_REG_EIP));
        return false;
    }
    static void on_code(uc_engine*, uint64_t at, uint32_t, void* self) {
        auto* e = static_cast<Engine*>(self);
        e->hooked_instruction = uint32_t(at);
        e->guarded([&] { e->cpu.on_instruction(uint32_t(at)); });
        e->hooked_instruction.reset();
    }

    // A fresh engine over the same memory, devices and hooks.
    void open() {
        check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), "start");
        check(uc_mem_map_ptr(uc, 0, CONVENTIONAL_MEMORY_SIZE, UC_PROT_ALL, cpu.memory_.data()),
              "map conventional memory");
        mapped_bank = ~0u;
        if (cpu.options_.window == WindowMapping::mmio)
            check(uc_mmio_map(uc, WINDOW_BASE, WINDOW_SIZE, on_window_read, this, on_window_write, this),
                  "map the window");
        else
            map_bank();
        uc_hook hook;
        if (pc.adapter.model().vbe.window_function) {
            // The card's ROM page, its unused bytes as the empty bus reads.
            video_rom.fill(0xFF);
            video_rom[WINDOW_FUNCTION_OFFSET] = RETF;
            check(uc_mem_map_ptr(uc, VIDEO_ROM_BASE, VIDEO_ROM_PAGE, UC_PROT_READ | UC_PROT_EXEC, video_rom.data()),
                  "map the video ROM");
            check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_window_function), this,
                              WINDOW_FUNCTION_AT, WINDOW_FUNCTION_AT),
                  "hook the window function");
            check(uc_mmio_map(uc, EMPTY_BUS_BASE, VIDEO_ROM_BASE - EMPTY_BUS_BASE, on_empty_read, nullptr,
                              on_ignored_write, nullptr),
                  "map the empty bus");
            check(uc_mmio_map(uc, VIDEO_ROM_BASE + VIDEO_ROM_PAGE, EMPTY_BUS_END - VIDEO_ROM_BASE - VIDEO_ROM_PAGE,
                              on_empty_read, nullptr, on_ignored_write, nullptr),
                  "map the empty bus");
        } else {
            check(uc_mmio_map(uc, EMPTY_BUS_BASE, EMPTY_BUS_END - EMPTY_BUS_BASE, on_empty_read, nullptr,
                              on_ignored_write, nullptr),
                  "map the empty bus");
        }
        check(uc_mmio_map(uc, ROM_BASE, ROM_SIZE, on_rom_read, this, on_ignored_write, nullptr), "map the ROM");
        check(uc_mmio_map(uc, HIGH_BUS_BASE, HIGH_BUS_SIZE, on_empty_read, nullptr, on_ignored_write, nullptr),
              "map the bus above 1 MiB");

        check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this, 1, 0),
              "hook interrupts");
        check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_out), this, 1, 0, UC_X86_INS_OUT),
              "hook OUT");
        check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), this, 1, 0, UC_X86_INS_IN),
              "hook IN");
        for (int newer : {UC_X86_INS_SYSCALL, UC_X86_INS_CPUID})
            check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_newer_instruction), this, 1, 0,
                              newer),
                  "hook SYSCALL and CPUID");
        check(uc_hook_add(uc, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(on_invalid), this, 1, 0),
              "hook invalid instructions");
        check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0), "hook blocks");
        check(uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), this, 1, 0),
              "hook unmapped memory");
    }

    void trace_instructions() {
        uc_hook hook;
        check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0),
              "hook instructions");
    }

    // After the translator gave up (and its abort was caught), the engine
    // is not to be trusted: the registers go over to a fresh one.
    void reopen() {
        static constexpr int REGISTERS[] = {
            UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
            UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_ES, UC_X86_REG_CS,
            UC_X86_REG_SS,  UC_X86_REG_DS,  UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_FPCW, UC_X86_REG_FPSW,
            UC_X86_REG_FPTAG, UC_X86_REG_ST0, UC_X86_REG_ST1, UC_X86_REG_ST2, UC_X86_REG_ST3, UC_X86_REG_ST4,
            UC_X86_REG_ST5, UC_X86_REG_ST6, UC_X86_REG_ST7};
        struct Value {
            uint8_t bytes[16] = {};
        };
        Value values[std::size(REGISTERS)];
        for (size_t i = 0; i < std::size(REGISTERS); ++i) uc_reg_read(uc, REGISTERS[i], values[i].bytes);
        uc_close(uc);
        uc = nullptr;
        open();
        if (cpu.on_instruction) trace_instructions();
        // The segments first: in real mode EIP is kept relative to CS.
        for (size_t i = 0; i < std::size(REGISTERS); ++i) uc_reg_write(uc, REGISTERS[i], values[i].bytes);
    }

    // Runs from CS:EIP until the CPU stops: false when the translator gave
    // up on the code there.
    bool run_slice(SliceTimer& slices, uc_err& error) {
        uint32_t at = reg16(UC_X86_REG_CS) * 16u + reg32(UC_X86_REG_EIP);
        sigjmp_buf jump;
        if (sigsetjmp(jump, 1)) {
            translating = nullptr;
            timer = nullptr;
            return false;
        }
        translating = &jump;
        timer = &slices;
        code_segment.forget();
        slices.start();
        error = uc_emu_start(uc, at, NEVER, 0, 0);
        timer = nullptr;
        translating = nullptr;
        return true;
    }
};

Cpu386::Cpu386(VirtualPc& pc, Options options) : pc_(pc), options_(options), engine_(std::make_unique<Engine>(*this)) {
    Engine& e = *engine_;
    stores_take_the_short_path();
    e.open();
    // What a DOS call reads into memory may be code to run later.
    e.dos.wrote_memory = [&e](uint32_t at, uint32_t count) { uc_ctl_remove_cache(e.uc, at, uint64_t(at) + count); };
}

Cpu386::~Cpu386() = default;

void Cpu386::load(std::span<const uint8_t> executable, const std::string& dos_path) {
    std::string error;
    auto loaded = load_mz(executable, memory_, dos_path, error);
    if (!loaded) throw Stopped("cannot load " + dos_path + ": " + error);
    program_ = *loaded;
    // The command tail behind the PSP's length byte, ended by a carriage
    // return that the length does not count.
    const std::string& tail = pc_.dos.command_tail();
    auto psp_tail = *memory_.bytes(program_.psp_segment, COMMAND_TAIL_AT, COMMAND_TAIL_BYTES);
    size_t length = std::min(tail.size(), DosServices::COMMAND_TAIL_LIMIT);
    psp_tail[0] = uint8_t(length);
    std::copy_n(tail.begin(), length, psp_tail.begin() + 1);
    psp_tail[1 + length] = 0x0D;
    engine_->blocks.claim(program_.psp_segment, uint16_t(program_.end_segment - program_.psp_segment));
    for (uint32_t vector = 0; vector < 256; ++vector) {
        memory_.set_word(vector * 4, DEFAULT_VECTOR_OFFSET);
        memory_.set_word(vector * 4 + 2, DEFAULT_VECTOR_SEGMENT);
    }
    loaded_ = true;
}

CpuState Cpu386::state() const {
    const Engine& e = *engine_;
    CpuState s{e.reg16(UC_X86_REG_CS),  e.reg16(UC_X86_REG_DS),  e.reg16(UC_X86_REG_ES),    e.reg16(UC_X86_REG_SS),
               e.reg32(UC_X86_REG_EIP), e.reg32(UC_X86_REG_ESP), e.reg32(UC_X86_REG_EFLAGS)};
    if (e.hooked_instruction) s.eip = *e.hooked_instruction - uint32_t(s.cs) * 16;
    return s;
}

ProgramEnd Cpu386::run() {
    if (!loaded_) throw Stopped("the emulated 386 has no program loaded");
    Engine& e = *engine_;
    if (on_instruction) e.trace_instructions();
    // As DOS starts a program: DS = ES = the PSP, SS:SP and CS:IP from the
    // header. The high word of ESP is 0, as 16-bit code that addresses
    // through ESP needs.
    e.set16(UC_X86_REG_DS, program_.psp_segment);
    e.set16(UC_X86_REG_ES, program_.psp_segment);
    e.set16(UC_X86_REG_FS, 0);
    e.set16(UC_X86_REG_GS, 0);
    e.set16(UC_X86_REG_SS, program_.ss);
    e.set32(UC_X86_REG_ESP, program_.sp);
    for (int r : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                  UC_X86_REG_EBP})
        e.set32(r, 0);
    e.set32(UC_X86_REG_EFLAGS, 0x0202);  // interrupts enabled, as DOS leaves them
    e.set16(UC_X86_REG_CS, program_.cs);
    e.set32(UC_X86_REG_EIP, program_.ip);

    struct sigaction catch_abort {};
    catch_abort.sa_handler = on_abort;
    sigemptyset(&catch_abort.sa_mask);
    sigaction(SIGABRT, &catch_abort, &previous_abort_action);
    struct RestoreAbort {
        ~RestoreAbort() { sigaction(SIGABRT, &previous_abort_action, nullptr); }
    } restore_abort;
    SliceTimer timer;

    const std::string prefix = "the emulated 386 stopped the program: ";
    // After the translator gave up on a block, its instructions run one at
    // a time up to the one it cannot take: the first ones run as they
    // would have, and the fault names the instruction itself.
    int stepping = 0;
    uint32_t stepped_from = 0;
    for (;;) {
        uc_err error = UC_ERR_OK;
        if (stepping > 0) {
            uint64_t exits[15];
            uint64_t at = uint64_t(e.reg16(UC_X86_REG_CS)) * 16 + e.reg32(UC_X86_REG_EIP);
            for (uint64_t i = 0; i < 15; ++i) exits[i] = at + 1 + i;
            uc_ctl_set_exits(e.uc, exits, 15);
            uint8_t code[16];
            uint16_t cs = e.reg16(UC_X86_REG_CS);
            for (uint32_t i = 0; i < sizeof code; ++i) code[i] = e.code_byte(cs, e.reg32(UC_X86_REG_EIP) + i);
            if (refused_by_386(code, sizeof code)) {
                stepping = 0;
                uc_ctl_exits_disable(e.uc);
                e.stepping = false;
                e.pending = Engine::Interrupt{INVALID_OPCODE, e.reg32(UC_X86_REG_EIP), false};
            }
        }
        // (An instruction found refused while stepping does not run.)
        if (e.pending) {
        } else if (!e.run_slice(timer, error)) {
            uint32_t block = e.reg32(UC_X86_REG_EIP);
            bool found = stepping > 0 && block == stepped_from;
            e.reopen();
            if (!found) {
                // Step from the start of the block.
                stepping = 64;
                stepped_from = block;
                uc_ctl_exits_enable(e.uc);
                e.stepping = true;
                continue;
            }
            stepping = 0;
            e.stepping = false;
            e.pending = Engine::Interrupt{INVALID_OPCODE, block, false};
        } else if (e.suspect_block) {
            auto [at, size] = *e.suspect_block;
            e.suspect_block.reset();
            uc_ctl_remove_cache(e.uc, at, uint64_t(at) + size);
            stepping = 64;
            stepped_from = e.reg32(UC_X86_REG_EIP);
            uc_ctl_exits_enable(e.uc);
            e.stepping = true;
            continue;
        } else if (stepping > 0) {
            stepped_from = e.reg32(UC_X86_REG_EIP);
            if (--stepping == 0) {
                uc_ctl_exits_disable(e.uc);
                e.stepping = false;
            }
        }
        if (e.failure || e.end) break;
        if (!e.stop_message.empty()) {
            e.dos.flush_console();
            throw Stopped(prefix + e.stop_message);
        }
        CpuState s = state();
        if (!e.pending) {
            if (error == UC_ERR_INSN_INVALID) {
                e.pending = Engine::Interrupt{INVALID_OPCODE, s.eip, false};
            } else if (error == UC_ERR_FETCH_PROT && s.eip > 0xFFFF) {
                e.pending = Engine::Interrupt{GENERAL_PROTECTION, s.eip, false,
                                              "the instruction pointer is past the 64 KiB of its segment"};
            } else if (error == UC_ERR_FETCH_PROT) {
                e.dos.flush_console();
                throw Stopped(prefix + "it jumped to " + address(s.cs, s.eip) + " (linear " +
                              hex(linear_address(s.cs, uint16_t(s.eip)), 5) +
                              "h), outside conventional memory, where no code can run");
            } else if (error != UC_ERR_OK) {
                e.dos.flush_console();
                throw Stopped(prefix + uc_strerror(error) + " at " + address(s.cs, s.eip));
            } else if (!timer.expired() && !(e.reg32(UC_X86_REG_EFLAGS) & FLAG_IF) &&
                       e.code_byte(s.cs, s.eip - 1) == 0xF4) {
                // With interrupts on, the next timer tick would wake it:
                // it goes on at once. With them off nothing ever will.
                e.dos.flush_console();
                throw Stopped(prefix + "it halted (HLT) with interrupts off at " + address(s.cs, s.eip - 1));
            }
        }
        if (e.pending) {
            Engine::Interrupt interrupt = *e.pending;
            e.pending.reset();
            if (!e.deliver(interrupt)) {
                e.dos.flush_console();
                throw Stopped(prefix + e.unhandled(interrupt, s.cs));
            }
        }
    }
    e.dos.flush_console();
    if (e.failure) std::rethrow_exception(e.failure);
    return *e.end;
}

ProgramEnd run_program(VirtualPc& pc, std::span<const uint8_t> executable, Options options) {
    Cpu386 cpu(pc, options);
    cpu.load(executable);
    return pc.report_end(cpu.run());
}

std::vector<uint8_t> read_executable(Drive& drive, const std::string& name, const std::string& drive_name) {
    // Read from the drive itself, so that loading leaves the program's DOS
    // services (and their counts and injected faults) alone.
    auto file = drive.open_read(name.c_str());
    if (!file) throw Stopped("no " + name + " to run in the drive " + drive_name);
    std::vector<uint8_t> bytes(0x1C);
    bytes.resize(size_t(std::max<int32_t>(0, file->read(bytes.data(), uint16_t(bytes.size())))));
    std::string error;
    auto header = parse_mz_header(bytes, error);
    if (!header) throw Stopped("cannot run " + name + ": " + error);
    // Only the executable: whatever the file holds behind it (quarvel's
    // pictures) is the program's own to read.
    while (bytes.size() < header->executable_size()) {
        size_t have = bytes.size();
        uint16_t chunk = uint16_t(std::min<size_t>(0x8000, header->executable_size() - have));
        bytes.resize(have + chunk);
        int32_t got = file->read(bytes.data() + have, chunk);
        bytes.resize(have + size_t(std::max<int32_t>(0, got)));
        if (got <= 0) break;  // cut short; the loader says so
    }
    return bytes;
}

}  // namespace pc::cpu386
