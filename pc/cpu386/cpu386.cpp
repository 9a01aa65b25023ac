// The emulated 386 on the virtual PC. Unicorn delivers every interrupt,
// software or CPU exception, to one hook (the vector table is not used);
// OUT and IN arrive through instruction hooks; the window, the ROM and the
// empty bus are memory-mapped I/O regions; conventional memory is host
// memory mapped in place.
#include "pc/cpu386/cpu386.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <optional>

#include "pc/cpu386/dos_interrupt.h"
#include "pc/cpu386/dos_memory.h"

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

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string address(uint16_t segment, uint32_t offset) { return hex(segment, 4) + ":" + hex(offset & 0xFFFF, 4); }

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

}  // namespace

struct Cpu386::Engine {
    explicit Engine(Cpu386& cpu)
        : cpu(cpu), pc(cpu.pc_), blocks(PSP_SEGMENT, MEMORY_END_SEGMENT), dos(pc.dos, cpu.memory_, blocks) {}
    ~Engine() {
        if (uc) uc_close(uc);
    }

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

    void video_bios() {
        Registers r = bios_registers();
        // The memory at ES:DI, for the VBE functions that fill a block.
        uint32_t at = linear_address(r.es, r.di);
        std::span<uint8_t> block;
        if (at < CONVENTIONAL_MEMORY_SIZE)
            block = {cpu.memory_.data() + at, std::min<size_t>(VBE_BLOCK_LIMIT, CONVENTIONAL_MEMORY_SIZE - at)};
        pc.bios.interrupt_10h(r, block);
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
        if (vector == VIDEO_BIOS_INTERRUPT) return video_bios();
        if (vector == DOS_INTERRUPT) return dos_call(cs, ip);
        if (vector == DOS_TERMINATE_INTERRUPT && software) {
            dos.flush_console();
            pc.dos.exit(0);
        }
        if (software)
            return stop("interrupt " + hex(vector, 2) + "h at " + address(cs, ip - 2) +
                        " has no handler on the virtual PC");
        if (vector == 3 && code_byte(cs, ip - 1) == 0xCC) return stop("breakpoint (int 3) at " + address(cs, ip - 1));
        if (vector == 4 && code_byte(cs, ip - 1) == 0xCE) return stop("overflow trap (into) at " + address(cs, ip - 1));
        const char* name = exception_name(vector);
        stop("CPU fault: " + (name ? std::string(name) : "exception " + hex(vector, 2) + "h") + " at " +
             address(cs, ip));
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
};

Cpu386::Cpu386(VirtualPc& pc, Options options) : pc_(pc), options_(options), engine_(std::make_unique<Engine>(*this)) {
    Engine& e = *engine_;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &e.uc), "start");
    check(uc_mem_map_ptr(e.uc, 0, CONVENTIONAL_MEMORY_SIZE, UC_PROT_ALL, memory_.data()), "map conventional memory");
    if (options_.window == WindowMapping::mmio)
        check(uc_mmio_map(e.uc, WINDOW_BASE, WINDOW_SIZE, Engine::on_window_read, &e, Engine::on_window_write, &e),
              "map the window");
    else
        e.map_bank();
    uc_hook hook;
    if (pc.adapter.model().vbe.window_function) {
        // The card's ROM page, its unused bytes as the empty bus reads.
        e.video_rom.fill(0xFF);
        e.video_rom[WINDOW_FUNCTION_OFFSET] = RETF;
        check(uc_mem_map_ptr(e.uc, VIDEO_ROM_BASE, VIDEO_ROM_PAGE, UC_PROT_READ | UC_PROT_EXEC, e.video_rom.data()),
              "map the video ROM");
        check(uc_hook_add(e.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(Engine::on_window_function), &e,
                          WINDOW_FUNCTION_AT, WINDOW_FUNCTION_AT),
              "hook the window function");
        check(uc_mmio_map(e.uc, EMPTY_BUS_BASE, VIDEO_ROM_BASE - EMPTY_BUS_BASE, Engine::on_empty_read, nullptr,
                          Engine::on_ignored_write, nullptr),
              "map the empty bus");
        check(uc_mmio_map(e.uc, VIDEO_ROM_BASE + VIDEO_ROM_PAGE, EMPTY_BUS_END - VIDEO_ROM_BASE - VIDEO_ROM_PAGE,
                          Engine::on_empty_read, nullptr, Engine::on_ignored_write, nullptr),
              "map the empty bus");
    } else {
        check(uc_mmio_map(e.uc, EMPTY_BUS_BASE, EMPTY_BUS_END - EMPTY_BUS_BASE, Engine::on_empty_read, nullptr,
                          Engine::on_ignored_write, nullptr),
              "map the empty bus");
    }
    check(uc_mmio_map(e.uc, ROM_BASE, ROM_SIZE, Engine::on_rom_read, &e, Engine::on_ignored_write, nullptr),
          "map the ROM");
    check(uc_mmio_map(e.uc, HIGH_BUS_BASE, HIGH_BUS_SIZE, Engine::on_empty_read, nullptr, Engine::on_ignored_write,
                      nullptr),
          "map the bus above 1 MiB");

    check(uc_hook_add(e.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(Engine::on_interrupt), &e, 1, 0),
          "hook interrupts");
    check(uc_hook_add(e.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(Engine::on_out), &e, 1, 0, UC_X86_INS_OUT),
          "hook OUT");
    check(uc_hook_add(e.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(Engine::on_in), &e, 1, 0, UC_X86_INS_IN),
          "hook IN");
    check(uc_hook_add(e.uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(Engine::on_unmapped), &e, 1, 0),
          "hook unmapped memory");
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
    if (on_instruction) {
        uc_hook hook;
        check(uc_hook_add(e.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(Engine::on_code), &e, 1, 0),
              "hook instructions");
    }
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
    // In 16-bit mode Unicorn starts at a linear address.
    uc_err error = uc_emu_start(e.uc, linear_address(program_.cs, program_.ip), NEVER, 0, 0);

    e.dos.flush_console();
    if (e.failure) std::rethrow_exception(e.failure);
    if (e.end) return *e.end;
    const std::string prefix = "the emulated 386 stopped the program: ";
    if (!e.stop_message.empty()) throw Stopped(prefix + e.stop_message);
    CpuState s = state();
    switch (error) {
        case UC_ERR_OK:
            if (e.code_byte(s.cs, s.eip - 1) == 0xF4)
                throw Stopped(prefix + "it halted (HLT) at " + address(s.cs, s.eip - 1));
            throw Stopped(prefix + "it stopped at " + address(s.cs, s.eip) + " without ending");
        case UC_ERR_INSN_INVALID:
            throw Stopped(prefix + "CPU fault: invalid opcode (#UD) at " + address(s.cs, s.eip));
        case UC_ERR_FETCH_PROT:
            throw Stopped(prefix + "it jumped to " + address(s.cs, s.eip) +
                          ", outside conventional memory, where no code can run");
        default:
            throw Stopped(prefix + uc_strerror(error) + " at " + address(s.cs, s.eip));
    }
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
