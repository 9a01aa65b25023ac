// Drawing the frame. For half-blocks chafa picks each cell's symbol and two
// colours, and the rows are written here, each complete in itself
// (position, colours, reset), so that a row which did not change need not
// be sent again. Images go in bands of whole cell rows, each its own image,
// so that only the bands that changed are sent.
#include "viewers/terminal/terminal_picture.h"

#include <chafa.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

extern char** environ;

namespace host {

namespace {

// Without the cell's pixel size a cell is taken to be twice as tall as wide.
constexpr double DEFAULT_CELL_ASPECT = 2.0;
constexpr gunichar FULL_BLOCK = 0x2588;
// A sixel is six pixels tall: a band ends on a whole sixel.
constexpr int SIXEL_HEIGHT = 6;
// kitty takes its base64 payload in chunks of at most this many bytes.
constexpr size_t KITTY_CHUNK = 4096;
constexpr int NO_COLOUR = -2;  // nothing sent yet in this row

bool starts_with(const char* text, const char* prefix) { return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

void append_utf8(std::string& out, gunichar c) {
    char bytes[8];
    int n = g_unichar_to_utf8(c, bytes);
    out.append(bytes, size_t(n));
}

// colour: packed 0xRRGGBB for direct colours, else a palette index; below
// zero the terminal's own default.
void append_colour(std::string& out, bool foreground, gint colour, TerminalColours colours) {
    if (colours == TerminalColours::none) return;
    out += "\x1B[";
    if (colour < 0) {
        out += foreground ? "39m" : "49m";
        return;
    }
    switch (colours) {
        case TerminalColours::direct:
            out += foreground ? "38;2;" : "48;2;";
            out += std::to_string((colour >> 16) & 0xFF) + ';' + std::to_string((colour >> 8) & 0xFF) + ';' +
                   std::to_string(colour & 0xFF);
            break;
        case TerminalColours::indexed_240:
            out += (foreground ? "38;5;" : "48;5;") + std::to_string(colour & 0xFF);
            break;
        case TerminalColours::none: break;  // shade_rows draws without
        case TerminalColours::indexed_16:
            // The bright eight are 90..97 in front; behind, only the first
            // eight are safe (the Linux console has no bright backgrounds).
            if (foreground) out += std::to_string(colour < 8 ? 30 + colour : 90 + (colour & 7));
            else out += std::to_string(40 + (colour & 7));
            break;
    }
    out += 'm';
}

ChafaCanvasMode canvas_mode(TerminalColours colours) {
    switch (colours) {
        case TerminalColours::direct: return CHAFA_CANVAS_MODE_TRUECOLOR;
        case TerminalColours::indexed_240: return CHAFA_CANVAS_MODE_INDEXED_240;
        case TerminalColours::indexed_16: case TerminalColours::none: break;
    }
    return CHAFA_CANVAS_MODE_INDEXED_16_8;
}

// Terminals that show no colours at all, by their names: VT100 and its
// kin read 5 as blink, and dumb has nothing.
bool colourless(const char* term) {
    if (!term || !*term || !std::strcmp(term, "dumb")) return true;
    for (const char* name : {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420", "vt520"})
        if (starts_with(term, name)) return true;
    return false;
}

// The light of a pixel, 0 to 255, by the weights of the TV's luma.
int light(FramePixel pixel) {
    return int((299 * ((pixel >> 16) & 0xFF) + 587 * ((pixel >> 8) & 0xFF) + 114 * (pixel & 0xFF)) / 1000);
}

// A cell's light from none to all: space, the three shades, and reverse
// video for all of it (a full block the terminal may not have).
constexpr gunichar SHADES[] = {' ', 0x2591, 0x2592, 0x2593, ' '};
constexpr int SHADE_LEVELS = int(std::size(SHADES));
constexpr const char* REVERSE = "\x1B[7m";
constexpr const char* PLAIN = "\x1B[0m";

std::string move_to(int row, int column) { return "\x1B[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H'; }

}  // namespace

TerminalColours terminal_colours(const TerminalAnswers& answers) {
    const char* colorterm = std::getenv("COLORTERM");
    const char* term = std::getenv("TERM");
    // tmux takes 24-bit colours whatever is outside: it passes them on or
    // brings them down to what the outer terminal has.
    bool tmux = starts_with(term, "tmux") || (starts_with(term, "screen") && std::getenv("TMUX"));
    if (answers.truecolor || tmux ||
        (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit"))))
        return TerminalColours::direct;
    if (colourless(term)) return TerminalColours::none;
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    bool palette = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256);
    chafa_term_info_unref(info);
    return palette ? TerminalColours::indexed_240 : TerminalColours::indexed_16;
}

TerminalPicture::TerminalPicture(const TerminalAnswers& answers)
    : colours_(terminal_colours(answers)), graphic_width_(answers.graphic_width),
      graphic_height_(answers.graphic_height) {
    if (answers.kitty) offered_ = TerminalGraphics::kitty;
    else if (answers.sixels) offered_ = TerminalGraphics::sixels;
    // The terminal answered for sixels, whatever its name says: chafa's
    // own sequences for them.
    if (offered_ == TerminalGraphics::sixels) sixel_info_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
}

TerminalPicture::~TerminalPicture() {
    if (canvas_) chafa_canvas_unref(canvas_);
    if (sixel_info_) chafa_term_info_unref(sixel_info_);
}

TerminalGraphics TerminalPicture::graphics_for(const PictureArea& area) const {
    if (area.cell_width <= 0 || area.cell_height <= 0) return TerminalGraphics::half_blocks;
    // A terminal drops a sixel image larger than its largest (xterm's is
    // 1,000 x 1,000 by default) without a word: the bands are cut to fit
    // it, and where not even a cell of a band fits, cells are drawn.
    if (offered_ == TerminalGraphics::sixels && graphic_width_ > 0 &&
        (area.cell_width > graphic_width_ || sixel_band_rows(area.cell_height) * area.cell_height > graphic_height_))
        return TerminalGraphics::half_blocks;
    return offered_;
}

int TerminalPicture::sixel_band_rows(int cell_height) { return SIXEL_HEIGHT / std::gcd(cell_height, SIXEL_HEIGHT); }

int TerminalPicture::frame_row(int row) const { return row * FRAME_HEIGHT / height_; }

void TerminalPicture::build_canvas(const PictureArea& area) {
    if (canvas_) chafa_canvas_unref(canvas_);
    canvas_ = nullptr;
    area_ = area;
    graphics_ = graphics_for(area);
    double aspect = area.cell_width > 0 && area.cell_height > 0 ? double(area.cell_height) / area.cell_width
                                                                : DEFAULT_CELL_ASPECT;
    // 4:3 in pixels: height cells = width cells * 3/4 / cell aspect.
    int rows = std::max(area.rows, 1);
    width_ = std::max(area.columns, 1);
    height_ = std::max(1, int(width_ * 3.0 / (4.0 * aspect) + 0.5));
    if (height_ > rows) {
        height_ = rows;
        width_ = std::clamp(int(height_ * 4.0 * aspect / 3.0 + 0.5), 1, std::max(area.columns, 1));
    }
    height_ = std::min(height_, FRAME_HEIGHT);  // every cell row shows a frame row
    left_ = (area.columns - width_) / 2;
    band_rows_ = graphics_ == TerminalGraphics::sixels ? sixel_band_rows(area.cell_height) : 1;
    band_columns_ = graphics_ == TerminalGraphics::sixels && graphic_width_ > 0
                        ? std::max(1, graphic_width_ / area.cell_width) : width_;
    shown_rows_.assign(size_t(height_), std::string());
    shown_frame_.clear();
    if (graphics_ != TerminalGraphics::half_blocks || colours_ == TerminalColours::none) return;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width_, height_);
    chafa_canvas_config_set_canvas_mode(config, canvas_mode(colours_));
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_VHALF | CHAFA_SYMBOL_TAG_SPACE |
                                                          CHAFA_SYMBOL_TAG_SOLID));
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
}

std::string TerminalPicture::half_block_rows() {
    std::string out;
    for (int y = 0; y < height_; ++y) {
        std::string row = move_to(y, left_);
        gint last_fg = NO_COLOUR, last_bg = NO_COLOUR;
        for (int x = 0; x < width_; ++x) {
            gint fg = 0, bg = 0;
            if (colours_ == TerminalColours::direct) chafa_canvas_get_colors_at(canvas_, x, y, &fg, &bg);
            else chafa_canvas_get_raw_colors_at(canvas_, x, y, &fg, &bg);
            gunichar symbol = chafa_canvas_get_char_at(canvas_, x, y);
            // A space shows only its background, a full block only its
            // foreground; the other colour is not sent.
            if (symbol != ' ' && fg != last_fg) {
                append_colour(row, true, fg, colours_);
                last_fg = fg;
            }
            if (symbol != FULL_BLOCK && bg != last_bg) {
                append_colour(row, false, bg, colours_);
                last_bg = bg;
            }
            append_utf8(row, symbol);
        }
        row += "\x1B[0m";
        out += changed_row(y, std::move(row));
    }
    return out;
}

std::string TerminalPicture::changed_row(int y, std::string row) {
    if (row == shown_rows_[size_t(y)]) return {};
    shown_rows_[size_t(y)] = row;
    return row;
}

std::string TerminalPicture::shade_rows(const FramePixel* frame) {
    std::string out;
    for (int y = 0; y < height_; ++y) {
        std::string row = move_to(y, left_);
        bool reversed = false;
        int top = frame_row(y), bottom = std::max(frame_row(y + 1), top + 1);
        for (int x = 0; x < width_; ++x) {
            int first = x * FRAME_WIDTH / width_, last = std::max((x + 1) * FRAME_WIDTH / width_, first + 1);
            int64_t sum = 0;
            for (int fy = top; fy < bottom; ++fy)
                for (int fx = first; fx < last; ++fx) sum += light(frame[size_t(fy) * FRAME_WIDTH + size_t(fx)]);
            int level = int(sum * SHADE_LEVELS / (int64_t(256) * (bottom - top) * (last - first)));
            if ((level == SHADE_LEVELS - 1) != reversed) {
                reversed = !reversed;
                row += reversed ? REVERSE : PLAIN;
            }
            append_utf8(row, SHADES[level]);
        }
        row += PLAIN;
        out += changed_row(y, std::move(row));
    }
    return out;
}

std::string TerminalPicture::sixel_band(const FramePixel* frame, int first_row, int rows, int first_column,
                                        int columns) {
    int top = frame_row(first_row), lines = frame_row(first_row + rows) - top;
    int left = first_column * FRAME_WIDTH / width_, across = (first_column + columns) * FRAME_WIDTH / width_ - left;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, columns, rows);
    chafa_canvas_config_set_cell_geometry(config, area_.cell_width, area_.cell_height);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(frame + size_t(top) * FRAME_WIDTH + size_t(left)),
                                 across, lines, FRAME_WIDTH * int(sizeof(FramePixel)));
    GString* image = chafa_canvas_print(canvas, sixel_info_);
    std::string text(image->str, image->len);
    g_string_free(image, TRUE);
    chafa_canvas_unref(canvas);
    return text;
}

// One band as a kitty image of its own frame rows, 24-bit and deflated, the
// terminal scaling it to the band's cells. Sent again under the same id it
// takes the old one's place.
std::string TerminalPicture::kitty_band(const FramePixel* frame, int first_row, int rows) {
    int top = frame_row(first_row), lines = frame_row(first_row + rows) - top;
    std::vector<Bytef> rgb(size_t(lines) * FRAME_WIDTH * 3);
    const FramePixel* pixel = frame + size_t(top) * FRAME_WIDTH;
    for (size_t i = 0; i < rgb.size(); i += 3, ++pixel) {
        rgb[i] = Bytef(*pixel >> 16);
        rgb[i + 1] = Bytef(*pixel >> 8);
        rgb[i + 2] = Bytef(*pixel);
    }
    uLongf packed_size = compressBound(uLong(rgb.size()));
    std::vector<Bytef> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rgb.data(), uLong(rgb.size()), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
    gchar* base64 = g_base64_encode(packed.data(), packed_size);
    std::string_view data(base64);
    std::string out;
    for (size_t at = 0; at == 0 || at < data.size(); at += KITTY_CHUNK) {
        out += "\x1B_G";
        if (at == 0)
            out += "a=T,f=24,o=z,s=" + std::to_string(FRAME_WIDTH) + ",v=" + std::to_string(lines) +
                   ",i=" + std::to_string(first_row / band_rows_ + 1) + ",c=" + std::to_string(width_) +
                   ",r=" + std::to_string(rows) + ",C=1,q=2,";
        out += at + KITTY_CHUNK < data.size() ? "m=1;" : "m=0;";
        out += data.substr(at, KITTY_CHUNK);
        out += "\x1B\\";
    }
    g_free(base64);
    return out;
}

std::string TerminalPicture::image_bands(const FramePixel* frame) {
    std::string out;
    for (int row = 0; row < height_; row += band_rows_) {
        int rows = std::min(band_rows_, height_ - row);
        size_t begin = size_t(frame_row(row)) * FRAME_WIDTH, end = size_t(frame_row(row + rows)) * FRAME_WIDTH;
        if (!shown_frame_.empty() && std::equal(frame + begin, frame + end, shown_frame_.begin() + long(begin)))
            continue;
        if (graphics_ == TerminalGraphics::kitty) {
            out += move_to(row, left_) + kitty_band(frame, row, rows);
            continue;
        }
        // Side by side, each no wider than the terminal's largest image.
        int pieces = (width_ + band_columns_ - 1) / band_columns_;
        for (int piece = 0; piece < pieces; ++piece) {
            int first = piece * width_ / pieces, columns = (piece + 1) * width_ / pieces - first;
            out += move_to(row, left_ + first) + sixel_band(frame, row, rows, first, columns);
        }
    }
    shown_frame_.assign(frame, frame + size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    if (!out.empty()) images_sent_ = true;
    return out;
}

std::string TerminalPicture::clear() const {
    return images_sent_ && offered_ == TerminalGraphics::kitty ? "\x1B_Ga=d,d=A,q=2\x1B\\" : "";
}

std::string TerminalPicture::draw(const FramePixel* frame, const PictureArea& area) {
    std::string out;
    if (shown_rows_.empty() || !(area == area_)) {
        out += clear();
        build_canvas(area);
        out += "\x1B[0m\x1B[2J";
    }
    if (graphics_ != TerminalGraphics::half_blocks) return out + image_bands(frame);
    if (colours_ == TerminalColours::none) return out + shade_rows(frame);
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(frame),
                                 FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH * int(sizeof(FramePixel)));
    return out + half_block_rows();
}

}  // namespace host
