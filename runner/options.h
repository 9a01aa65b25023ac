// The runner's options as one table: the parser, --help, the manual page
// and the bash completion are all made from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recorders/recorder.h"
#include "runner/key_escapes.h"
#include "pc/firmware.h"
#include "pc/video_bios.h"
#include "runner/open_viewer.h"
#include "session/scale_filter.h"

namespace host {

// What runs the program: the system built for the host (native), or the
// genuine QUARVEL.EXE on the emulated 386.
enum class CpuKind { native, emulated_386 };

struct RunOptions {
    ViewerKind display = ViewerKind::automatic;
    std::string drive;  // empty: beside the runner's own QUARVEL.EXE
    std::vector<std::string> pictures;  // empty, or the first and the second picture file
    pc::AdapterKind adapter = pc::AdapterKind::hicolor;
    std::string bios = pc::DEFAULT_BIOS_PATH;
    std::string vga_bios = pc::DEFAULT_VGA_BIOS_PATH;
    std::string screenshot;
    std::string keys = " ";
    bool keys_given = false;       // a live display takes --keys only when given
    int scale = 0;                 // the window's; 0: the largest that fits
    ScaleFilter filter = ScaleFilter::nearest;  // how the window scales the picture
    bool filter_given = false;     // the command line's filter wins over the settings'
    bool fullscreen = false;       // the window starts fullscreen
    bool no_settings = false;      // run as if there were no settings file
    std::optional<double> speed;   // pacing; none: the display's default
    bool turbo = false;
    std::string record;
    bool record_loop = true;  // the APNG or GIF plays again and again
    bool record_loop_given = false;
    int record_hold_hundredths = DEFAULT_HOLD_HUNDREDTHS;  // its last screen held before it starts again
    bool record_hold_given = false;
    bool loop = false;  // the show again after the credits, until the person leaves
    std::optional<double> time_limit;  // seconds of wall time the run may take
    CpuKind cpu = CpuKind::native;
    std::string command_tail;    // the program's, from the words after --: empty, or a space and them
};

// How the shell completes an option's value.
enum class Completion { none, choices, number_range, files, directories, suffixes };

struct OptionSpec {
    const char* name;        // "--display"
    const char* alias;       // "-h", or null
    // What follows the option: "auto|window|terminal|none" (choices), "N",
    // "FIRST SECOND" (two values); null for a flag. Choices that come from
    // another table (the adapters) are given by choices() instead.
    const char* value;
    std::string (*choices)();
    Completion completion;
    const char* completion_words;  // suffixes for Completion::suffixes, "1 16" for number_range
    const char* help;              // one paragraph of plain text
    // Takes the value into the options: empty, or what was wrong with it.
    std::string (*take)(RunOptions& options, const std::string& value);
};

std::span<const OptionSpec> runner_options();
// The option's value as --help and the manual page show it.
std::string option_value(const OptionSpec& option);

// Parses argv; on --help/--version or an error, exit_status says what to
// return (message already printed).
struct ParsedArguments {
    std::optional<RunOptions> options;
    int exit_status = 0;
};
ParsedArguments parse_arguments(const std::vector<std::string>& arguments);

// The text of --help, made from the table.
std::string help_text();
// The manual page's SYNOPSIS and OPTIONS in roff, and the bash completion
// script, made from the table.
std::string manual_synopsis();
std::string manual_options();
std::string bash_completion();

}  // namespace host
