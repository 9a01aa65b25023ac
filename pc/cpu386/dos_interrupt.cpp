// int 21h of the emulated PC. The DOS back end writes a console line as the
// text and then CR LF, two writes to handle 1; they are joined here into
// the one console line of the DOS services, so the transcript reads the
// same as the native build's.
#include "pc/cpu386/dos_interrupt.h"

#include "platform/shared_numbers.h"

#include <cstdio>

namespace pc::cpu386 {

namespace {

// DOS error codes, returned in AX with the carry flag set.
constexpr uint16_t FILE_NOT_FOUND = 0x02;
constexpr uint16_t ACCESS_DENIED = 0x05;
constexpr uint16_t INVALID_HANDLE = 0x06;
constexpr uint16_t INSUFFICIENT_MEMORY = 0x08;
constexpr uint16_t INVALID_BLOCK = 0x09;

constexpr size_t LONGEST_LINE = 4096;  // console text held for its line end
constexpr uint32_t NAME_LIMIT = 127;  // a DOS path, without its NUL
constexpr uint16_t STANDARD_ERROR = 2, LAST_DEVICE_HANDLE = 4;  // handles 0..4 are devices

uint8_t high(uint16_t r) { return uint8_t(r >> 8); }
uint8_t low(uint16_t r) { return uint8_t(r); }

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
    return text;
}

}  // namespace

std::string dos_function_name(uint8_t function) {
    static const struct {
        uint8_t function;
        const char* name;
    } NAMES[] = {
        {0x01, "read a key with echo"}, {0x02, "write a character"}, {0x06, "direct console input and output"},
        {0x07, "read a key without echo or break"}, {0x09, "write a $-terminated string"},
        {0x0A, "buffered keyboard input"}, {0x0B, "keyboard status"}, {0x0C, "flush the keyboard and read"},
        {0x0E, "select a drive"}, {0x19, "current drive"}, {0x1A, "set the transfer address"},
        {0x25, "set an interrupt vector"}, {0x2A, "get the date"}, {0x2C, "get the time"},
        {0x30, "get the DOS version"}, {0x33, "break checking"}, {0x35, "get an interrupt vector"},
        {0x36, "free disk space"}, {0x39, "make a directory"}, {0x3A, "remove a directory"},
        {0x3B, "change directory"}, {0x43, "file attributes"}, {0x44, "device control (IOCTL)"},
        {0x45, "duplicate a handle"}, {0x46, "force a duplicate handle"}, {0x47, "get the current directory"},
        {0x4B, "load and run a program"}, {0x4D, "return code of a child"}, {0x4E, "find the first file"},
        {0x4F, "find the next file"}, {0x57, "file date and time"}, {0x59, "extended error"},
        {0x62, "get the PSP"},
    };
    std::string text = "function " + hex2(function);
    for (const auto& entry : NAMES)
        if (entry.function == function) return text + " (" + entry.name + ")";
    return text;
}

void DosInterrupt::fail(DosRegisters& regs, uint16_t error) {
    regs.ax = error;
    regs.carry = true;
}

std::optional<std::string> DosInterrupt::name_at(uint16_t segment, uint16_t offset) const {
    return memory_.text(segment, offset, NAME_LIMIT);
}

void DosInterrupt::console_write(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        // A line without an end goes out in pieces rather than growing.
        if (console_.size() >= LONGEST_LINE && byte != '\n') flush_console();
        console_ += char(byte);
        if (console_.size() >= 2 && console_.ends_with("\r\n")) {
            console_.resize(console_.size() - 2);
            dos_.console_line(console_.c_str());
            console_.clear();
        }
    }
}

void DosInterrupt::flush_console() {
    if (console_.empty()) return;
    dos_.console_write(console_);
    console_.clear();
}

std::optional<std::string> DosInterrupt::call(DosRegisters& regs) {
    uint8_t function = high(regs.ax);
    auto not_provided = [&](const std::string& detail = "") {
        return "int 21h " + dos_function_name(function) + detail;
    };
    uint16_t handle = regs.bx;
    regs.carry = false;
    switch (function) {
        case DOS_TERMINATE:  // end the program (status 0)
            flush_console();
            dos_.exit(0);
        case DOS_EXIT:  // end the program with the status in AL
            flush_console();
            dos_.exit(low(regs.ax));

        case DOS_READ_KEY: {  // read a key without echo; Ctrl-C breaks
            flush_console();
            uint8_t key = dos_.read_key();
            regs.ax = uint16_t((regs.ax & 0xFF00) | key);
            return std::nullopt;
        }

        case DOS_CREATE:    // create or truncate
        case DOS_OPEN: {  // open an existing file
            if (function == DOS_OPEN && (low(regs.ax) & 0x07) != 0)
                return not_provided(" with access mode " + hex2(low(regs.ax) & 0x07) + " (only reading)");
            auto name = name_at(regs.ds, regs.dx);
            int16_t opened = -1;
            if (name) opened = function == DOS_CREATE ? dos_.create(name->c_str()) : dos_.open_read(name->c_str());
            if (opened < 0) fail(regs, function == DOS_CREATE ? ACCESS_DENIED : FILE_NOT_FOUND);
            else regs.ax = uint16_t(opened);
            return std::nullopt;
        }

        case DOS_CLOSE:  // close; the device handles stay open
            if (handle > LAST_DEVICE_HANDLE && !dos_.close(int16_t(handle))) fail(regs, INVALID_HANDLE);
            return std::nullopt;

        case DOS_READ: {  // read
            if (handle <= LAST_DEVICE_HANDLE) return not_provided(" on device handle " + std::to_string(handle));
            if (!dos_.is_open(int16_t(handle))) {
                fail(regs, INVALID_HANDLE);
                return std::nullopt;
            }
            auto buffer = memory_.bytes(regs.ds, regs.dx, regs.cx);
            if (!buffer) {
                fail(regs, ACCESS_DENIED);
                return std::nullopt;
            }
            regs.ax = dos_.read(int16_t(handle), buffer->data(), regs.cx);
            if (wrote_memory && regs.ax != 0) wrote_memory(linear_address(regs.ds, regs.dx), regs.ax);
            return std::nullopt;
        }

        case DOS_WRITE: {  // write
            if (handle > LAST_DEVICE_HANDLE && !dos_.is_open(int16_t(handle))) {
                fail(regs, INVALID_HANDLE);
                return std::nullopt;
            }
            auto buffer = memory_.bytes(regs.ds, regs.dx, regs.cx);
            if (!buffer) {
                fail(regs, ACCESS_DENIED);
                return std::nullopt;
            }
            if (handle <= STANDARD_ERROR) {
                console_write(*buffer);  // all three are the console
                regs.ax = regs.cx;
            } else if (handle <= LAST_DEVICE_HANDLE) {
                regs.ax = regs.cx;  // the auxiliary and printer ports have nothing behind them
            } else {
                regs.ax = dos_.write(int16_t(handle), buffer->data(), regs.cx);
            }
            return std::nullopt;
        }

        case DOS_DELETE: {  // delete
            auto name = name_at(regs.ds, regs.dx);
            if (!name || !dos_.remove(name->c_str())) fail(regs, FILE_NOT_FOUND);
            return std::nullopt;
        }

        case DOS_SEEK: {  // seek; the DOS services seek from the start only
            if (low(regs.ax) != 0)
                return not_provided(" with AL = " + hex2(low(regs.ax)) + " (only from the start of the file)");
            uint32_t offset = uint32_t(regs.cx) << 16 | regs.dx;
            if (!dos_.seek(int16_t(handle), offset)) {
                fail(regs, INVALID_HANDLE);
                return std::nullopt;
            }
            regs.ax = uint16_t(offset);
            regs.dx = uint16_t(offset >> 16);
            return std::nullopt;
        }

        case DOS_ALLOCATE: {  // allocate BX paragraphs
            uint16_t largest = 0;
            if (auto segment = blocks_.allocate(regs.bx, largest)) {
                regs.ax = *segment;
            } else {
                fail(regs, INSUFFICIENT_MEMORY);
                regs.bx = largest;
            }
            return std::nullopt;
        }
        case DOS_RELEASE:  // release the block at ES
            if (!blocks_.release(regs.es)) fail(regs, INVALID_BLOCK);
            return std::nullopt;
        case DOS_RESIZE: {  // resize the block at ES to BX paragraphs
            uint16_t largest = 0;
            if (!blocks_.has_block(regs.es)) {
                fail(regs, INVALID_BLOCK);
            } else if (!blocks_.resize(regs.es, regs.bx, largest)) {
                fail(regs, INSUFFICIENT_MEMORY);
                regs.bx = largest;
            }
            return std::nullopt;
        }

        case DOS_RENAME: {  // rename DS:DX to ES:DI
            auto from = name_at(regs.ds, regs.dx);
            auto to = name_at(regs.es, regs.di);
            if (!from || !to || !dos_.rename(from->c_str(), to->c_str())) fail(regs, ACCESS_DENIED);
            return std::nullopt;
        }
    }
    return not_provided();
}

}  // namespace pc::cpu386
