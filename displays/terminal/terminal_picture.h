// The frame as a terminal draws it: half-block cells through Debian's
// libchafa in as many colours as the terminal takes (24-bit, the 240 of
// the 256-colour palette that do not follow a theme, or 16 in front of 8
// as on the Linux console), or an image where the terminal answered for a
// graphics protocol: kitty's, compressed, or sixels. The picture keeps 4:3
// within the cells given and sits centred at the top; only the bands of
// rows that changed are sent again.
#pragma once

#include <string>
#include <vector>

#include "images/frame.h"

typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace host {

enum class TerminalGraphics { half_blocks, sixels, kitty };
enum class TerminalColours { direct, indexed_240, indexed_16 };

// What the terminal said of itself when asked (terminal_query.h).
struct TerminalAnswers {
    bool truecolor = false;  // it kept a 24-bit colour it was given
    bool sixels = false;
    bool kitty = false;
};

// The cells the picture may take, and the pixels of one cell (0 when the
// terminal does not say).
struct PictureArea {
    int columns = 80, rows = 24;
    int cell_width = 0, cell_height = 0;
    bool operator==(const PictureArea&) const = default;
};

// The colours for the terminal described by the environment (TERM,
// COLORTERM, TMUX) and its answers.
TerminalColours terminal_colours(const TerminalAnswers& answers);

class TerminalPicture {
public:
    explicit TerminalPicture(const TerminalAnswers& answers = {});
    ~TerminalPicture();
    TerminalPicture(const TerminalPicture&) = delete;
    TerminalPicture& operator=(const TerminalPicture&) = delete;

    // The text that puts frame (FRAME_WIDTH x FRAME_HEIGHT) on the screen:
    // only the rows of cells (for images, the bands) that changed since the
    // last call; all of it after the area changed.
    std::string draw(const FramePixel* frame, const PictureArea& area);
    // The screen was drawn over: the next draw sends all of it again.
    void forget() { shown_rows_.clear(); }
    // What takes the images off the screen again (kitty keeps them until
    // told); empty when none were sent.
    std::string clear() const;

    // What draw sends for this area (images need the cell size).
    TerminalGraphics graphics_for(const PictureArea& area) const;
    TerminalColours colours() const { return colours_; }
    bool truecolor() const { return colours_ == TerminalColours::direct; }

private:
    void build_canvas(const PictureArea& area);
    std::string half_block_rows();
    std::string image_bands(const FramePixel* frame);
    std::string sixel_band(const FramePixel* frame, int first_row, int rows);
    std::string kitty_band(const FramePixel* frame, int first_row, int rows);
    // The frame rows that cell row `row` of the picture shows begin here.
    int frame_row(int row) const;

    ChafaTermInfo* sixel_info_ = nullptr;
    ChafaCanvas* canvas_ = nullptr;
    TerminalGraphics offered_ = TerminalGraphics::half_blocks;
    TerminalGraphics graphics_ = TerminalGraphics::half_blocks;
    TerminalColours colours_ = TerminalColours::direct;
    PictureArea area_{0, 0, 0, 0};
    int width_ = 0, height_ = 0, left_ = 0;  // the picture, in cells
    int band_rows_ = 1;                       // cell rows an image band spans
    std::vector<std::string> shown_rows_;
    std::vector<FramePixel> shown_frame_;  // the frame the images show
    bool images_sent_ = false;
};

}  // namespace host
