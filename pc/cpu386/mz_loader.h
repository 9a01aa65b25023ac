// Loading an MZ executable as DOS does: the load image from behind the
// header, segment relocations applied, a PSP and an environment in front,
// and CS:IP and SS:SP from the header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/cpu386/conventional_memory.h"

namespace pc::cpu386 {

// Where DOS puts the program: below the environment lie the interrupt
// vectors, the BIOS data and what DOS and its shell keep resident.
constexpr uint16_t ENVIRONMENT_SEGMENT = 0x07F0;
constexpr uint16_t PSP_SEGMENT = 0x0800;
constexpr uint16_t MEMORY_END_SEGMENT = 0xA000;  // the top of conventional memory

// The fields of the header that the loader uses.
struct MzHeader {
    uint16_t last_page_bytes, pages, relocation_count, header_paragraphs;
    uint16_t min_extra_paragraphs, max_extra_paragraphs;
    uint16_t ss, sp, ip, cs, relocation_table;

    // File bytes that belong to the executable: header and load image.
    uint32_t executable_size() const;
    uint32_t header_size() const { return uint32_t(header_paragraphs) * 16; }
};

// Reads the header; nothing, and error set, when the bytes are no MZ file.
std::optional<MzHeader> parse_mz_header(std::span<const uint8_t> file, std::string& error);

// Where the program was put and where it starts.
struct LoadedProgram {
    uint16_t psp_segment;
    uint16_t load_segment;  // the load image's first paragraph
    uint16_t cs, ip, ss, sp;
    uint16_t end_segment;  // first paragraph past the program's memory
};

// Loads file (its bytes from the start, at least through the executable
// the header announces) into memory. dos_path is the program's own name as
// DOS writes it behind the environment ("C:\QUARVEL.EXE"). Nothing, and
// error set, when the file is no MZ file, is cut short inside its
// executable or does not fit into conventional memory.
std::optional<LoadedProgram> load_mz(std::span<const uint8_t> file, ConventionalMemory& memory,
                                     const std::string& dos_path, std::string& error);

}  // namespace pc::cpu386
