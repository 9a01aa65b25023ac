// The emulated 386 on the virtual PC. Unicorn delivers every interrupt,
// software or CPU exception, to one hook: int 10h, 20h and 21h are served
// here, any other goes through the program's own vector when it set one;
// OUT and IN arrive through instruction hooks; the window, the ROM and the
// empty bus are memory-mapped I/O regions (a REP MOVSW between the window
// and memory is done whole, word_copy.h); conventional memory is host
// memory mapped in place, its stores on a short path (store_path.cpp).
// The CPU runs in slices of host time, so that whatever the program does,
// the run's watchers are served between them.
// The 386's opcode map (opcode_map.h) decides what runs: each block is
// looked at before it first runs, and one that holds an instruction the
// map does not give the library is stopped and run again only up to it;
// the host raises #UD there, or runs the system instruction itself. An encoding the
// library cannot translate (it aborts) is caught the same way.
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
#include <set>
#include <thread>

#include "pc/cpu386/checked_blocks.h"
#include "pc/cpu386/code_segment.h"
#include "pc/cpu386/dos_interrupt.h"
#include "pc/cpu386/dos_memory.h"
#include "pc/cpu386/store_path.h"
#include "pc/cpu386/word_copy.h"
#include "pc/cpu386/opcode_map.h"
#include "pc/cpu386/system_registers.h"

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
constexpr uint32_t DEBUG = 1, INVALID_OPCODE = 6, NO_COPROCESSOR = 7, GENERAL_PROTECTION = 13;
constexpr uint32_t FLAG_TF = 0x100, FLAG_IF = 0x200, FLAG_DF = 0x400, FLAG_RF = 0x10000;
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
// while it translates, SIGABRT jumps back to the run instead. Global, as
// only global state reaches a signal handler.
sigjmp_buf* translating = nullptr;
struct sigaction previous_abort_action;

void on_abort(int) {
    if (translating) siglongjmp(*translating, 1);
    // Not ours: the abort goes on as it was going to.
    sigaction(SIGABRT, &previous_abort_action, nullptr);
    raise(SIGABRT);
}

// While a program runs, SIGABRT comes to on_abort.
struct CatchingTranslatorAborts {
    CatchingTranslatorAborts() {
        struct sigaction catch_abort {};
        catch_abort.sa_handler = on_abort;
        sigemptyset(&catch_abort.sa_mask);
        sigaction(SIGABRT, &catch_abort, &previous_abort_action);
    }
    ~CatchingTranslatorAborts() { sigaction(SIGABRT, &previous_abort_action, nullptr); }
    CatchingTranslatorAborts(const CatchingTranslatorAborts&) = delete;
    CatchingTranslatorAborts& operator=(const CatchingTranslatorAborts&) = delete;
};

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

// The exceptions after which a second one is a double fault: the library
// remembers them until it delivers them itself, which it never does here.
bool contributory(uint32_t vector) { return vector == 0 || (vector >= 10 && vector <= 14); }

}  // namespace

struct Cpu386::Engine {
    explicit Engine(Cpu386& cpu)
        : cpu(cpu), pc(cpu.pc_), blocks(PSP_SEGMENT, MEMORY_END_SEGMENT), dos(pc.dos, cpu.memory_, blocks) {}
    ~Engine() {
        if (clean_context) uc_context_free(clean_context);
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
    std::array<uint8_t, VIDEO_ROM_PAGE> video_rom{};
    // The instruction on_instruction is called for: inside that hook
    // Unicorn holds the linear address in EIP, not the offset.
    std::optional<uint32_t> hooked_instruction;

    // How the run ended, set by the hooks before they stop the CPU.
    std::optional<ProgramEnd> end;
    std::string stop_message;
    std::exception_ptr failure;
    std::optional<Interrupt> pending;
    // Whether pending came from the library's own exception machinery,
    // which then holds it as in flight (see forget_exception_in_flight).
    bool pending_from_library = false;
    SliceTimer* timer = nullptr;  // while the program runs
    CodeSegment code_segment;  // CS for the block hook
    CheckedBlocks checked_blocks;
    // Only where translated code cannot change unseen (store_path.h).
    bool remember_blocks = stores_take_the_short_path();

    SystemRegisters system;
    // Where the library must stop and leave the instruction to the host
    // (host_phase), by linear address: what the opcode map does not give
    // it, what its translator gave up on, and enabled instruction
    // breakpoints. No block that holds one runs: the block check stops it,
    // and the library runs again up to the stop and no further.
    std::set<uint32_t> map_stops, translator_refusals;
    std::array<uint32_t, 4> breakpoints{};
    unsigned breakpoint_count = 0;
    // Where the next run of the library ends (its until address), when not
    // with the program's end.
    std::optional<uint32_t> run_to;
    // One instruction the host lets the library run although it stops
    // there (LMSW, or a breakpoint the resume flag skips), for one run.
    std::optional<uint32_t> stepping_over;
    // A stop the block check found in the block about to run.
    std::optional<uint32_t> found_stop;
    // The library's state with no exception in flight.
    uc_context* clean_context = nullptr;

    // Each block is looked at with the opcode map the first time it runs
    // (one bit a linear start address), and again when the library
    // translates it anew, as after code was written over it. The bits end
    // at the empty bus above conventional memory; blocks beyond it are
    // looked at each time.
    std::vector<uint64_t> looked_at = std::vector<uint64_t>((CONVENTIONAL_MEMORY_SIZE + SEGMENT_SIZE) / 64 + 1);

    bool first_look(uint64_t at) {
        if (at / 64 >= looked_at.size()) return true;
        uint64_t bit = uint64_t(1) << (at % 64);
        bool first = !(looked_at[at / 64] & bit);
        looked_at[at / 64] |= bit;
        return first;
    }
    void forget_look(uint64_t at) {
        if (at / 64 < looked_at.size()) looked_at[at / 64] &= ~(uint64_t(1) << (at % 64));
    }
    void forget_looks(uint32_t from, uint32_t count) {
        // A block that starts a little before the bytes read may run into them.
        uint32_t start = from > MAX_BLOCK_REACH ? from - MAX_BLOCK_REACH : 0;
        for (uint64_t at = start; at < uint64_t(from) + count && at / 64 < looked_at.size(); ++at) forget_look(at);
    }

    bool is_breakpoint(uint32_t at) const {
        for (unsigned i = 0; i < breakpoint_count; ++i)
            if (breakpoints[i] == at) return true;
        return false;
    }
    bool is_stop(uint32_t at) const {
        return map_stops.count(at) || translator_refusals.count(at) || is_breakpoint(at);
    }
    // A new stop: every block the library holds with the instruction in it
    // is dropped, to be looked at again.
    void add_stop(std::set<uint32_t>& stops, uint32_t at) {
        if (stops.insert(at).second) uc_ctl_remove_cache(uc, at, uint64_t(at) + 1);
    }

    // The instruction at linear at, as the opcode map reads it.
    Instruction instruction_at(uint32_t at) const {
        uint8_t code[LONGEST_INSTRUCTION + 1];
        for (uint32_t i = 0; i < sizeof code; ++i) code[i] = linear_byte(at + i);
        return decode_386(code, sizeof code);
    }
    // The first instruction in the size bytes from at that the library
    // must not run. The first is looked at even in a block of no bytes, as
    // the library makes of one it raises an exception for at once.
    std::optional<uint32_t> first_stop(uint32_t at, uint32_t size) const {
        for (uint32_t end = at + std::max(size, 1u); at < end;) {
            Instruction i = instruction_at(at);
            bool let_past = stepping_over == at;
            if (!let_past && (i.encoding != Encoding::runs || is_breakpoint(at))) return at;
            if (i.length == 0) break;
            at += i.length;
        }
        return std::nullopt;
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

    // The byte at linear at as code sees it: memory, a ROM or the empty
    // bus (the window's video memory counts as the empty bus here, since
    // no code runs from it).
    uint8_t linear_byte(uint32_t at) const {
        if (at < CONVENTIONAL_MEMORY_SIZE) return cpu.memory_.data()[at];
        if (at >= VIDEO_ROM_BASE && at < VIDEO_ROM_BASE + VIDEO_ROM_PAGE && pc.adapter.model().vbe.window_function)
            return video_rom[at - VIDEO_ROM_BASE];
        if (at >= ROM_BASE && at < ROM_BASE + ROM_SIZE) return pc.rom.byte(0xF000, uint16_t(at - ROM_BASE));
        return 0xFF;
    }
    // The byte at cs:ip.
    uint8_t code_byte(uint16_t cs, uint32_t ip) const { return linear_byte(linear_address(cs, uint16_t(ip))); }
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
        // The library goes on behind the interrupt with a block it may
        // translate without telling (see on_new_block).
        forget_look(linear_address(cs, uint16_t(ip)));
        if (software && vector == VIDEO_BIOS_INTERRUPT) return video_bios(cs, ip);
        if (software && vector == DOS_INTERRUPT) return dos_call(cs, ip);
        if (vector == DOS_TERMINATE_INTERRUPT && software) {
            dos.flush_console();
            pc.dos.exit(0);
        }
        // Anything else goes to the program's own handler, between slices.
        pending = Interrupt{vector, ip, software};
        pending_from_library = !software;
        // The library may refuse an instruction at once, before the block
        // check sees it; the opcode map still says what a 386 raises.
        if (!software) {
            Instruction instruction = instruction_at(linear_address(cs, uint16_t(ip)));
            if (instruction.encoding == Encoding::undefined) pending->vector = INVALID_OPCODE;
            if (instruction.encoding == Encoding::too_long)
                *pending = Interrupt{GENERAL_PROTECTION, ip, false, "the instruction is longer than 15 bytes"};
        }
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
        if (cpu.options_.copies != WindowCopies::whole) return;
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
    // An encoding the library knows to be invalid.
    static bool on_invalid(uc_engine*, void* self) {
        auto* e = static_cast<Engine*>(self);
        if (!e->pending) e->pending = Interrupt{INVALID_OPCODE, e->reg32(UC_X86_REG_EIP), false};
        return true;
    }
    // Before each block runs: the slice's end, the opcode map's look at
    // the block, and the segment's end (a 386 in real mode refuses to run
    // code past offset FFFFh, where an 8086 would wrap to 0). A block
    // stopped here has not run.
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
        if (e->first_look(at)) {
            if (auto stop = e->first_stop(uint32_t(at), size)) {
                e->forget_look(at);
                e->found_stop = *stop;
                uc_emu_stop(e->uc);
                return;
            }
        }
        uint16_t cs = e->code_segment.current([e] { return e->reg16(UC_X86_REG_CS); });
        uint64_t code_changes = translated_code_changes();
        // A block the library runs as one instruction (up to a stop) is
        // checked apart from the same block run whole.
        CheckedBlocks::Conditions conditions{cs, e->stepping_over.has_value(), code_changes};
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
    // The library has translated a block anew (but for the first block of
    // a run and one behind an interrupt, which it does not tell): it is
    // looked at again before it runs.
    static void on_new_block(uc_engine*, uc_tb* block, uc_tb*, void* self) {
        static_cast<Engine*>(self)->forget_look(block->pc);
    }
    static void on_out(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
        auto* e = static_cast<Engine*>(self);
        e->guarded([&] { e->port_out(port, size, value); });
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
    static uint64_t on_video_rom_read(uc_engine*, uint64_t offset, unsigned size, void* self) {
        auto* e = static_cast<Engine*>(self);
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) value |= uint64_t(e->video_rom[(offset + i) % VIDEO_ROM_PAGE]) << (8 * i);
        return value;
    }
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
        // Every window access is a call into the adapter, so that its bank
        // register and its traffic see everything.
        check(uc_mmio_map(uc, WINDOW_BASE, WINDOW_SIZE, on_window_read, this, on_window_write, this),
              "map the window");
        uc_hook hook;
        if (pc.adapter.model().vbe.window_function) {
            // The card's ROM page, its unused bytes as the empty bus reads;
            // as all ROM here, read in place and deaf to writes. Its code
            // is the host's (video_rom_code).
            video_rom.fill(0xFF);
            video_rom[WINDOW_FUNCTION_OFFSET] = RETF;
            check(uc_mmio_map(uc, VIDEO_ROM_BASE, VIDEO_ROM_PAGE, on_video_rom_read, this, on_ignored_write, nullptr),
                  "map the video ROM");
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
        check(uc_hook_add(uc, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(on_invalid), this, 1, 0),
              "hook invalid instructions");
        check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0), "hook blocks");
        check(uc_hook_add(uc, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(on_new_block), this, 1, 0),
              "hook new blocks");
        check(uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), this, 1, 0),
              "hook unmapped memory");
        // The coprocessor bits of CR0 are the library's to act on.
        set32(UC_X86_REG_CR0, system.coprocessor_bits());
        if (clean_context) uc_context_free(clean_context);
        clean_context = nullptr;
        check(uc_context_alloc(uc, &clean_context), "keep its state");
        check(uc_context_save(uc, clean_context), "keep its state");
    }

    void trace_instructions() {
        uc_hook hook;
        check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0),
              "hook instructions");
    }

    // The registers that carry over when the library's state is replaced.
    struct Carried {
        static constexpr int REGISTERS[] = {
            UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
            UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_ES, UC_X86_REG_CS,
            UC_X86_REG_SS,  UC_X86_REG_DS,  UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_FPCW, UC_X86_REG_FPSW,
            UC_X86_REG_FPTAG, UC_X86_REG_ST0, UC_X86_REG_ST1, UC_X86_REG_ST2, UC_X86_REG_ST3, UC_X86_REG_ST4,
            UC_X86_REG_ST5, UC_X86_REG_ST6, UC_X86_REG_ST7, UC_X86_REG_IDTR, UC_X86_REG_GDTR, UC_X86_REG_CR0};
        struct Value {
            alignas(8) uint8_t bytes[32] = {};
        };
        Value values[std::size(REGISTERS)];
        explicit Carried(uc_engine* uc) {
            for (size_t i = 0; i < std::size(REGISTERS); ++i) uc_reg_read(uc, REGISTERS[i], values[i].bytes);
        }
        void restore(uc_engine* uc) const {
            for (size_t i = 0; i < std::size(REGISTERS); ++i) uc_reg_write(uc, REGISTERS[i], values[i].bytes);
        }
    };

    // After the translator gave up (and its abort was caught), the engine
    // is not to be trusted: the registers go over to a fresh one.
    void reopen() {
        Carried carried(uc);
        uc_close(uc);
        uc = nullptr;
        open();
        if (cpu.on_instruction) trace_instructions();
        carried.restore(uc);
    }

    // The library keeps a CPU exception it raised as in flight until it
    // delivers it itself, and takes the next one for a double fault. Here
    // the host delivers them, as a 386 in real mode does, so the library's
    // state is put back to one with none in flight, the registers kept.
    void forget_exception_in_flight() {
        Carried carried(uc);
        check(uc_context_restore(uc, clean_context), "forget an exception");
        carried.restore(uc);
    }

    // Runs from CS:EIP until the CPU stops: false when the translator gave
    // up on the code there.
    bool run_slice(SliceTimer& slices, uc_err& error, uint64_t& until) {
        uint32_t at = linear_ip();
        sigjmp_buf jump;
        if (sigsetjmp(jump, 1)) {
            translating = nullptr;
            timer = nullptr;
            return false;
        }
        translating = &jump;
        timer = &slices;
        code_segment.forget();
        until = run_to.value_or(NEVER);
        run_to.reset();
        error = uc_emu_start(uc, at, until, 0, 0);
        timer = nullptr;
        translating = nullptr;
        return true;
    }

    // As DOS starts a program: DS = ES = the PSP, SS:SP and CS:IP from the
    // header. The high word of ESP is 0, as 16-bit code that addresses
    // through ESP needs.
    void start_as_dos_starts(const LoadedProgram& program) {
        set16(UC_X86_REG_DS, program.psp_segment);
        set16(UC_X86_REG_ES, program.psp_segment);
        set16(UC_X86_REG_FS, 0);
        set16(UC_X86_REG_GS, 0);
        set16(UC_X86_REG_SS, program.ss);
        set32(UC_X86_REG_ESP, program.sp);
        for (int r : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                      UC_X86_REG_EBP})
            set32(r, 0);
        set32(UC_X86_REG_EFLAGS, 0x0202);  // interrupts enabled, as DOS leaves them
        set16(UC_X86_REG_CS, program.cs);
        set32(UC_X86_REG_EIP, program.ip);
    }

    uint32_t linear_ip() const { return reg16(UC_X86_REG_CS) * 16u + reg32(UC_X86_REG_EIP); }
    bool over() const { return end || failure || !stop_message.empty(); }

    // The run loop's phases, in their order: the slice's end, then the
    // host's instruction or the library's run, then an interrupt's
    // delivery. Each turn reaches the slice's end, whether or not a block
    // ran in it.

    void end_slice_if_due(SliceTimer& slices) {
        if (!slices.expired()) return;
        slices.start();
        guarded([&] { pc.slice_ended(); });
    }

    // Whether the host takes the instruction at linear at.
    bool host_takes(uint32_t at) const { return is_stop(at) && stepping_over != at; }

    void run_in_library(SliceTimer& slices) {
        uint32_t at = linear_ip();
        // The first block of a run may be new to the library without its
        // telling.
        forget_look(at);
        uc_err error = UC_ERR_OK;
        uint64_t until = NEVER;
        bool translated = run_slice(slices, error, until);
        stepping_over.reset();
        if (!translated) return translator_gave_up(linear_ip(), until);
        if (found_stop) {
            add_stop(map_stops, *found_stop);
            if (*found_stop != linear_ip()) run_to = *found_stop;
            found_stop.reset();
        }
        if (reg32(UC_X86_REG_CR0) & CR0_PE) return stop(left_real_mode(reg32(UC_X86_REG_CR0)));
        settle(error, slices);
    }

    // The translator aborted on the block at linear at, which was to end
    // at until. The opcode map names the instruction it could not take, or
    // else the block is taken apart, one instruction a run, until the one
    // it refuses is a block of its own.
    void translator_gave_up(uint32_t at, uint64_t until) {
        reopen();
        Instruction first = instruction_at(at);
        if (first.length == 0 || until == at + first.length) {
            translator_refusals.insert(at);
            return;
        }
        auto stop = first_stop(at, MAX_BLOCK_REACH);
        if (stop && *stop != at && until != *stop) {
            add_stop(map_stops, *stop);
            run_to = *stop;
            return;
        }
        run_to = at + first.length;
    }

    // How the library stopped, when none of its hooks said why.
    void settle(uc_err error, const SliceTimer& slices) {
        if (pending || over()) return;
        uint16_t cs = reg16(UC_X86_REG_CS);
        uint32_t eip = reg32(UC_X86_REG_EIP);
        uint32_t at = linear_address(cs, uint16_t(eip));
        if (error == UC_ERR_INSN_INVALID) {
            pending = Interrupt{INVALID_OPCODE, eip, false};
        } else if (error == UC_ERR_FETCH_PROT && eip > 0xFFFF) {
            pending = Interrupt{GENERAL_PROTECTION, eip, false,
                                "the instruction pointer is past the 64 KiB of its segment"};
        } else if (error == UC_ERR_FETCH_PROT && in_video_rom(at)) {
            video_rom_code(cs, eip);
        } else if (error == UC_ERR_FETCH_PROT && at < CONVENTIONAL_MEMORY_SIZE) {
            stop("its code from " + address(cs, eip) + " (linear " + hex(at, 5) +
                 "h) runs past the end of conventional memory into the window at A0000h, where no code can run");
        } else if (error == UC_ERR_FETCH_PROT) {
            stop("it jumped to " + address(cs, eip) + " (linear " + hex(at, 5) +
                 "h), outside conventional memory, where no code can run");
        } else if (error != UC_ERR_OK) {
            stop(std::string(uc_strerror(error)) + " at " + address(cs, eip));
        } else if (!slices.expired() && !(reg32(UC_X86_REG_EFLAGS) & FLAG_IF) && code_byte(cs, eip - 1) == 0xF4) {
            // With interrupts on, the next timer tick would wake it: it
            // goes on at once. With them off nothing ever will.
            stop("it halted (HLT) with interrupts off at " + address(cs, eip - 1));
        }
    }

    bool in_video_rom(uint32_t at) const {
        return pc.adapter.model().vbe.window_function && at >= VIDEO_ROM_BASE && at < VIDEO_ROM_BASE + VIDEO_ROM_PAGE;
    }
    // The library runs no code from ROM: the video ROM's page is the
    // host's. Its window function (a RETF whose work the video BIOS does)
    // is called, and every other byte there is FFh, so that code running
    // into it meets an invalid opcode.
    void video_rom_code(uint16_t cs, uint32_t ip) {
        uint32_t at = linear_address(cs, uint16_t(ip));
        if (at == WINDOW_FUNCTION_AT) {
            guarded([&] { window_function(); });
            uint16_t ss = reg16(UC_X86_REG_SS), sp = reg16(UC_X86_REG_SP);
            set32(UC_X86_REG_EIP, cpu.memory_.word(linear_address(ss, sp)));
            set16(UC_X86_REG_CS, cpu.memory_.word(linear_address(ss, uint16_t(sp + 2))));
            set16(UC_X86_REG_SP, uint16_t(sp + 4));
            return;
        }
        Instruction instruction = instruction_at(at);
        if (instruction.encoding == Encoding::undefined) pending = Interrupt{INVALID_OPCODE, ip, false};
        else stop("it ran the code at " + address(cs, ip) + " in the video ROM, which the virtual PC does not run");
    }

    // The instruction at linear at is one the library stops before.
    void host_phase(uint32_t at) {
        uint32_t ip = reg32(UC_X86_REG_EIP);
        Instruction instruction = instruction_at(at);
        if (is_breakpoint(at)) {
            uint32_t flags = reg32(UC_X86_REG_EFLAGS);
            if (!(flags & FLAG_RF)) {
                system.note_execute_breakpoint(at);
                pending = Interrupt{DEBUG, ip, false};
                return;
            }
            set32(UC_X86_REG_EFLAGS, flags & ~FLAG_RF);  // the resume flag lets it run once
        }
        if (translator_refusals.count(at)) {
            pending = Interrupt{INVALID_OPCODE, ip, false};
            return;
        }
        switch (instruction.encoding) {
            case Encoding::undefined: pending = Interrupt{INVALID_OPCODE, ip, false}; return;
            case Encoding::too_long:
                pending = Interrupt{GENERAL_PROTECTION, ip, false, "the instruction is longer than 15 bytes"};
                return;
            case Encoding::coprocessor_ignores:
                if (reg32(UC_X86_REG_CR0) & (CR0_EM | CR0_TS)) pending = Interrupt{NO_COPROCESSOR, ip, false};
                else set32(UC_X86_REG_EIP, ip + instruction.length);
                return;
            case Encoding::system: return system_instruction(at, ip, instruction);
            case Encoding::runs:
                // Code written over a stop, or a breakpoint let past.
                map_stops.erase(at);
                if (is_breakpoint(at)) step_over(at, instruction);
                return;
        }
    }

    // MOV to or from CR0, CR2, CR3, DR0-DR7, TR6 or TR7 (always between
    // them and a general register), or LMSW.
    void system_instruction(uint32_t at, uint32_t ip, Instruction instruction) {
        static constexpr int GENERAL[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                          UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
        uint32_t opcode_at = at;
        while (linear_byte(opcode_at) != 0x0F) ++opcode_at;  // past the prefixes
        uint8_t op = linear_byte(opcode_at + 1), modrm = linear_byte(opcode_at + 2);
        unsigned n = (modrm >> 3) & 7;
        int general = GENERAL[modrm & 7];
        if (op == 0x01) {
            // LMSW: the library loads it; whether it set PE is looked at
            // after its run.
            return step_over(at, instruction);
        }
        if ((op == 0x21 || op == 0x23) && (system.dr7 & DR7_GD)) {
            // General detect: the move faults, and the handler finds GD off.
            system.dr6 |= DR6_BD;
            system.dr7 &= ~DR7_GD;
            arm_breakpoints();
            pending = Interrupt{DEBUG, ip, false};
            return;
        }
        uint32_t value = reg32(general);
        switch (op) {
            case 0x20: {
                uint32_t cr0 = (system.cr0 & ~(CR0_MP | CR0_EM | CR0_TS)) |
                               (reg32(UC_X86_REG_CR0) & (CR0_MP | CR0_EM | CR0_TS));
                set32(general, n == 0 ? cr0 : n == 2 ? system.cr2 : system.cr3);
                break;
            }
            case 0x22:
                if (n == 2) system.cr2 = value;
                if (n == 3) system.cr3 = value;
                if (n == 0) {
                    switch (system.write_cr0(value)) {
                        case Cr0Write::general_protection:
                            pending = Interrupt{GENERAL_PROTECTION, ip, false, "paging (PG) without protection (PE)"};
                            return;
                        case Cr0Write::protected_mode: return stop(left_real_mode(value) + " at " + address(reg16(UC_X86_REG_CS), ip));
                        case Cr0Write::done: set32(UC_X86_REG_CR0, system.coprocessor_bits()); break;
                    }
                }
                break;
            case 0x21: set32(general, system.debug(n)); break;
            case 0x23:
                system.set_debug(n, value);
                arm_breakpoints();
                break;
            case 0x24: set32(general, n == 6 ? system.tr6 : system.tr7); break;
            default: (n == 6 ? system.tr6 : system.tr7) = value; break;
        }
        set32(UC_X86_REG_EIP, ip + instruction.length);
    }

    std::string left_real_mode(uint32_t cr0) const {
        return "it switched the 386 to protected mode (CR0 = " + hex(cr0, 8) +
               "h), which the virtual PC does not run";
    }

    // The instruction breakpoints DR7 enables become stops.
    void arm_breakpoints() {
        auto was = breakpoints;
        unsigned had = breakpoint_count;
        breakpoint_count = system.execute_breakpoints(breakpoints);
        for (unsigned i = 0; i < had; ++i) uc_ctl_remove_cache(uc, was[i], uint64_t(was[i]) + 1);
        for (unsigned i = 0; i < breakpoint_count; ++i)
            uc_ctl_remove_cache(uc, breakpoints[i], uint64_t(breakpoints[i]) + 1);
    }

    void step_over(uint32_t at, Instruction instruction) {
        stepping_over = at;
        run_to = at + instruction.length;
    }

    // Delivers what is pending through the program's vector; what reaches
    // a vector the program never set ends the run.
    void deliver_pending() {
        if (!pending) return;
        Interrupt interrupt = *pending;
        pending.reset();
        if (pending_from_library && contributory(interrupt.vector)) forget_exception_in_flight();
        pending_from_library = false;
        uint16_t cs = reg16(UC_X86_REG_CS);
        if (!deliver(interrupt)) stop(unhandled(interrupt, cs));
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
    size_t length = std::min(tail.size(), VirtualDos::COMMAND_TAIL_LIMIT);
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
    e.start_as_dos_starts(program_);
    CatchingTranslatorAborts catching;
    SliceTimer timer;

    timer.start();
    for (;;) {
        e.end_slice_if_due(timer);
        if (!e.over()) {
            uint32_t at = e.linear_ip();
            if (e.host_takes(at)) e.host_phase(at);
            else e.run_in_library(timer);
        }
        if (!e.over()) e.deliver_pending();
        if (e.failure || e.end) break;
        if (!e.stop_message.empty()) {
            e.dos.flush_console();
            throw Stopped("the emulated 386 stopped the program: " + e.stop_message);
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
