// The terminal's picture: where the half-block cells go and in which
// colours, only changed rows (or bands) sent again, valid colour codes for
// each kind of terminal, the graphics a terminal answered for (sixels,
// kitty) and only those.
#include "viewers/terminal/terminal_picture.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace {

using host::FramePixel;
using host::PictureArea;
using host::TerminalGraphics;
using test::TerminalEnvironment;

// Draws 640 x 480 frames of 0xAARRGGBB pixels through TerminalPicture and takes the returned
// escape sequences apart with regular expressions; no terminal is involved. The environment and
// the answers passed in choose colours and graphics, and the area gives columns, rows and a cell's
// width and height in pixels, 0 where unknown. A picture remembers what it drew last, so tests of
// updates draw repeatedly on one object and expect just the difference. The helpers turn text into
// cursor positions, colour codes or inflated kitty images, and the frames are solid or colourful
// so that the expected output can be worked out by hand.
std::vector<FramePixel> solid(FramePixel colour) { return std::vector<FramePixel>(640 * 480, colour); }

// The rows the text puts cells on, as "row;column" of each cursor move.
std::vector<std::string> positions(const std::string& text) {
    // A row or band begins with one cursor move, so the size of this list is the number of rows or
    // bands sent. Rows and columns count from 1, as the terminal does.
    std::vector<std::string> found;
    // Kept in a variable because the iterator holds a pointer to the expression, which must
    // outlive the loop.
    std::regex move("\x1B\\[([0-9]+;[0-9]+)H");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), move); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(TerminalPictureTest, HalfBlockCellsKeepFourToThreeCentredInTheArea) {
    // Set up before the picture is made, so that the picture finds these values whenever it looks
    // at them.
    TerminalEnvironment env("xterm-256color", "truecolor");
    host::TerminalPicture picture;
    auto red = solid(0xFFFF0000);
    // 80 x 23 cells of 1:2: 23 rows hold 61 columns of square pixels.
    std::string text = picture.draw(red.data(), {80, 23, 0, 0});
    std::vector<std::string> rows = positions(text);
    ASSERT_EQ(rows.size(), 23u);
    // Of 80 columns 61 are used; 19 / 2 = 9 stay blank on the left, so the picture begins in
    // column 10.
    for (int r = 0; r < 23; ++r) EXPECT_EQ(rows[size_t(r)], std::to_string(r + 1) + ";10");
    // Every colour given is the frame's red, in 24-bit form.
    std::regex colour("\x1B\\[[34]8;([0-9;]+)m");
    size_t colours = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), colour); it != std::sregex_iterator(); ++it, ++colours)
        EXPECT_EQ((*it)[1], "2;255;0;0");
    // Keeps the loop above from passing on a text without colours: at least one is due for a row.
    EXPECT_GE(colours, 23u);
    // 61 cells a row, each one symbol of the half-block set.
    std::string first_row = text.substr(text.find("\x1B[1;10H"), text.find("\x1B[2;10H") - text.find("\x1B[1;10H"));
    // Counted by symbol after the escape sequences are stripped. The bytes E2 96 begin no symbol
    // but a new one, so searching on from at + 1 cannot count a cell twice.
    size_t cells = 0;
    for (const char* symbol : {" ", "\xE2\x96\x80", "\xE2\x96\x84", "\xE2\x96\x88"}) {
        std::string clean = std::regex_replace(first_row, std::regex("\x1B\\[[0-9;]*[mH]"), "");
        for (size_t at = clean.find(symbol); at != std::string::npos; at = clean.find(symbol, at + 1)) ++cells;
    }
    EXPECT_EQ(cells, 61u);
}

TEST(TerminalPictureTest, TheUpperAndLowerHalvesOfACellCarryTheirOwnColours) {
    TerminalEnvironment env("xterm-256color", "truecolor");
    host::TerminalPicture picture;
    // 80 x 30 cells hold 80 columns and 30 rows: 60 pixel rows, 8 frame
    // rows each. White above frame row 240, blue below.
    std::vector<FramePixel> frame(640 * 480);
    // A cell covers 480 / 30 = 16 frame rows, so the edge at row 240 falls between the 15th and
    // the 16th cell row and no cell mixes the colours.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i < 640 * 240 ? 0xFFFFFFFF : 0xFF0000FF;
    std::string text = picture.draw(frame.data(), {80, 30, 0, 0});
    EXPECT_EQ(positions(text).size(), 30u);
    // The first row is all that precedes the move to row 2, and the last is all that follows the
    // move to row 30, so a colour found there belongs to that row.
    std::string top = text.substr(0, text.find("\x1B[2;1H"));
    std::string bottom = text.substr(text.find("\x1B[30;1H"));
    EXPECT_NE(top.find("255;255;255m"), std::string::npos);
    EXPECT_EQ(top.find("0;0;255m"), std::string::npos);
    EXPECT_NE(bottom.find("0;0;255m"), std::string::npos);
    EXPECT_EQ(bottom.find("255;255;255m"), std::string::npos);
}

TEST(TerminalPictureTest, OnlyRowsThatChangedAreSentAgain) {
    TerminalEnvironment env("xterm-256color", "truecolor");
    host::TerminalPicture picture;
    auto frame = solid(0xFF000000);
    const PictureArea area{80, 30, 0, 0};
    EXPECT_EQ(positions(picture.draw(frame.data(), area)).size(), 30u);
    EXPECT_EQ(picture.draw(frame.data(), area), "");
    // Frame rows 100..115 lie in cell row 100 / 16 = 6 and 115 / 16 = 7.
    for (int y = 100; y < 116; ++y)
        for (int x = 0; x < 640; ++x) frame[size_t(y) * 640 + x] = 0xFF00FF00;
    // Cell rows 6 and 7 count from 0 and the cursor from 1, hence 7 and 8. The picture fills the
    // 80 columns, 30 * 2 * 4 / 3 = 80, and so begins in column 1.
    EXPECT_EQ(positions(picture.draw(frame.data(), area)), (std::vector<std::string>{"7;1", "8;1"}));
    // A new area draws all of it afresh, from a cleared screen.
    std::string resized = picture.draw(frame.data(), {100, 30, 0, 0});
    // The rfind at 0 asks whether the text starts so. Attributes are reset before the screen is
    // cleared, as many terminals fill a cleared screen with the current background colour.
    EXPECT_EQ(resized.rfind("\x1B[0m\x1B[2J", 0), 0u);
    EXPECT_EQ(positions(resized).size(), 30u);
}

// Every SGR colour in text, as its parameters ("38;5;196", "91", ...).
std::vector<std::string> sgr_colours(const std::string& text) {
    // Takes the parameters of a sequence as one entry and drops the plain reset. Reverse video,
    // "7", stays in the list, which the test of terminals without colours relies on.
    std::vector<std::string> found;
    std::regex sgr("\x1B\\[([0-9;]*)m");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sgr); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != "0") found.push_back((*it)[1]);
    return found;
}

// Whether an SGR colour's parameters are a valid code of the colours
// chosen, and in range.
bool valid_colour(const std::string& parameters, host::TerminalColours colours) {
    // Expects one colour to a sequence: a foreground and a background joined in a single sequence
    // would have too many parts and count as invalid.
    std::vector<int> p;
    std::stringstream in(parameters);
    for (std::string part; std::getline(in, part, ';');) p.push_back(std::stoi(part));
    // 39 and 49, the default colours, pass for any kind of terminal. The other single numbers
    // belong to the 16 colours; bright colours are accepted in front, 90 to 97, but not behind.
    if (p.size() == 1) return p[0] == 39 || p[0] == 49 || (colours == host::TerminalColours::indexed_16 &&
                                                           ((p[0] >= 30 && p[0] <= 37) || (p[0] >= 40 && p[0] <= 47) ||
                                                            (p[0] >= 90 && p[0] <= 97)));
    if (p[0] != 38 && p[0] != 48) return false;
    // The form is 38;5;n or 48;5;n. Indices 0 to 15 are refused, because users' themes commonly
    // redefine them, while 16 to 255 are the cube and the greys.
    if (colours == host::TerminalColours::indexed_240) return p.size() == 3 && p[1] == 5 && p[2] >= 16 && p[2] <= 255;
    if (colours == host::TerminalColours::direct)
        return p.size() == 5 && p[1] == 2 && std::all_of(p.begin() + 2, p.end(), [](int c) { return c >= 0 && c <= 255; });
    return false;
}

// A frame of many colours: every level of red across, green down, blue
// in stripes.
std::vector<FramePixel> colourful() {
    // The divisions by 639 and 479 make the last column and row reach exactly 255. Blue alternates
    // between 0x20 and 0xC0 in squares of 40 pixels, so neighbouring cells differ along both axes.
    std::vector<FramePixel> frame(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            frame[size_t(y) * 640 + x] = 0xFF000000u | uint32_t(x * 255 / 639) << 16 | uint32_t(y * 255 / 479) << 8 |
                                         uint32_t((x / 40 + y / 40) % 2 ? 0xC0 : 0x20);
    return frame;
}

TEST(TerminalPictureTest, EachTerminalGetsOnlyColourCodesItTakes) {
    using host::TerminalColours;
    // What the terminal is known by, its environment and its answers, and the kind of colour codes
    // that must follow.
    struct Case {
        const char* term;
        const char* colorterm;
        const char* tmux;
        host::TerminalAnswers answers;
        TerminalColours colours;
    };
    // The pairs that differ in one thing show what decides: "screen" gets direct colours with TMUX
    // given and 240 without it, and xterm moves from 240 to direct by COLORTERM or by the answer.
    const Case cases[] = {
        {"xterm", nullptr, nullptr, {}, TerminalColours::indexed_240},
        {"xterm-256color", nullptr, nullptr, {}, TerminalColours::indexed_240},
        {"rxvt-unicode-256color", nullptr, nullptr, {}, TerminalColours::indexed_240},
        {"vt100", nullptr, nullptr, {.truecolor = true}, TerminalColours::direct},  // its answer, not its name
        {"linux", nullptr, nullptr, {}, TerminalColours::indexed_16},
        {"xterm", "truecolor", nullptr, {}, TerminalColours::direct},
        {"xterm-256color", "24bit", nullptr, {}, TerminalColours::direct},
        {"xterm-256color", nullptr, nullptr, {.truecolor = true}, TerminalColours::direct},
        {"tmux-256color", nullptr, nullptr, {}, TerminalColours::direct},
        {"screen", nullptr, "/tmp/tmux-0/default,1,0", {}, TerminalColours::direct},
        {"screen", nullptr, nullptr, {}, TerminalColours::indexed_240},
    };
    auto frame = colourful();
    for (const Case& c : cases) {
        TerminalEnvironment env(c.term, c.colorterm, c.tmux);
        host::TerminalPicture picture(c.answers);
        EXPECT_EQ(picture.colours(), c.colours) << c.term;
        std::string text = picture.draw(frame.data(), {80, 23, 0, 0});
        std::vector<std::string> colours = sgr_colours(text);
        // Guards the check below, which a text with few or no colours would pass.
        EXPECT_GT(colours.size(), 100u) << c.term;
        size_t invalid = 0;
        // The count is raised for each invalid code, but just the first three are printed; a wrong
        // palette would otherwise fill the log with thousands of lines.
        for (const std::string& colour : colours)
            if (!valid_colour(colour, c.colours) && ++invalid <= 3) ADD_FAILURE() << c.term << ": ESC[" << colour << "m";
        EXPECT_EQ(invalid, 0u) << c.term;
    }
}

TEST(TerminalPictureTest, ATerminalWithoutColoursGetsShadesAndReverseVideoOnly) {
    struct Shade {
        FramePixel colour;
        const char* cell;  // what every cell of it is
    };
    // From black to white: a space, the three shade symbols from light to dark, and a space in
    // reverse video, which shows the foreground colour as a full cell.
    const Shade shades[] = {
        {0xFF000000, " "},
        {0xFF404040, "\xE2\x96\x91"},
        {0xFF808080, "\xE2\x96\x92"},
        {0xFFB0B0B0, "\xE2\x96\x93"},
        {0xFFFFFFFF, "\x1B[7m "},
    };
    for (const char* term : {"vt100", "vt220-am", "dumb", ""}) {
        TerminalEnvironment env(term, nullptr, nullptr);
        host::TerminalPicture picture;
        EXPECT_EQ(picture.colours(), host::TerminalColours::none) << term;
        auto frame = colourful();
        std::string text = picture.draw(frame.data(), {80, 23, 0, 0});
        // Reverse video is the one attribute allowed besides the reset; a colour code of any form
        // fails here.
        for (const std::string& code : sgr_colours(text)) EXPECT_EQ(code, "7") << term << ": ESC[" << code << "m";
        EXPECT_EQ(positions(text).size(), 23u) << term;
        for (const Shade& shade : shades) {
            host::TerminalPicture flat;
            auto one = solid(shade.colour);
            std::string cells = flat.draw(one.data(), {40, 15, 0, 0});
            // 40 cells a row at 4:3 in cells twice as tall as wide.
            std::string row;
            // Reverse video stays on once set, so its four bytes, ESC [ 7 m, are expected before
            // the first cell and cut from the rest. The other symbols begin with another byte and
            // are repeated whole.
            for (int i = 0; i < 40; ++i) row += std::string(shade.cell).substr(row.empty() ? 0 : shade.cell[0] == 0x1B ? 4 : 0);
            EXPECT_NE(cells.find(row + "\x1B[0m"), std::string::npos) << term << " " << std::hex << shade.colour;
        }
    }
}

TEST(TerminalPictureTest, TheColourCubeAndTheSixteenColoursComeNearTheFrame) {
    // Pure red is 196 in the 256-colour cube; on the Linux console it is
    // bright red in front (91) or red behind (41).
    auto red = solid(0xFFFF0000);
    {
        // The inner block ends this environment before the one for "linux" is set up, so the two
        // do not overlap.
        TerminalEnvironment env("xterm", nullptr, nullptr);
        host::TerminalPicture picture;
        // 196 is 16 + 36 * 5, full red without green or blue. A cell may be painted by its symbol
        // or by its background, so both the 38 and the 48 form are right.
        for (const std::string& colour : sgr_colours(picture.draw(red.data(), {80, 23, 0, 0})))
            EXPECT_TRUE(colour == "38;5;196" || colour == "48;5;196") << colour;
    }
    TerminalEnvironment env("linux", nullptr, nullptr);
    host::TerminalPicture picture;
    for (const std::string& colour : sgr_colours(picture.draw(red.data(), {80, 23, 0, 0})))
        EXPECT_TRUE(colour == "91" || colour == "41") << colour;
}

TEST(TerminalPictureTest, GraphicsAreTakenWhereTheTerminalAnswersForThemAndTheCellSizeIsKnown) {
    // One terminal and the graphics it must get; starts is null where cells are expected instead
    // of an image.
    struct Case {
        const char* term;
        host::TerminalAnswers answers;
        PictureArea area;
        TerminalGraphics graphics;
        const char* starts;  // what the image data begins with
    };
    // The two "foot" cases with sixels differ in the cell size alone: without it the pixel size of
    // an image cannot be worked out, and half blocks are drawn though the terminal answered.
    const Case cases[] = {
        {"foot", {.sixels = true}, {80, 23, 10, 20}, TerminalGraphics::sixels, "\x1BP"},
        {"xterm-256color", {.sixels = true}, {80, 23, 10, 20}, TerminalGraphics::sixels, "\x1BP"},
        {"xterm-kitty", {.kitty = true}, {80, 23, 10, 20}, TerminalGraphics::kitty, "\x1B_Ga=T,f=24,o=z,"},
        {"foot", {.sixels = true}, {80, 23, 0, 0}, TerminalGraphics::half_blocks, nullptr},
        // A name alone is not an answer (kitty's, inside tmux).
        {"xterm-kitty", {}, {80, 23, 10, 20}, TerminalGraphics::half_blocks, nullptr},
        {"foot", {}, {80, 23, 10, 20}, TerminalGraphics::half_blocks, nullptr},
    };
    auto frame = solid(0xFF336699);
    for (const Case& c : cases) {
        TerminalEnvironment env(c.term, nullptr, nullptr);
        host::TerminalPicture picture(c.answers);
        EXPECT_EQ(picture.graphics_for(c.area), c.graphics) << c.term;
        std::string text = picture.draw(frame.data(), c.area);
        if (c.starts) {
            EXPECT_NE(text.find(c.starts), std::string::npos) << c.term;
            EXPECT_EQ(picture.draw(frame.data(), c.area), "") << c.term << ": an unchanged image is not sent again";
        } else {
            EXPECT_EQ(positions(text).size(), 23u) << c.term;
        }
    }
}

// The kitty images of text: each band's keys and its payload, inflated.
struct KittyImage {
    // The control keys of the command that began the image, by their letters, such as "i" for its
    // id and "v" for its height in pixels.
    std::map<std::string, std::string> keys;
    // Three bytes a pixel, red first, after base64 and zlib are undone.
    std::string pixels;
};

// Puts images back together from commands of the form ESC _G keys ; payload ESC \. One image may
// be spread over several commands, so the payload is gathered until the last of them and decoded
// as a whole.
std::vector<KittyImage> kitty_images(const std::string& text) {
    std::vector<KittyImage> images;
    std::string payload;
    std::regex command("\x1B_G([^;]*);([^\x1B]*)\x1B\\\\");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), command); it != std::sregex_iterator(); ++it) {
        std::map<std::string, std::string> keys;
        std::stringstream in((*it)[1].str());
        for (std::string pair; std::getline(in, pair, ',');) keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        // A command with the key "a" begins an image; those that carry on its payload have no such
        // key and add no entry.
        if (keys.count("a")) images.push_back({keys, {}});
        payload += (*it)[2].str();
        // m=0 marks the last piece. It has to be given explicitly: an image without it would keep
        // its pixels empty here.
        if (keys["m"] == "0") {
            gsize size = 0;
            guchar* packed = g_base64_decode(payload.c_str(), &size);
            // Room for a whole frame, which no band can exceed. uncompress takes length as the
            // room available and leaves the true size in it, to which pixels is then cut.
            std::string pixels(size_t(640) * 480 * 3, '\0');
            uLongf length = uLongf(pixels.size());
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(pixels.data()), &length, packed, size), Z_OK);
            pixels.resize(length);
            g_free(packed);
            // The pixels go to the image begun last, so its first command must have come before
            // this piece.
            images.back().pixels = pixels;
            payload.clear();
        }
    }
    return images;
}

TEST(TerminalPictureTest, KittyGetsEachChangedBandCompressedUnderItsOwnId) {
    TerminalEnvironment env("xterm-kitty", nullptr, nullptr);
    host::TerminalPicture picture({.kitty = true});
    const PictureArea area{80, 23, 10, 20};  // 23 rows of 61 cells
    auto frame = solid(0xFF102030);
    std::vector<KittyImage> first = kitty_images(picture.draw(frame.data(), area));
    ASSERT_EQ(first.size(), 23u);
    size_t lines = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        // Ids follow the bands from 1 and stay the same between draws, so that a band sent again
        // replaces its former image; the second draw below expects id 15 for the 15th band.
        EXPECT_EQ(first[i].keys["i"], std::to_string(i + 1));
        EXPECT_EQ(first[i].keys["o"], "z");
        // The image is shown over 61 columns and one row, whatever its size in pixels, so the
        // scaling is left to the terminal.
        EXPECT_EQ(first[i].keys["c"], "61");
        EXPECT_EQ(first[i].keys["r"], "1");
        size_t v = std::stoul(first[i].keys["v"]);
        // Bands keep the frame's full width of 640 pixels. Their heights v differ, since 480 / 23
        // is not whole, so they are added up and checked as a sum.
        ASSERT_EQ(first[i].pixels.size(), 640 * 3 * v);
        EXPECT_EQ(first[i].pixels.substr(0, 3), "\x10\x20\x30");
        lines += v;
    }
    EXPECT_EQ(lines, 480u) << "every frame row in one band";
    // Frame row 300 lies in the band of cell row 300 * 23 / 480 = 14.
    frame[300 * 640 + 5] = 0xFFFFFFFF;
    std::string text = picture.draw(frame.data(), area);
    std::vector<KittyImage> again = kitty_images(text);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].keys["i"], "15");
    // One changed pixel sends a single band, at its own row and the picture's left edge.
    EXPECT_EQ(positions(text), (std::vector<std::string>{"15;10"}));
    EXPECT_NE(picture.clear().find("a=d"), std::string::npos) << "the images are taken off at the end";
}

TEST(TerminalPictureTest, SixelBandsEndOnAWholeSixel) {
    TerminalEnvironment env("xterm", nullptr, nullptr);
    host::TerminalPicture picture({.sixels = true});
    // Cells 20 pixels tall: bands of three rows, 60 pixels, ten sixels.
    const PictureArea area{80, 23, 10, 20};
    auto frame = solid(0xFF000000);
    std::string text = picture.draw(frame.data(), area);
    // Seven bands of three rows and a last one of two make up the 23.
    EXPECT_EQ(positions(text).size(), 8u) << "23 rows in bands of 3";
    frame[300 * 640 + 5] = 0xFFFFFFFF;  // cell row 14: the band of rows 13..15
    text = picture.draw(frame.data(), area);
    EXPECT_EQ(positions(text), (std::vector<std::string>{"13;10"}));
    std::smatch size;
    ASSERT_TRUE(std::regex_search(text, size, std::regex("\"1;1;([0-9]+);([0-9]+)")));
    // 61 columns of 10 pixels by 3 rows of 20: sixels are sent at the size they take on the
    // screen, unlike the kitty images, which keep the frame's pixels.
    EXPECT_EQ(size[1], "610");
    EXPECT_EQ(size[2], "60");
}

TEST(TerminalPictureTest, SixelImagesKeepWithinTheLargestTheTerminalTakes) {
    TerminalEnvironment env("xterm", nullptr, nullptr);
    // 120 x 45 cells of 10 x 20: a picture 1,200 pixels wide, in bands cut
    // in two side by side for a terminal of 1,000 x 1,000 at most.
    const PictureArea area{120, 45, 10, 20};
    auto frame = colourful();
    // The largest image the terminal takes, 0 for no limit given, and how many images side by side
    // a band then needs.
    struct Case {
        int graphic_width, graphic_height;
        size_t pieces;  // images a band is sent in
    };
    // The picture is 1200 pixels wide, so a limit of 1000 needs 2 pieces, 300 needs 1200 / 300 =
    // 4, and 4096 or no limit leaves the band whole.
    for (const Case& c : {Case{0, 0, 1}, Case{1000, 1000, 2}, Case{4096, 4096, 1}, Case{300, 1000, 4}}) {
        host::TerminalPicture picture({.sixels = true, .graphic_width = c.graphic_width, .graphic_height = c.graphic_height});
        ASSERT_EQ(picture.graphics_for(area), TerminalGraphics::sixels);
        std::string text = picture.draw(frame.data(), area);
        std::regex raster("\"1;1;([0-9]+);([0-9]+)");
        int across = 0, images = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), raster); it != std::sregex_iterator(); ++it) {
            int width = std::stoi((*it)[1]), height = std::stoi((*it)[2]);
            EXPECT_TRUE(!c.graphic_width || (width <= c.graphic_width && height <= c.graphic_height))
                << c.graphic_width << ": " << width << " x " << height;
            // The first band's pieces come first in the text, so the widths of the first c.pieces
            // images must add up to the picture's width.
            if (images++ < int(c.pieces)) across += width;
        }
        EXPECT_EQ(across, 1200) << c.graphic_width << ": the band's pieces make the picture's whole width";
        // 45 / 3 = 15 bands, each cut into the same number of pieces.
        EXPECT_EQ(size_t(images), 15 * c.pieces) << c.graphic_width << ": 45 rows in bands of 3";
    }
    // Where not even one cell's band fits, cells are drawn.
    host::TerminalPicture small({.sixels = true, .graphic_width = 64, .graphic_height = 32});
    // A band of three rows is 60 pixels tall, more than the 32 allowed, although a width of 64
    // would hold six cells.
    EXPECT_EQ(small.graphics_for(area), TerminalGraphics::half_blocks);
    EXPECT_EQ(positions(small.draw(frame.data(), area)).size(), 45u);
}

}  // namespace
