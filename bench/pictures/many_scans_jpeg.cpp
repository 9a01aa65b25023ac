// Writes a progressive JPEG of as many legal scans as the format allows
// (or fewer): each of the three components' DC and each AC coefficient in
// a scan of its own, each sent first at a point transform of 10 and then
// refined one bit a scan, 2,112 scans in all. For picture_figures.sh.
//   many_scans_jpeg OUT.jpg WIDTH HEIGHT [SCANS]
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: many_scans_jpeg OUT.jpg WIDTH HEIGHT [SCANS]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    std::vector<jpeg_scan_info> scans;
    for (int k = 0; k < 64; ++k)
        for (int c = 0; c < 3; ++c) {
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
            for (int a = 10; a > 0; --a) scans.push_back({1, {c, 0, 0, 0}, k, k, a, a - 1});
        }
    if (argc > 4 && size_t(std::atoi(argv[4])) < scans.size()) scans.resize(size_t(std::atoi(argv[4])));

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
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width * 3; ++x) row[size_t(x)] = JSAMPLE((x * 7 + info.next_scanline * 3) ^ (x >> 5));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
    std::printf("%s: %d x %d, %zu scans\n", argv[1], width, height, scans.size());
    return 0;
}
