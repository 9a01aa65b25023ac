// The frame as a terminal draws it: half-block cells through Debian's
// libchafa in as many colours as the terminal takes (24-bit, the 240 of
// the 256-colour palette that do not follow a theme, or 16 in front of 8
// as on the Linux console), shade characters and reverse video where it has
// no colours, or an image where the terminal answered for a graphics
// protocol: kitty's, compressed, or sixels, in bands no larger than the
// largest image the terminal said it takes. The picture keeps 4:3
// within the cells given and sits centred at the top; only the bands of
// rows that changed are sent again.
#pragma once

#include <string>
#include <vector>

#include "frames/frame.h"

typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace host {

enum class TerminalGraphics { half_blocks, sixels, kitty };
// none: a terminal without colours (a VT100, dumb), drawn in shade
// characters and reverse video.
enum class TerminalColours { direct, indexed_240, indexed_16, none };

// What the terminal said of itself when asked (terminal_query.h).
struct TerminalAnswers {
    bool truecolor = false;  // it kept a 24-bit colour it was given
    bool sixels = false;
    bool kitty = false;
    // The largest sixel image it draws, in pixels; 0 when it did not say.
    int graphic_width = 0, graphic_height = 0;
};

// The cells the picture may take, and the pixels of one cell (0 when the
// terminal does not say).
struct PictureArea {
    int columns = 80, rows = 24;
    int cell_width = 0, cell_height = 0;
    bool operator==(const PictureArea&) const = default;
};

// The colours for the terminal described by the environment (TERM,
// COLORTERM, TMUX) and its answers: none for dumb and the VT terminals
// by name, unless the terminal kept a 24-bit colour it was given.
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

    // What draw sends for this area (images need the cell size, and a
    // sixel band of at least one cell's width must fit the terminal's
    // largest image).
    TerminalGraphics graphics_for(const PictureArea& area) const;
    TerminalColours colours() const { return colours_; }
    bool truecolor() const { return colours_ == TerminalColours::direct; }

private:
    void build_canvas(const PictureArea& area);
    std::string half_block_rows();
    std::string shade_rows(const FramePixel* frame);
    // Keeps a row that changed, to be sent; empty when it did not.
    std::string changed_row(int y, std::string row);
    std::string image_bands(const FramePixel* frame);
    std::string sixel_band(const FramePixel* frame, int first_row, int rows, int first_column, int columns);
    std::string kitty_band(const FramePixel* frame, int first_row, int rows);
    // Cell rows of a sixel band: it ends on a whole sixel.
    static int sixel_band_rows(int cell_height);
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
    int band_columns_ = 1;                    // cells a sixel image spans at most
    int graphic_width_ = 0, graphic_height_ = 0;  // the terminal's largest sixel image; 0: unbounded
    std::vector<std::string> shown_rows_;
    std::vector<FramePixel> shown_frame_;  // the frame the images show
    bool images_sent_ = false;
};

}  // namespace host
