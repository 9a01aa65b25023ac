// Drawing the frame with libchafa. For half-blocks chafa picks each cell's
// symbol and two colours, and the rows are written here, each complete in
// itself (position, colours, reset), so that a row which did not change
// need not be sent again.
#include "displays/terminal/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Turns a frame into the escape-sequence text that puts it on a terminal, using one chafa canvas
// kept between calls. The constructor settles the graphics protocol and colour depth from the
// environment, and draw rebuilds the canvas whenever the area differs, then feeds it the pixels.
// Half-block rows are composed here cell by cell, while kitty and sixel images are printed by
// chafa in one piece. Both ways remember the text last returned and leave it out while it stays
// the same, so a caller has to write everything draw returns, in order.
extern char** environ;

namespace frontends {

namespace {

// Without the cell's pixel size a cell is taken to be twice as tall as wide.
constexpr double DEFAULT_CELL_ASPECT = 2.0;
constexpr gunichar FULL_BLOCK = 0x2588;

// A null text gives false, so an unset TERM can be passed straight from getenv.
bool starts_with(const char* text, const char* prefix) { return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// g_unichar_to_utf8 writes no terminating zero, so the returned length decides what is appended.
void append_utf8(std::string& out, gunichar c) {
    char bytes[8];
    int n = g_unichar_to_utf8(c, bytes);
    out.append(bytes, size_t(n));
}

// With truecolor, colour is packed as 0xRRGGBB: foreground 0xFF8000 becomes "38;2;255;128;0m".
// Otherwise it is a palette index.
void append_colour(std::string& out, bool foreground, gint colour, bool truecolor) {
    out += foreground ? "\x1B[38;" : "\x1B[48;";
    if (truecolor) {
        out += "2;" + std::to_string((colour >> 16) & 0xFF) + ';' + std::to_string((colour >> 8) & 0xFF) + ';' +
               std::to_string(colour & 0xFF) + 'm';
    } else {
        out += "5;" + std::to_string(colour) + 'm';
    }
}

// Takes positions counted from 0, where the terminal counts from 1: row 0, column 8 gives "1;9H".
std::string move_to(int row, int column) { return "\x1B[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H'; }

}  // namespace

TerminalPicture::TerminalPicture() {
    term_info_ = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    // Kitty is tested first, so it wins where both protocols are there.
    if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        offered_ = TerminalGraphics::kitty;
    else if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        offered_ = TerminalGraphics::sixels;
    // Multiplexers take true colour and pass on what the outer terminal can do.
    const char* colorterm = std::getenv("COLORTERM");
    const char* term = std::getenv("TERM");
    truecolor_ = chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT) ||
                 (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit"))) ||
                 starts_with(term, "tmux") || starts_with(term, "screen");
}

TerminalPicture::~TerminalPicture() {
    // The canvas exists only once draw has run.
    if (canvas_) chafa_canvas_unref(canvas_);
    chafa_term_info_unref(term_info_);
}

TerminalGraphics TerminalPicture::graphics_for(const PictureArea& area) const {
    return (area.cell_width > 0 && area.cell_height > 0) ? offered_ : TerminalGraphics::half_blocks;
}

// Replaces the canvas and empties the record of what was shown, so the next output is complete.
// half_block_rows indexes shown_rows_ by canvas row, so its size has to follow height_.
void TerminalPicture::build_canvas(const PictureArea& area) {
    if (canvas_) chafa_canvas_unref(canvas_);
    area_ = area;
    graphics_ = graphics_for(area);
    double aspect = area.cell_width > 0 && area.cell_height > 0 ? double(area.cell_height) / area.cell_width
                                                                : DEFAULT_CELL_ASPECT;
    // 4:3 in pixels: height cells = width cells * 3/4 / cell aspect.
    int rows = std::max(area.rows, 1);
    width_ = std::max(area.columns, 1);
    height_ = std::max(1, int(width_ * 3.0 / (4.0 * aspect) + 0.5));
    // Too tall for the area, the height is cut and the width worked back from it. 80 x 24 cells of
    // unknown pixel size: 80 columns want 30 rows, so height becomes 24, width 64 and left_ 8.
    if (height_ > rows) {
        height_ = rows;
        width_ = std::clamp(int(height_ * 4.0 * aspect / 3.0 + 0.5), 1, std::max(area.columns, 1));
    }
    left_ = (area.columns - width_) / 2;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width_, height_);
    // The mode also decides whether chafa reports cell colours as packed RGB or as palette
    // indexes, so append_colour has to be given the same truecolor_.
    chafa_canvas_config_set_canvas_mode(config, truecolor_ ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
    if (graphics_ == TerminalGraphics::half_blocks) {
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_VHALF | CHAFA_SYMBOL_TAG_SPACE |
                                                              CHAFA_SYMBOL_TAG_SOLID));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    } else {
        chafa_canvas_config_set_cell_geometry(config, area.cell_width, area.cell_height);
        chafa_canvas_config_set_pixel_mode(config, graphics_ == TerminalGraphics::kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                                        : CHAFA_PIXEL_MODE_SIXELS);
    }
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    shown_rows_.assign(size_t(height_), std::string());
    shown_image_.clear();
}

std::string TerminalPicture::half_block_rows() {
    std::string out;
    for (int y = 0; y < height_; ++y) {
        std::string row = move_to(y, left_);
        // No colour equals -2, so each row sends its own first colours, as it must after the reset
        // that ends the row before.
        gint last_fg = -2, last_bg = -2;
        for (int x = 0; x < width_; ++x) {
            gint fg = 0, bg = 0;
            chafa_canvas_get_colors_at(canvas_, x, y, &fg, &bg);
            gunichar symbol = chafa_canvas_get_char_at(canvas_, x, y);
            // A space shows only its background, a full block only its
            // foreground; the other colour is not sent (-1: none).
            if (symbol == ' ') fg = -1;
            if (symbol == FULL_BLOCK) bg = -1;
            // A cell without a foreground leaves last_fg alone: a space between two cells of one
            // foreground does not make it sent twice.
            if (fg >= 0 && fg != last_fg) {
                append_colour(row, true, fg, truecolor_);
                last_fg = fg;
            }
            if (bg >= 0 && bg != last_bg) {
                append_colour(row, false, bg, truecolor_);
                last_bg = bg;
            }
            append_utf8(row, symbol);
        }
        row += "\x1B[0m";
        if (row != shown_rows_[size_t(y)]) {
            out += row;
            shown_rows_[size_t(y)] = std::move(row);
        }
    }
    return out;
}

std::string TerminalPicture::draw(const FramePixel* frame, const PictureArea& area) {
    std::string out;
    if (!canvas_ || !(area == area_)) {
        build_canvas(area);
        // Attributes are reset before the erase, since many terminals fill erased cells with the
        // current background.
        out += "\x1B[0m\x1B[2J";
    }
    // The cast relies on FramePixel lying in memory as blue, green, red, alpha bytes; the last
    // argument is the row length in bytes, not pixels.
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(frame),
                                 FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH * int(sizeof(FramePixel)));
    if (graphics_ == TerminalGraphics::half_blocks) return out + half_block_rows();
    GString* image = chafa_canvas_print(canvas_, term_info_);
    std::string text(image->str, image->len);
    g_string_free(image, TRUE);
    // The image is compared as a whole, so any difference in its text sends all of it again.
    if (text == shown_image_) return out;
    shown_image_ = text;
    // A kitty image stays until deleted; the old one goes first.
    if (graphics_ == TerminalGraphics::kitty) out += "\x1B_Ga=d\x1B\\";
    return out + move_to(0, left_) + text;
}

}  // namespace frontends
