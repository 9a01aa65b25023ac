// The picture that the window, the terminal and the recorder show: the
// adapter's view as 640 x 480 pixels, whatever the mode, as a 4:3 monitor
// shows it. Mode 72h is widened 5 to 8 bits a channel exactly as the
// screenshot does; mode 03h is drawn from its cells with the adapter's 8 x 16
// font, its 400 lines stretched to 480 as the monitor stretches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/adapter.h"

namespace frontends {

constexpr int FRAME_WIDTH = 640, FRAME_HEIGHT = 480;

// One pixel: 0xFFRRGGBB (opaque), which is B, G, R, A in memory on a
// little-endian host.
using FramePixel = uint32_t;

// Writes the frame into pixels, pitch pixels from one row to the next.
void compose_frame(const pc::ScreenView& view, FramePixel* pixels, size_t pitch);
std::vector<FramePixel> compose_frame(const pc::ScreenView& view);

// Colour i (0..15) of the VGA's default text palette.
FramePixel text_colour(unsigned index);

// The text line a cell row of the 480-line frame shows: 400 lines to 480.
constexpr int text_line_for_frame_row(int y) { return y * 400 / FRAME_HEIGHT; }

// "mode 72h, 640 x 480 in 32,768 colours" and the like, for titles.
std::string describe_mode(const pc::ScreenView& view);

}  // namespace frontends
