#include "recorders/gif/gif_file.h"

#include <array>
#include <cstddef>

namespace host {

namespace {

void append_le16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Bits gathered least significant first, as GIF packs its codes, and cut
// into sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(unsigned code, int bits) {
        buffer_ |= uint32_t(code) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            byte(uint8_t(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    void finish() {
        if (filled_ > 0) byte(uint8_t(buffer_));
        if (!block_.empty()) flush();
        out_.push_back(0);
    }

private:
    void byte(uint8_t b) {
        block_.push_back(b);
        if (block_.size() == 255) flush();
    }
    void flush() {
        out_.push_back(uint8_t(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> block_;
    uint32_t buffer_ = 0;
    int filled_ = 0;
};

constexpr int MAX_CODES = 4096;
constexpr int TABLE_SIZE = 8192;  // open addressing, at most half full

}  // namespace

void append_lzw(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, int min_code_size) {
    out.push_back(uint8_t(min_code_size));
    CodeWriter writer(out);
    const unsigned clear = 1u << min_code_size, end = clear + 1;
    // (prefix code << 8 | next index) + 1 for each string in the table.
    std::array<uint32_t, TABLE_SIZE> keys{};
    std::array<uint16_t, TABLE_SIZE> codes{};
    unsigned next_code = end + 1;
    int bits = min_code_size + 1;
    auto reset = [&] {
        keys.fill(0);
        next_code = end + 1;
        bits = min_code_size + 1;
    };
    writer.put(clear, bits);
    if (indices.empty()) {
        writer.put(end, bits);
        writer.finish();
        return;
    }
    unsigned prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint32_t key = (uint32_t(prefix) << 8 | indices[i]) + 1;
        size_t slot = (key * 2654435761u) >> 19 & (TABLE_SIZE - 1);
        while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & (TABLE_SIZE - 1);
        if (keys[slot] == key) {
            prefix = codes[slot];
            continue;
        }
        writer.put(prefix, bits);
        if (next_code < MAX_CODES) {
            keys[slot] = key;
            codes[slot] = uint16_t(next_code);
            // The decoder widens its codes once the table reaches the
            // next power of two; it lags the encoder by one code.
            if (next_code++ == (1u << bits) && bits < 12) ++bits;
        } else {
            writer.put(clear, bits);
            reset();
        }
        prefix = indices[i];
    }
    writer.put(prefix, bits);
    writer.put(end, bits);
    writer.finish();
}

void append_gif_header(std::vector<uint8_t>& out, int width, int height, bool loop) {
    const char* signature = "GIF89a";
    out.insert(out.end(), signature, signature + 6);
    append_le16(out, unsigned(width));
    append_le16(out, unsigned(height));
    out.push_back(0x70);  // no global table, 8 bits of colour resolution
    out.push_back(0);     // background index
    out.push_back(0);     // square pixels
    if (loop) {
        const char* application = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), application, application + 11);
        out.insert(out.end(), {3, 1, 0, 0, 0});  // loop count 0: for ever
    }
}

size_t append_gif_frame(std::vector<uint8_t>& out, const GifRectangle& rectangle, const std::vector<uint32_t>& colours,
                        const std::vector<uint8_t>& indices, uint16_t delay) {
    const unsigned transparent = unsigned(colours.size());
    int table_bits = 1;  // the table holds 2^table_bits entries
    while ((1u << table_bits) < transparent + 1) ++table_bits;
    // Graphic control: left in place (disposal 1), with a transparent index.
    out.insert(out.end(), {0x21, 0xF9, 4, uint8_t(1 << 2 | 1)});
    const size_t delay_at = out.size();
    append_le16(out, delay);
    out.push_back(uint8_t(transparent));
    out.push_back(0);
    // Image descriptor with a local table.
    out.push_back(0x2C);
    append_le16(out, unsigned(rectangle.x));
    append_le16(out, unsigned(rectangle.y));
    append_le16(out, unsigned(rectangle.width));
    append_le16(out, unsigned(rectangle.height));
    out.push_back(uint8_t(0x80 | (table_bits - 1)));
    for (unsigned i = 0; i < (1u << table_bits); ++i) {
        uint32_t c = i < colours.size() ? colours[i] : 0;
        out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    append_lzw(out, indices, table_bits < 2 ? 2 : table_bits);
    return delay_at;
}

void append_gif_trailer(std::vector<uint8_t>& out) { out.push_back(0x3B); }

}  // namespace host
