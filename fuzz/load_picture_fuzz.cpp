// load_picture on a QUARVEL.EXE of any content and length, with at most
// one failing DOS operation. The rows it draws must be the file's words,
// from the top, as far as the reads reached; every other row keeps what
// the screen held; and nothing may stay open or allocated.
//
// Input: which (2 bytes), a mode byte, then either the file itself (mode
// bit 0 clear) or a length (3 bytes) and a pattern that fills a file of
// that length (bit 0 set), so that short inputs give files of every size
// up to past the end of the second picture. Mode bits 1-3 choose a fault,
// the next 2 bytes which operation of its kind it hits.
#include <fstream>

#include "display/display.h"
#include "fuzz/fuzz_machine.h"
#include "pictures/pictures.h"

namespace {

constexpr uint32_t LONGEST = PICTURE_2_OFFSET + PICTURE_SLOT_SIZE + 4096;

enum Fault { none, fail_read, short_read, empty_read, fail_allocation, fail_seek, fail_open, fail_close };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    int16_t which = in.signed_word();
    uint8_t mode = in.byte();
    Fault fault = Fault((mode >> 1) & 7);
    uint32_t nth = in.word() % 600 + 1;
    std::vector<uint8_t> file;
    if (mode & 1) {
        uint32_t length = in.triple() % LONGEST;
        const uint8_t* pattern = in.rest();
        size_t period = in.left();
        file.resize(length);
        for (uint32_t i = 0; i < length; ++i) file[i] = period ? pattern[i % period] : uint8_t(i);
    } else {
        file.assign(in.rest(), in.rest() + in.left());
    }

    fuzz::Machine machine;
    {
        std::ofstream out(machine.drive() + "/QUARVEL.EXE", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // The PC serves every input, so its counts run on: nth counts from here.
    pc::FaultPlan& plan = machine.pc().dos.faults;
    const pc::DosCounts& so_far = machine.pc().dos.counts();
    switch (fault) {
        case fail_read: plan.fail_read = so_far.reads + nth; break;
        case short_read: plan.short_read = so_far.reads + nth; break;
        case empty_read: plan.empty_read = so_far.reads + nth; break;
        case fail_allocation: plan.fail_allocation = so_far.allocations + nth; break;
        case fail_seek: plan.fail_seek = so_far.seeks + nth; break;
        case fail_open: plan.fail_open = so_far.opens + nth; break;
        case fail_close: plan.fail_close = so_far.closes + nth; break;
        case none: break;
    }

    load_picture(PICTURE_FILE_NAME, which);
    machine.require_nothing_left("load_picture");

    // How many rows the loader can draw: read 1 is the header, read k the
    // row k - 2; the first read that falls short ends the picture.
    uint32_t base = which == 0 ? PICTURE_1_OFFSET : PICTURE_2_OFFSET;
    bool starts = !(nth == 1 && (fault == fail_open || fault == fail_allocation || fault == fail_seek));
    auto read_whole = [&](uint32_t k, uint64_t end) {
        bool hit = nth == k && (fault == fail_read || fault == short_read || fault == empty_read);
        return !hit && end <= file.size();
    };
    int rows = 0;
    if (starts && read_whole(1, uint64_t(base) + TGA_HEADER_SIZE))
        while (rows < 480 && read_whole(uint32_t(rows) + 2, uint64_t(base) + TGA_HEADER_SIZE + 1280u * (rows + 1)))
            ++rows;

    std::vector<uint16_t> expected(640 * 480);
    for (size_t i = 0; i < expected.size(); ++i) {
        size_t at = base + TGA_HEADER_SIZE + 2 * i;
        expected[i] = i < size_t(rows) * 640 ? uint16_t(file[at] | file[at + 1] << 8) : fuzz::Machine::background(i);
    }
    std::string difference = fuzz::first_difference(expected, machine.screen());
    if (!difference.empty())
        fuzz::broken("load_picture drew other than " + std::to_string(rows) + " rows of a " +
                     std::to_string(file.size()) + "-byte file: " + difference);
    return 0;
}
