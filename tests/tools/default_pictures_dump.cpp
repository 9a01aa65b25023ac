// Writes the block that the build appends to the executable proper (both
// picture slots, as they stand in QUARVEL.EXE from offset 29,304) to the
// file named on the command line, for comparing builds.
#include <cstdio>
#include <vector>

#include "pictures/pictures.h"
#include "tools/mkquarvel/container.h"
#include "tools/generator/default_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> proper(PICTURE_1_OFFSET, 0);
    std::vector<uint8_t> file = tools::container_bytes(proper, tools::default_picture(0), tools::default_picture(1));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    size_t size = file.size() - PICTURE_1_OFFSET;
    bool written = std::fwrite(file.data() + PICTURE_1_OFFSET, 1, size, out) == size;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
