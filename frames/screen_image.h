// The screen as front ends take it: the adapter's view turned into 8-bit
// RGB, or into the 16-bit TGA form of a full-screen save.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/adapter.h"

namespace host {

// A 5-bit channel widened to 8 bits, the top bits repeated below.
constexpr uint8_t widen_channel(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

// Whether the screen is 640 x 480 in 32,768 colours (mode 72h or VESA mode 110h).
bool shows_hicolor(const pc::ScreenView& view);

// Width x height RGB triplets, top row first.
std::vector<uint8_t> to_rgb8(const pc::ScreenView& view);

// 18-byte header, rows bottom first, words as video memory holds them.
std::vector<uint8_t> to_tga16(const pc::ScreenView& view);

}  // namespace host
