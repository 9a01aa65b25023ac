// The settings kept between runs: one small file of "key = value" lines,
// $XDG_CONFIG_HOME/quarvel/settings (or ~/.config/quarvel/settings), read at
// the start of a run and written whole, in one step, when the window's
// choices change. Lines starting with # are comments; blank lines are
// allowed. The keys:
//   window-x, window-y          where the window was last (pixels)
//   window-width, window-height its size then, 160 x 120 to 16384 x 16384
//   fullscreen                  yes or no
//   scale-filter                nearest, sharp or smooth
//   screenshot-folder           where Ctrl+F12 writes (default: the current folder)
// A file that cannot be read whole, or holds a line that is none of these,
// is named on standard error and ignored, as if there were none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/window_choices.h"

namespace host {

struct Settings {
    std::optional<WindowPlace> place;
    std::optional<bool> fullscreen;
    std::optional<ScaleFilter> filter;
    std::string screenshot_folder;  // empty: the current folder
    friend bool operator==(const Settings&, const Settings&) = default;
};

// Where the settings file is, by the environment; empty when neither
// XDG_CONFIG_HOME nor HOME names a folder.
std::string settings_path();

// The settings in text; none, and error set to "line N: why", when a line
// is damaged.
std::optional<Settings> parse_settings(std::string_view text, std::string& error);
// The text that parse_settings reads back as settings.
std::string settings_text(const Settings& settings);

// The file's settings: none kept when there is no file; a damaged one
// gives none kept and note set to what to tell the person.
Settings load_settings(const std::string& path, std::string& note);
// Writes the file (and its folder), replacing it in one step.
bool save_settings(const std::string& path, const Settings& settings, std::string& error);

}  // namespace host
