// Writes a progressive JPEG of as many legal scans as the format allows
// (or fewer): each of the three components' DC and each AC coefficient in
// a scan of its own, each sent first at a point transform of 10 and then
// refined one bit a scan, 2,112 scans in all. SCANS 1 writes a baseline
// JPEG instead, with the library's usual 2 x 2 colour subsampling (of
// noise, at full colour resolution and quality 100);
// "arithmetic" codes it so, "flat" makes every pixel black (each block a
// single coefficient) and "noise" every sample random. For
// picture_figures.sh. "refined" writes, instead of a picture, blocks whose
// one coefficient is the last: the DC of all three components together,
// then each component's AC coefficients together, each first at a point
// transform of 9 or 10 and then refined one bit a scan, 43 scans that make
// the decoder look at every coefficient of every block 33 times. "ones"
// writes blocks of coefficients of -1, 0 and 1, as SCANS says (1: a baseline
// JPEG, else the library's usual progression), "large" of 1023 each.
//   many_scans_jpeg OUT.jpg WIDTH HEIGHT [SCANS [arithmetic] [flat|noise|refined|ones|large]]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: many_scans_jpeg OUT.jpg WIDTH HEIGHT [SCANS [arithmetic] [flat|noise|refined|ones|large]]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    bool arithmetic = false, flat = false, noise = false, refined = false, ones = false, large = false;
    for (int i = 5; i < argc; ++i) {
        arithmetic |= std::strcmp(argv[i], "arithmetic") == 0;
        flat |= std::strcmp(argv[i], "flat") == 0;
        noise |= std::strcmp(argv[i], "noise") == 0;
        refined |= std::strcmp(argv[i], "refined") == 0;
        large |= std::strcmp(argv[i], "large") == 0;
        ones |= large || std::strcmp(argv[i], "ones") == 0;
    }
    std::vector<jpeg_scan_info> scans;
    for (int k = 0; k < 64; ++k)
        for (int c = 0; c < 3; ++c) {
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
            for (int a = 10; a > 0; --a) scans.push_back({1, {c, 0, 0, 0}, k, k, a, a - 1});
        }
    if (refined) {
        scans.clear();
        for (int a = 9; a >= 0; --a) scans.push_back({3, {0, 1, 2, 0}, 0, 0, a == 9 ? 0 : a + 1, a});
        for (int c = 0; c < 3; ++c)
            for (int a = 10; a >= 0; --a) scans.push_back({1, {c, 0, 0, 0}, 1, 63, a == 10 ? 0 : a + 1, a});
    }
    if (argc > 4 && size_t(std::atoi(argv[4])) < scans.size()) scans.resize(size_t(std::atoi(argv[4])));
    const bool sequential = scans.size() == 1;

    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (noise) jpeg_set_quality(&info, 100, TRUE);
    if (!sequential || noise || ones) {
        for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    if (!sequential) {
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    if (ones && !sequential) jpeg_simple_progression(&info);
    if (refined || ones) {
        jvirt_barray_ptr arrays[3];
        const JDIMENSION across = JDIMENSION(width + 7) / 8, down = JDIMENSION(height + 7) / 8;
        for (int c = 0; c < 3; ++c)
            arrays[c] = info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, across,
                                                       down, 1);
        info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
        for (int c = 0; c < 3; ++c)
            for (JDIMENSION y = 0; y < down; ++y) {
                JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], y, 1, TRUE);
                for (JDIMENSION x = 0; x < across; ++x) {
                    std::memset(row[0][x], 0, sizeof(JBLOCK));
                    row[0][x][63] = 1;
                    if (ones)
                        for (int k = 0; k < 64; ++k) row[0][x][k] = JCOEF(large ? 1023 : (k + int(x)) % 3 - 1);
                }
            }
        jpeg_write_coefficients(&info, arrays);
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(out);
        std::printf("%s: %d x %d, blocks of %s\n", argv[1], width, height, ones ? "ones" : "single coefficients");
        return 0;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    uint32_t state = 2463534242u;
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width * 3; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            row[size_t(x)] = flat ? 0 : noise ? JSAMPLE(state >> 24) : JSAMPLE((x * 7 + info.next_scanline * 3) ^ (x >> 5));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
    std::printf("%s: %d x %d, %zu scans\n", argv[1], width, height, sequential ? size_t(1) : scans.size());
    return 0;
}
