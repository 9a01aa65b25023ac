// The terminal's picture: where the half-block cells go and in which
// colours, only changed rows sent again, the graphics a terminal offers
// (sixels, kitty) taken where it says so, 240 colours where it has no more.
#include "displays/terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

using frontends::FramePixel;
using frontends::PictureArea;
using frontends::TerminalGraphics;

// Sets TERM and COLORTERM while it lives.
class TerminalEnvironment {
public:
    TerminalEnvironment(const char* term, const char* colorterm) {
        save("TERM", term);
        save("COLORTERM", colorterm);
    }
    ~TerminalEnvironment() {
        for (auto& [name, value] : saved_)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
    }

private:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer hold once the environment changes.
    void save(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A pixel is 0xAARRGGBB: 0xFFFF0000 is the opaque red that the tests expect back as 255;0;0.
std::vector<FramePixel> solid(FramePixel colour) { return std::vector<FramePixel>(640 * 480, colour); }

// The rows the text puts cells on, as "row;column" of each cursor move.
std::vector<std::string> positions(const std::string& text) {
    std::vector<std::string> found;
    // Only moves with both a row and a column count, so the number of matches is the number of
    // rows or bands drawn. Both are 1-based, as the terminal takes them.
    std::regex move("\x1B\\[([0-9]+;[0-9]+)H");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), move); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(TerminalPictureTest, HalfBlockCellsKeepFourToThreeCentredInTheArea) {
    TerminalEnvironment env("xterm-256color", "truecolor");
    frontends::TerminalPicture picture;
    auto red = solid(0xFFFF0000);
    // 80 x 23 cells of 1:2: 23 rows hold 61 columns of square pixels.
    std::string text = picture.draw(red.data(), {80, 23, 0, 0});
    std::vector<std::string> rows = positions(text);
    ASSERT_EQ(rows.size(), 23u);
    for (int r = 0; r < 23; ++r) EXPECT_EQ(rows[size_t(r)], std::to_string(r + 1) + ";10");
    // Every colour given is the frame's red, in 24-bit form.
    std::regex colour("\x1B\\[[34]8;([0-9;]+)m");
    size_t colours = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), colour); it != std::sregex_iterator(); ++it, ++colours)
        EXPECT_EQ((*it)[1], "2;255;0;0");
    EXPECT_GE(colours, 23u);
    // 61 cells a row, each one symbol of the half-block set.
    std::string first_row = text.substr(text.find("\x1B[1;10H"), text.find("\x1B[2;10H") - text.find("\x1B[1;10H"));
    size_t cells = 0;
    for (const char* symbol : {" ", "\xE2\x96\x80", "\xE2\x96\x84", "\xE2\x96\x88"}) {
        std::string clean = std::regex_replace(first_row, std::regex("\x1B\\[[0-9;]*[mH]"), "");
        for (size_t at = clean.find(symbol); at != std::string::npos; at = clean.find(symbol, at + 1)) ++cells;
    }
    EXPECT_EQ(cells, 61u);
}

TEST(TerminalPictureTest, TheUpperAndLowerHalvesOfACellCarryTheirOwnColours) {
    TerminalEnvironment env("xterm-256color", "truecolor");
    frontends::TerminalPicture picture;
    // 80 x 30 cells hold 80 columns and 30 rows: 60 pixel rows, 8 frame
    // rows each. White above frame row 240, blue below.
    std::vector<FramePixel> frame(640 * 480);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i < 640 * 240 ? 0xFFFFFFFF : 0xFF0000FF;
    std::string text = picture.draw(frame.data(), {80, 30, 0, 0});
    EXPECT_EQ(positions(text).size(), 30u);
    std::string top = text.substr(0, text.find("\x1B[2;1H"));
    std::string bottom = text.substr(text.find("\x1B[30;1H"));
    EXPECT_NE(top.find("255;255;255m"), std::string::npos);
    EXPECT_EQ(top.find("0;0;255m"), std::string::npos);
    EXPECT_NE(bottom.find("0;0;255m"), std::string::npos);
    EXPECT_EQ(bottom.find("255;255;255m"), std::string::npos);
}

TEST(TerminalPictureTest, OnlyRowsThatChangedAreSentAgain) {
    TerminalEnvironment env("xterm-256color", "truecolor");
    frontends::TerminalPicture picture;
    auto frame = solid(0xFF000000);
    const PictureArea area{80, 30, 0, 0};
    EXPECT_EQ(positions(picture.draw(frame.data(), area)).size(), 30u);
    EXPECT_EQ(picture.draw(frame.data(), area), "");
    // Frame rows 100..115 lie in cell row 100 / 16 = 6 and 115 / 16 = 7.
    for (int y = 100; y < 116; ++y)
        for (int x = 0; x < 640; ++x) frame[size_t(y) * 640 + x] = 0xFF00FF00;
    EXPECT_EQ(positions(picture.draw(frame.data(), area)), (std::vector<std::string>{"7;1", "8;1"}));
    // A new area draws all of it afresh, from a cleared screen.
    std::string resized = picture.draw(frame.data(), {100, 30, 0, 0});
    EXPECT_EQ(resized.rfind("\x1B[0m\x1B[2J", 0), 0u);
    EXPECT_EQ(positions(resized).size(), 30u);
}

TEST(TerminalPictureTest, GraphicsAreTakenWhereTheTerminalOffersThemAndTheCellSizeIsKnown) {
    struct Case {
        const char* term;
        PictureArea area;
        TerminalGraphics graphics;
        const char* starts;  // what the image data begins with
    };
    const Case cases[] = {
        {"foot", {80, 23, 10, 20}, TerminalGraphics::sixels, "\x1BP"},
        {"xterm-kitty", {80, 23, 10, 20}, TerminalGraphics::kitty, "\x1B_G"},
        {"foot", {80, 23, 0, 0}, TerminalGraphics::half_blocks, nullptr},
        {"xterm-256color", {80, 23, 10, 20}, TerminalGraphics::half_blocks, nullptr},
    };
    auto frame = solid(0xFF336699);
    for (const Case& c : cases) {
        TerminalEnvironment env(c.term, nullptr);
        frontends::TerminalPicture picture;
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

TEST(TerminalPictureTest, ATerminalWithoutTrueColourGetsTheColourCube) {
    TerminalEnvironment env("linux", nullptr);
    frontends::TerminalPicture picture;
    EXPECT_FALSE(picture.truecolor());
    auto frame = solid(0xFFFF0000);
    std::string text = picture.draw(frame.data(), {80, 23, 0, 0});
    EXPECT_NE(text.find("8;5;"), std::string::npos);
    EXPECT_EQ(text.find("8;2;"), std::string::npos);
    TerminalEnvironment in_tmux("tmux-256color", nullptr);
    EXPECT_TRUE(frontends::TerminalPicture().truecolor()) << "tmux passes true colour on";
}

}  // namespace
