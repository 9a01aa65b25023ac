// Prints one hash of what the warp's resampler gives on the exactness rows
// at every width it is exact for. scripts/test-portability builds it with
// other compilers and for other machines and compares the hash with the
// native build's; built with QUARVEL_X87_REFERENCE it hashes the x87
// reference instead, which must give the same.
#include <cstdio>

#include "tests/effects/exactness_rows.h"
#if QUARVEL_X87_REFERENCE
#include "tests/effects/x87_resample_row.h"
#endif

int main() {
    const auto rows = exactness::rows();
    const uint64_t hash = exactness::output_hash(rows, [](const Pixel* source, Pixel* out, int16_t width) {
#if QUARVEL_X87_REFERENCE
        return x87_resample_row(source, out, width);
#else
        return resample_row(source, out, width);
#endif
    });
    std::printf("%016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}
