// The frame as a terminal draws it, through Debian's libchafa: half-block
// cells in true colour (or 240 colours where the terminal has no more),
// sixels or kitty graphics where the terminal offers them. The picture
// keeps 4:3 within the cells given and sits centred at the top.
#pragma once

#include <string>
#include <vector>

#include "images/frame.h"

typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace frontends {

enum class TerminalGraphics { half_blocks, sixels, kitty };

// The cells the picture may take, and the pixels of one cell (0 when the
// terminal does not say).
struct PictureArea {
    int columns = 80, rows = 24;
    int cell_width = 0, cell_height = 0;
    bool operator==(const PictureArea&) const = default;
};

class TerminalPicture {
public:
    // Chooses what the terminal described by the environment can show.
    TerminalPicture();
    ~TerminalPicture();
    TerminalPicture(const TerminalPicture&) = delete;
    TerminalPicture& operator=(const TerminalPicture&) = delete;

    // The text that puts frame (FRAME_WIDTH x FRAME_HEIGHT) on the screen:
    // for half-blocks only the rows of cells that changed since the last
    // call, for images the whole image when anything changed; all of it
    // after the area changed.
    std::string draw(const FramePixel* frame, const PictureArea& area);

    // What draw sends for this area (images need the cell size).
    TerminalGraphics graphics_for(const PictureArea& area) const;
    bool truecolor() const { return truecolor_; }

private:
    void build_canvas(const PictureArea& area);
    std::string half_block_rows();

    ChafaTermInfo* term_info_ = nullptr;
    ChafaCanvas* canvas_ = nullptr;
    TerminalGraphics offered_ = TerminalGraphics::half_blocks;
    TerminalGraphics graphics_ = TerminalGraphics::half_blocks;
    bool truecolor_ = true;
    PictureArea area_{0, 0, 0, 0};
    int width_ = 0, height_ = 0, left_ = 0;  // the picture, in cells
    std::vector<std::string> shown_rows_;
    std::string shown_image_;
};

}  // namespace frontends
