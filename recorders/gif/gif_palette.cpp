#include "recorders/gif/gif_palette.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

int channel(uint32_t key, int which) { return int(key >> (12 - 6 * which)) & 63; }

// The eye is most sensitive to green and least to blue.
constexpr int WEIGHT[3] = {3, 4, 2};

int distance(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int ch = 0; ch < 3; ++ch) {
        int d = channel(a, ch) - channel(b, ch);
        sum += WEIGHT[ch] * d * d;
    }
    return sum;
}

// A box of median cut: a run of the frame's keys, sorted along its
// widest channel when it is split.
struct Box {
    size_t begin, end;
    uint64_t pixels;
    uint64_t spread;  // pixels times the weighted width of the widest channel
    int widest;
};

Box measure(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& counts, size_t begin, size_t end) {
    Box box{begin, end, 0, 0, 0};
    std::array<int, 3> low{63, 63, 63}, high{0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.pixels += counts[keys[i]];
        for (int ch = 0; ch < 3; ++ch) {
            low[ch] = std::min(low[ch], channel(keys[i], ch));
            high[ch] = std::max(high[ch], channel(keys[i], ch));
        }
    }
    int width = -1;
    for (int ch = 0; ch < 3; ++ch)
        if (WEIGHT[ch] * (high[ch] - low[ch]) > width) {
            width = WEIGHT[ch] * (high[ch] - low[ch]);
            box.widest = ch;
        }
    box.spread = end - begin > 1 ? box.pixels * uint64_t(width) : 0;
    return box;
}

// The key of the box nearest the mean of its pixels: a colour the frame
// holds, so that its pixels are exact.
uint32_t representative(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& counts, const Box& box) {
    std::array<uint64_t, 3> sum{};
    for (size_t i = box.begin; i < box.end; ++i)
        for (int ch = 0; ch < 3; ++ch) sum[ch] += uint64_t(channel(keys[i], ch)) * counts[keys[i]];
    uint32_t mean = 0;
    for (int ch = 0; ch < 3; ++ch) mean |= uint32_t((sum[ch] + box.pixels / 2) / box.pixels) << (12 - 6 * ch);
    uint32_t best = keys[box.begin];
    for (size_t i = box.begin; i < box.end; ++i)
        if (distance(keys[i], mean) < distance(best, mean)) best = keys[i];
    return best;
}

}  // namespace

void choose_gif_palette(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& present,
                        GifPalette& palette) {
    palette.index_of.resize(COLOUR_KEYS);
    palette.colours.clear();
    palette.exact = present.size() <= GIF_COLOURS;
    if (palette.exact) {
        for (uint32_t key : present) {
            palette.index_of[key] = uint8_t(palette.colours.size());
            palette.colours.push_back(key);
        }
        return;
    }
    std::vector<uint32_t> keys = present;
    std::vector<Box> boxes = {measure(keys, counts, 0, keys.size())};
    while (boxes.size() < GIF_COLOURS) {
        auto widest = std::max_element(boxes.begin(), boxes.end(),
                                       [](const Box& a, const Box& b) { return a.spread < b.spread; });
        if (widest->spread == 0) break;
        Box box = *widest;
        // Keys of one level on that channel are ordered by the whole key, so
        // that every standard library's sort gives the same palette (the
        // page's GIF is the runner's, byte for byte).
        std::sort(keys.begin() + long(box.begin), keys.begin() + long(box.end), [&](uint32_t a, uint32_t b) {
            uint32_t level_a = channel(a, box.widest), level_b = channel(b, box.widest);
            return level_a != level_b ? level_a < level_b : a < b;
        });
        // Split where half the box's pixels lie on either side, keeping
        // at least one key in each half.
        uint64_t seen = 0;
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += counts[keys[i]];
            cut = i + 1;
            if (2 * seen >= box.pixels) break;
        }
        *widest = measure(keys, counts, box.begin, cut);
        boxes.push_back(measure(keys, counts, cut, box.end));
    }
    for (const Box& box : boxes) palette.colours.push_back(representative(keys, counts, box));
    // Every key to its nearest entry.
    for (uint32_t key : present) {
        int best = 0, best_distance = distance(key, palette.colours[0]);
        for (int i = 1; i < int(palette.colours.size()) && best_distance > 0; ++i)
            if (int d = distance(key, palette.colours[size_t(i)]); d < best_distance) {
                best = i;
                best_distance = d;
            }
        palette.index_of[key] = uint8_t(best);
    }
}

}  // namespace host
