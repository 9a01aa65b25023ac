/*
 * Turns the settings kept between runs into text of "key = value" lines and back. Reading goes
 * from the path through a size check to the parser, which hands each line that is neither blank
 * nor a # comment to one function that checks and stores it. A single bad line rejects the whole
 * text, and the loader then returns default settings with a note, so a damaged file doesn't stop a
 * run. Saving writes the keys that are set, under the names the parser takes.
 */
#include "runner/settings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host_os/input_file.h"
#include "host_os/output_file.h"

namespace host {

namespace {

// A settings file is a few lines: anything larger is no settings file.
constexpr uint64_t LARGEST_FILE = 64 * 1024;
constexpr int LARGEST_SIDE = 16384, SMALLEST_WIDTH = 160, SMALLEST_HEIGHT = 120;
constexpr int FARTHEST_PLACE = 65535;

// The result is a view into the text passed in, so it lives no longer than that text. Stripping \r
// lets files with CRLF line ends parse.
std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// from_chars skips no blanks and takes a minus but no plus; a number too big for int comes back as
// failed. The check of end refuses trailing characters: "800px" stops at "p" and gives nothing.
std::optional<int> whole_number(std::string_view text, int lowest, int highest) {
    int value = 0;
    auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) return std::nullopt;
    return value;
}

// The four numbers of the window's place, as they come; whole only once
// all four have.
struct PlaceParts {
    std::optional<int> x, y, width, height;
};

// Takes one "key = value" into the settings: empty, or why not.
std::string take(Settings& settings, PlaceParts& place, std::string_view key, std::string_view value) {
    struct Number {
        std::string_view key;
        // A pointer to member, so that one loop can check and store the four place keys, each with
        // its own range.
        std::optional<int> PlaceParts::*part;
        int lowest, highest;
    };
    const Number numbers[] = {
        {"window-x", &PlaceParts::x, -FARTHEST_PLACE, FARTHEST_PLACE},
        {"window-y", &PlaceParts::y, -FARTHEST_PLACE, FARTHEST_PLACE},
        {"window-width", &PlaceParts::width, SMALLEST_WIDTH, LARGEST_SIDE},
        {"window-height", &PlaceParts::height, SMALLEST_HEIGHT, LARGEST_SIDE},
    };
    // A key given twice is no error: the later value replaces the earlier one.
    for (const Number& number : numbers) {
        if (key != number.key) continue;
        place.*number.part = whole_number(value, number.lowest, number.highest);
        if (!(place.*number.part))
            return std::string(key) + " must be a whole number from " + std::to_string(number.lowest) + " to " +
                   std::to_string(number.highest) + ", not '" + std::string(value) + "'";
        return {};
    }
    if (key == "fullscreen") {
        if (value != "yes" && value != "no") return "fullscreen must be yes or no, not '" + std::string(value) + "'";
        settings.fullscreen = value == "yes";
        return {};
    }
    if (key == "scale-filter") {
        settings.filter = scale_filter_named(value);
        if (!settings.filter) return "scale-filter must be nearest, sharp or smooth, not '" + std::string(value) + "'";
        return {};
    }
    if (key == "screenshot-folder") {
        settings.screenshot_folder = value;
        return {};
    }
    return "no setting is called '" + std::string(key) + "'";
}

}  // namespace

std::string settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as desktop programs ignore it.
    if (config && *config == '/') return std::string(config) + "/quarvel/settings";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/quarvel/settings";
    return {};
}

std::optional<Settings> parse_settings(std::string_view text, std::string& error) {
    Settings settings;
    PlaceParts place;
    int line_number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline has end at npos; the whole rest is removed then, since end
        // + 1 would wrap to 0 and the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank and comment lines are skipped, so the number in an error is the
        // line's place in the file.
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        // The first equals sign splits the line, so a value may hold more of them:
        // "screenshot-folder = /a=b" gives "/a=b".
        size_t equals = line.find('=');
        std::string why = equals == std::string_view::npos
                              ? "not a 'key = value' line"
                              : take(settings, place, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
        if (!why.empty()) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return std::nullopt;
        }
    }
    if (place.x && place.y && place.width && place.height)
        settings.place = WindowPlace{*place.x, *place.y, *place.width, *place.height};
    else if (place.x || place.y || place.width || place.height) {
        error = "window-x, window-y, window-width and window-height go together";
        return std::nullopt;
    }
    return settings;
}

std::string settings_text(const Settings& settings) {
    std::string text = "# quarvel's settings, kept by quarvel (see quarvel(1), FILES)\n";
    if (settings.place) {
        text += "window-x = " + std::to_string(settings.place->x) + "\n";
        text += "window-y = " + std::to_string(settings.place->y) + "\n";
        text += "window-width = " + std::to_string(settings.place->width) + "\n";
        text += "window-height = " + std::to_string(settings.place->height) + "\n";
    }
    if (settings.fullscreen) text += std::string("fullscreen = ") + (*settings.fullscreen ? "yes" : "no") + "\n";
    if (settings.filter) text += "scale-filter = " + std::string(scale_filter_name(*settings.filter)) + "\n";
    if (!settings.screenshot_folder.empty()) text += "screenshot-folder = " + settings.screenshot_folder + "\n";
    return text;
}

Settings load_settings(const std::string& path, std::string& note) {
    note.clear();
    std::error_code missing;
    // symlink_status doesn't follow a link, so a dangling one counts as present and goes on to the
    // open below, while a file that isn't there gives defaults without a note.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, missing))) return {};
    os::InputFile file;
    std::string error;
    std::string text;
    if (file.open(path, "a settings file", error)) {
        // Checked before the buffer is sized, so a huge file costs no memory; 65536 bytes still
        // pass, 65537 don't.
        if (file.size() > LARGEST_FILE) {
            error = "it is " + std::to_string(file.size()) + " bytes, far more than settings take";
        } else {
            text.resize(size_t(file.size()));
            // A short read that set its own error keeps that message.
            if (file.read(reinterpret_cast<uint8_t*>(text.data()), text.size(), error) != text.size() && error.empty())
                error = "it was cut short while read";
        }
    }
    std::optional<Settings> settings;
    if (error.empty()) settings = parse_settings(text, error);
    if (!settings) {
        note = "the settings file " + path + " is damaged (" + error + "); it is ignored";
        return {};
    }
    return *settings;
}

bool save_settings(const std::string& path, const Settings& settings, std::string& error) {
    std::error_code made;
    // The error code is only there to keep this from throwing: if the folder can't be made, the
    // write below fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    std::string text = settings_text(settings);
    return os::write_whole_file(path, text.data(), text.size(), error);
}

}  // namespace host
