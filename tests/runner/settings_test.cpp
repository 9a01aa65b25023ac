// The settings file: its lines read and written back the same, each kind
// of damage told by its line, a damaged or unreadable file named and
// ignored, and where the file is by the environment.
#include "runner/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/scratch_dir_test.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;
using host::ScaleFilter;
using host::Settings;

TEST(SettingsTest, LinesAreReadAndWrittenBackTheSame) {
    // The four window lines stand together because a place needs all of them. The odd forms are
    // deliberate: a comment, a blank line, leading spaces, no spaces around the equals sign, a
    // CRLF ending, a negative position and a value with a space in it.
    const std::string text =
        "# a comment\n"
        "\n"
        "  window-x = 12\n"
        "window-y=-30\r\n"
        "window-width = 1000\n"
        "window-height = 750\n"
        "fullscreen = yes\n"
        "scale-filter = smooth\n"
        "screenshot-folder = /home/someone/My Pictures\n";
    std::string error;
    auto settings = host::parse_settings(text, error);
    // ASSERT rather than EXPECT, since the lines below dereference the result.
    ASSERT_TRUE(settings) << error;
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(settings->place, (host::WindowPlace{12, -30, 1000, 750}));
    EXPECT_EQ(settings->fullscreen, true);
    EXPECT_EQ(settings->filter, ScaleFilter::smooth);
    EXPECT_EQ(settings->screenshot_folder, "/home/someone/My Pictures");
    // The round trip compares parsed values, not text, so the writer need not keep the input's
    // comment, spacing or CRLF.
    auto again = host::parse_settings(host::settings_text(*settings), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *settings);
    // Nothing kept, nothing written but the comment.
    auto empty = host::parse_settings(host::settings_text({}), error);
    ASSERT_TRUE(empty) << error;
    EXPECT_EQ(*empty, Settings{});
}

TEST(SettingsTest, EachDamageIsToldByItsLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"fullscreen = maybe\n", "line 1: fullscreen must be yes or no, not 'maybe'"},
        {"# ok\nscale-filter = blurry\n", "line 2: scale-filter must be nearest, sharp or smooth, not 'blurry'"},
        {"window-width = 10\n", "line 1: window-width must be a whole number from 160 to 16384, not '10'"},
        {"window-x = 1e3\n", "line 1: window-x must be a whole number from -65535 to 65535, not '1e3'"},
        {"colour = red\n", "line 1: no setting is called 'colour'"},
        {"fullscreen\n", "line 1: not a 'key = value' line"},
        {"window-x = 1\nwindow-y = 2\n", "window-x, window-y, window-width and window-height go together"},
    };
    for (const auto& [text, why] : cases) {
        // Fresh for each case, so a message left by the case before cannot pass for this one.
        std::string error;
        EXPECT_FALSE(host::parse_settings(text, error)) << text;
        EXPECT_EQ(error, why) << text;
    }
}

class SettingsFileTest : public test::ScratchDirTest {
protected:
    SettingsFileTest() : ScratchDirTest("quarvel-settings") {}
};

TEST_F(SettingsFileTest, ADamagedFileIsNamedAndIgnoredAndAMissingOneIsNoNews) {
    std::string note;
    EXPECT_EQ(host::load_settings((dir / "none" / "settings").string(), note), Settings{});
    EXPECT_EQ(note, "");
    std::string path = (dir / "settings").string();
    test::write_text(path, "scale-filter = sharp\nfullscreen = sometimes\n");
    // The first line is good, yet the result equals the defaults: one bad line drops the whole
    // file, not just its own setting.
    EXPECT_EQ(host::load_settings(path, note), Settings{});
    EXPECT_EQ(note, "the settings file " + path +
                        " is damaged (line 2: fullscreen must be yes or no, not 'sometimes'); it is ignored");
    // A folder where the file should be is no file to read.
    fs::remove(path);
    // The file has to be removed first, as a directory cannot be made while a file holds the name.
    fs::create_directory(path);
    EXPECT_EQ(host::load_settings(path, note), Settings{});
    // rfind from position 0 finding 0 is a prefix test; the reason inside the brackets is left
    // open.
    EXPECT_EQ(note.rfind("the settings file " + path + " is damaged (", 0), 0u) << note;
}

TEST_F(SettingsFileTest, WrittenWithItsFolderAndReadBack) {
    std::string path = (dir / "config" / "quarvel" / "settings").string(), error, note;
    Settings settings{.place = host::WindowPlace{5, 6, 800, 600}, .fullscreen = false,
                      .filter = ScaleFilter::sharp, .screenshot_folder = "shots"};
    // Nothing here has made config or quarvel, so saving has to create both folders.
    ASSERT_TRUE(host::save_settings(path, settings, error)) << error;
    EXPECT_EQ(host::load_settings(path, note), settings);
    EXPECT_EQ(note, "");
    // Replaced whole, nothing left beside it.
    settings.filter = ScaleFilter::nearest;
    ASSERT_TRUE(host::save_settings(path, settings, error)) << error;
    EXPECT_EQ(host::load_settings(path, note), settings);
    // Counts the entries in the folder: a temporary file left by either save would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config" / "quarvel"), fs::directory_iterator()), 1);
}

TEST(SettingsTest, TheFileIsWhereTheEnvironmentSays) {
    struct Case {
        const char *config, *home, *path;
    };
    const Case cases[] = {
        {"/x/config", "/home/a", "/x/config/quarvel/settings"},
        {nullptr, "/home/a", "/home/a/.config/quarvel/settings"},
        {"relative", "/home/a", "/home/a/.config/quarvel/settings"},  // only an absolute one counts
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both live for one pass of the loop, so each row is tested under its own pair of
        // variables.
        test::ScopedVariable config("XDG_CONFIG_HOME", c.config), home("HOME", c.home);
        // The null config of the second row is printed as "-", since a null char pointer must not
        // be streamed.
        EXPECT_EQ(host::settings_path(), c.path) << (c.config ? c.config : "-");
    }
}

}  // namespace
