// The picture that the window, the terminal and the recorder show: the
// adapter's view as 640 x 480 pixels, whatever the mode, as a 4:3 monitor
// shows it. Mode 72h is widened 5 to 8 bits a channel exactly as the
// screenshot does. Mode 03h is drawn as a VGA draws it, 720 x 400 from
// 9 x 16 cells (the adapter's 8 x 16 font, the ninth column blank except
// for the line-drawing characters C0h to DFh, whose eighth column it
// repeats), and scaled evenly to 4:3 by area: every 9 dots to 8 pixels,
// every 5 lines to 6 rows, as the monitor spreads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/adapter.h"

namespace host {

constexpr int FRAME_WIDTH = HICOLOR_WIDTH, FRAME_HEIGHT = HICOLOR_HEIGHT;
// The text screen's own size, before it is scaled to 4:3.
constexpr int TEXT_FRAME_WIDTH = 720, TEXT_FRAME_HEIGHT = 400;

// One pixel: 0xFFRRGGBB (opaque), which is B, G, R, A in memory on a
// little-endian host.
using FramePixel = uint32_t;

// Writes the frame into pixels, pitch pixels from one row to the next.
void compose_frame(const pc::ScreenView& view, FramePixel* pixels, size_t pitch);
std::vector<FramePixel> compose_frame(const pc::ScreenView& view);

// The view at the size the adapter draws it: 720 x 400 for the 80 x 25
// text screen, 640 x 480 otherwise; for a front end (a canvas) that scales
// to 4:3 itself. native_frame_size says which.
struct FrameSize {
    int width, height;
};
FrameSize native_frame_size(const pc::ScreenView& view);
void compose_native_frame(const pc::ScreenView& view, FramePixel* pixels, size_t pitch);

// A 720 x 400 text frame (pitch TEXT_FRAME_WIDTH) to 640 x 480 by area.
void scale_text_frame(const FramePixel* text, FramePixel* pixels, size_t pitch);

// Colour i (0..15) of the VGA's default text palette.
FramePixel text_colour(unsigned index);

// "mode 72h, 640 x 480 in 32,768 colours" and the like, for titles.
std::string describe_mode(const pc::ScreenView& view);

}  // namespace host
