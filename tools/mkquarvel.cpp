// mkquarvel: writes QUARVEL.EXE, the DOS executable proper followed by the
// two pictures the program draws: a TGA header slot and 614,400 bytes of
// pixels for the first, 18 zero bytes and 614,400 bytes for the second.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "tools/default_pictures.h"

namespace {

const char* const HELP = R"(Usage: mkquarvel --exe PROPER -o OUT.EXE
Write a complete QUARVEL.EXE: the DOS executable proper PROPER (exactly
29,304 bytes, an MZ file) followed by the two pictures that the build makes.

  --exe FILE   the executable proper
  -o FILE      the file to write (written under a temporary name, then
               renamed into place)
  --help       show this help and exit
)";

// Returns 1 so that main can report and leave in one statement; usage errors return 2 instead.
int fail(const std::string& message) {
    std::cerr << "mkquarvel: " << message << "\n";
    return 1;
}

// The narrowing cast keeps the low byte, which goes first: 640 is 0x0280 and becomes 80 02.
void append_le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The first slot's header: a TGA of 640 x 480 16-bit pixels, top row first.
void append_first_header(std::vector<uint8_t>& out) {
    // No identification field, no colour map, image type 2 (uncompressed true colour) and a zero
    // origin; with the six bytes appended below this makes the 18-byte header.
    const uint8_t start[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), start, start + 12);
    append_le16(out, 640);
    append_le16(out, 480);
    out.push_back(16);
    out.push_back(0x21);  // one attribute bit, first row stored is the top
}

void append_pixels(std::vector<uint8_t>& out, const std::vector<uint16_t>& pixels) {
    for (uint16_t p : pixels) append_le16(out, p);
}

}  // namespace

int main(int argc, char** argv) {
    std::string proper_path, out_path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::cout << HELP;
            return 0;
        }
        // Taking argv[++i] keeps the value from being read as an argument on the next turn. An
        // option that ends the line has no value, fails this test and is reported by the else
        // branch.
        if ((a == "--exe" || a == "-o") && i + 1 < argc) {
            (a == "--exe" ? proper_path : out_path) = argv[++i];
        } else {
            std::cerr << "mkquarvel: unexpected argument '" << a << "'\nTry 'mkquarvel --help'.\n";
            return 2;
        }
    }
    if (proper_path.empty() || out_path.empty()) {
        std::cerr << "mkquarvel: both --exe and -o are needed\nTry 'mkquarvel --help'.\n";
        return 2;
    }

    std::ifstream in(proper_path, std::ios::binary);
    if (!in) return fail("cannot read " + proper_path + ": " + std::strerror(errno));
    // The empty braces are the end-of-stream iterator, so this reads the file to its end.
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // Everything after this is appended, so the exact size is what puts the first header at
    // PICTURE_1_OFFSET. It also means an empty file is turned away before file[0] is looked at.
    if (file.size() != PICTURE_1_OFFSET)
        return fail(proper_path + " is " + std::to_string(file.size()) + " bytes; the executable proper must be " +
                    std::to_string(PICTURE_1_OFFSET));
    if (file[0] != 'M' || file[1] != 'Z') return fail(proper_path + " is not a DOS executable (no MZ header)");

    append_first_header(file);
    append_pixels(file, tools::default_picture(0));
    file.insert(file.end(), TGA_HEADER_SIZE, 0);
    append_pixels(file, tools::default_picture(1));

    // The temporary name is in the same folder as the target, so the rename need not cross file
    // systems, and a file already at out_path is untouched until then.
    std::string temporary = out_path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Closing before the test flushes the buffer, so a disk that fills up at the last moment
        // is seen too. A failed open also leaves the stream in a failed state, so one test covers
        // open, write and close.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return fail("cannot write " + temporary + ": " + std::strerror(errno));
        }
    }
    if (std::rename(temporary.c_str(), out_path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot rename " + temporary + " to " + out_path + ": " + std::strerror(errno));
    }
    return 0;
}
