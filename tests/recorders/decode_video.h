// Reading back a recording with libavformat and libavcodec, for the tests:
// every frame decoded to 8-bit RGB, kept as a hash, the last one whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct DecodedVideo {
    std::string error;  // empty when the whole file decoded
    int width = 0, height = 0;
    std::vector<uint64_t> frame_hashes;  // FNV-1a of each frame's RGB bytes
    std::vector<uint8_t> last_frame;     // RGB, top row first
    double seconds = 0;                  // how long it plays, as the demuxer reckons it
};

DecodedVideo decode_video(const std::string& path);

uint64_t fnv1a(const std::vector<uint8_t>& bytes);

}  // namespace test
