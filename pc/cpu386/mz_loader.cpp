// The MZ loader of the emulated PC's DOS.
#include "pc/cpu386/mz_loader.h"

#include <algorithm>
#include <cstring>

namespace pc::cpu386 {

namespace {

constexpr uint32_t MIN_HEADER_BYTES = 0x1C;  // the fixed fields
constexpr uint32_t PAGE_BYTES = 512;
constexpr uint32_t PSP_BYTES = 0x100;
constexpr uint16_t PSP_PARAGRAPHS = PSP_BYTES / 16;
constexpr uint16_t JOB_FILE_TABLE_SIZE = 20;

uint16_t le16(std::span<const uint8_t> bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

std::string with_commas(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The Program Segment Prefix DOS builds in front of every program.
void write_psp(std::span<uint8_t> psp, uint16_t end_segment) {
    std::fill(psp.begin(), psp.end(), 0);
    psp[0x00] = 0xCD;  // int 20h: a return to offset 0 ends the program
    psp[0x01] = 0x20;
    psp[0x02] = uint8_t(end_segment);
    psp[0x03] = uint8_t(end_segment >> 8);
    // The handle table: standard input, output and error on the console,
    // auxiliary and printer devices, the rest unused.
    const uint8_t handles[5] = {0x01, 0x01, 0x01, 0x00, 0x02};
    std::memcpy(&psp[0x18], handles, sizeof handles);
    std::fill(&psp[0x18 + 5], &psp[0x18 + JOB_FILE_TABLE_SIZE], 0xFF);
    psp[0x2C] = uint8_t(ENVIRONMENT_SEGMENT);
    psp[0x2D] = uint8_t(ENVIRONMENT_SEGMENT >> 8);
    psp[0x32] = uint8_t(JOB_FILE_TABLE_SIZE);
    psp[0x34] = 0x18;  // the table's far pointer: PSP:0018
    psp[0x36] = uint8_t(PSP_SEGMENT);
    psp[0x37] = uint8_t(PSP_SEGMENT >> 8);
    psp[0x50] = 0xCD;  // int 21h; retf: the far entry to DOS
    psp[0x51] = 0x21;
    psp[0x52] = 0xCB;
    // Two blank file control blocks: no names on the command line.
    std::fill(&psp[0x5D], &psp[0x5D + 11], ' ');
    std::fill(&psp[0x6D], &psp[0x6D + 11], ' ');
    psp[0x80] = 0;     // an empty command tail,
    psp[0x81] = 0x0D;  // ended by a carriage return
}

// The environment: the strings a shell passes on, an empty string, a
// count of 1 and the program's own path, as DOS 3 and later write it.
bool write_environment(std::span<uint8_t> block, const std::string& dos_path) {
    std::string text = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\" + '\0' + '\0' + '\x01' + '\0' +
                       dos_path + '\0';
    if (text.size() > block.size()) return false;
    std::fill(block.begin(), block.end(), 0);
    std::memcpy(block.data(), text.data(), text.size());
    return true;
}

}  // namespace

uint32_t MzHeader::executable_size() const {
    // The last page holds last_page_bytes bytes; 0 means a full page.
    uint32_t size = uint32_t(pages) * PAGE_BYTES;
    if (last_page_bytes != 0 && pages != 0) size -= PAGE_BYTES - (last_page_bytes % PAGE_BYTES);
    return size;
}

std::optional<MzHeader> parse_mz_header(std::span<const uint8_t> file, std::string& error) {
    if (file.size() < MIN_HEADER_BYTES) {
        error = "it is " + with_commas(file.size()) + " bytes, too short for an MZ header";
        return std::nullopt;
    }
    // DOS takes both spellings of the signature.
    bool mz = (file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M');
    if (!mz) {
        error = "it is not a DOS executable (no MZ signature)";
        return std::nullopt;
    }
    MzHeader h{le16(file, 0x02), le16(file, 0x04), le16(file, 0x06), le16(file, 0x08), le16(file, 0x0A),
               le16(file, 0x0C), le16(file, 0x0E), le16(file, 0x10), le16(file, 0x14), le16(file, 0x16),
               le16(file, 0x18)};
    if (h.header_size() < MIN_HEADER_BYTES || h.executable_size() < h.header_size()) {
        error = "its MZ header is damaged (a header of " + with_commas(h.header_size()) +
                " bytes in an executable of " + with_commas(h.executable_size()) + ")";
        return std::nullopt;
    }
    return h;
}

std::optional<LoadedProgram> load_mz(std::span<const uint8_t> file, ConventionalMemory& memory,
                                     const std::string& dos_path, std::string& error) {
    auto header = parse_mz_header(file, error);
    if (!header) return std::nullopt;
    const MzHeader& h = *header;
    if (file.size() < h.executable_size()) {
        error = "it is cut short: its header announces an executable of " + with_commas(h.executable_size()) +
                " bytes, the file has " + with_commas(file.size());
        return std::nullopt;
    }
    uint32_t relocations_end = uint32_t(h.relocation_table) + 4u * h.relocation_count;
    if (h.relocation_count != 0 && relocations_end > file.size()) {
        error = "its relocation table runs past the end of the file";
        return std::nullopt;
    }

    std::span<const uint8_t> image = file.subspan(h.header_size(), h.executable_size() - h.header_size());
    uint32_t image_paragraphs = (uint32_t(image.size()) + 15) / 16;
    uint32_t available = MEMORY_END_SEGMENT - PSP_SEGMENT;
    uint32_t needed = PSP_PARAGRAPHS + image_paragraphs + h.min_extra_paragraphs;
    if (needed > available) {
        error = "it needs " + with_commas(needed * 16) + " bytes of memory; DOS has " + with_commas(available * 16) +
                " free";
        return std::nullopt;
    }
    // DOS gives what the header asks for at most, and all there is at most.
    uint32_t wanted = std::max(needed, PSP_PARAGRAPHS + image_paragraphs + uint32_t(h.max_extra_paragraphs));
    uint16_t end_segment = uint16_t(PSP_SEGMENT + std::min(wanted, available));

    if (!write_environment(*memory.bytes(ENVIRONMENT_SEGMENT, 0, PSP_SEGMENT * 16u - ENVIRONMENT_SEGMENT * 16u),
                           dos_path)) {
        error = "its path " + dos_path + " is too long for the environment";
        return std::nullopt;
    }
    write_psp(*memory.bytes(PSP_SEGMENT, 0, PSP_BYTES), end_segment);

    uint16_t load_segment = PSP_SEGMENT + PSP_PARAGRAPHS;
    std::span<uint8_t> program_memory = *memory.bytes(load_segment, 0, (end_segment - load_segment) * 16u);
    std::fill(program_memory.begin(), program_memory.end(), 0);
    std::copy(image.begin(), image.end(), program_memory.begin());

    // Each entry names a word (segment:offset relative to the load image)
    // that holds a segment to be moved by the load segment.
    for (uint16_t i = 0; i < h.relocation_count; ++i) {
        uint32_t entry = uint32_t(h.relocation_table) + 4u * i;
        uint16_t offset = le16(file, entry), segment = le16(file, entry + 2);
        uint32_t at = linear_address(uint16_t(load_segment + segment), offset);
        if (at < uint32_t(load_segment) * 16 || at + 2 > uint32_t(end_segment) * 16) {
            error = "relocation " + std::to_string(i) + " points outside the program";
            return std::nullopt;
        }
        memory.set_word(at, uint16_t(memory.word(at) + load_segment));
    }

    return LoadedProgram{PSP_SEGMENT, load_segment, uint16_t(load_segment + h.cs), h.ip,
                         uint16_t(load_segment + h.ss), h.sp, end_segment};
}

}  // namespace pc::cpu386
