/*
 * Turns the command line into a RunOptions, and writes the help text, the option parts of the
 * manual page and the bash completion from the same table. Each row of OPTIONS pairs an option's
 * name and texts with a take function, which checks one value, stores it in the RunOptions and
 * returns an error text, or an empty string when the value is good. parse_arguments walks the
 * arguments from left to right, looks each one up in the table and calls its take function;
 * combinations of options are judged after the walk, so their order does not matter. The text
 * writers read the same rows, so a new row reaches the parser, the help, the manual and the
 * completion together.
 */
#include "runner/options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "frames/screenshot_file.h"
#include "runner/parts.h"
#include "tools/import/limits_text.h"
#include "tools/option_text/option_text.h"
#include "runner/runner.h"
#include "watchers/recording.h"

#ifndef QUARVEL_VERSION
// The fallback has to be a string literal, as the macro's value is: --version joins it to the
// literals on either side of it at compile time.
#define QUARVEL_VERSION "unknown"
#endif

namespace host {

namespace {

// The names of a table's rows, "a, b or c" and the like.
template <typename Row>
std::string row_names(std::span<const Row> rows, const char* separator, const char* last_separator) {
    // The first row is tested before the last, so a table of one row gives its bare name. With ",
    // " and " or ", two rows give "a or b" and three give "a, b or c".
    std::string names;
    for (size_t r = 0; r < rows.size(); ++r)
        names += std::string(r == 0 ? "" : r + 1 == rows.size() ? last_separator : separator) + rows[r].name;
    return names;
}

std::string adapter_names(const char* separator, const char* last_separator) {
    return row_names(pc::adapter_models(), separator, last_separator);
}
// Takes no arguments because the choices column of OPTIONS is called without any. The "|" matters
// beyond looks: manual_synopsis and bash_completion split the choices at that character, so no
// name may contain it.
std::string adapter_choices() { return adapter_names("|", "|"); }

std::string display_names(const char* separator, const char* last_separator) {
    // The span is spelled out because a template parameter of std::span<const Row> is not deduced
    // from a plain array.
    return row_names(std::span<const ViewerName>(VIEWER_NAMES), separator, last_separator);
}
std::string display_choices() { return display_names("|", "|"); }

// A plain decimal number: no hexadecimal, infinity or NaN, which strtod
// would also take.
std::optional<double> decimal(const std::string& text) {
    // Only digits and dots get past here, so signs, spaces and exponents are refused, and a value
    // that is returned cannot be negative.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, which catches what the character check
    // lets through: "1.2.3" stops at the second dot, and "." converts nothing and leaves end at
    // the dot. "5." and ".5" are accepted.
    if (*end) return std::nullopt;
    return value;
}

// The names tried and the names in the error text both come from VIEWER_NAMES, so a row added
// there is accepted and listed at once.
std::string take_display(RunOptions& o, const std::string& v) {
    for (const ViewerName& choice : VIEWER_NAMES)
        if (v == choice.name) {
            o.display = choice.kind;
            return {};
        }
    return "--display must be " + display_names(", ", " or ") + ", not '" + v + "'";
}

std::string take_scale(RunOptions& o, const std::string& v) {
    auto scale = decimal(v);
    // The search for a dot refuses "2.0" and "2.5" alike. The range test comes before the
    // conversion to int, so a number of many digits never reaches a conversion it would overflow.
    if (!scale || v.find('.') != std::string::npos || *scale < 1 || *scale > 16)
        return "--scale must be a whole number from 1 to 16, not '" + v + "'";
    o.scale = int(*scale);
    return {};
}

std::string scale_filter_choices() {
    std::string names;
    for (ScaleFilter filter : SCALE_FILTERS) names += (names.empty() ? "" : "|") + std::string(scale_filter_name(filter));
    return names;
}

std::string take_scale_filter(RunOptions& o, const std::string& v) {
    auto filter = scale_filter_named(v);
    // The three names are written out here, while scale_filter_choices builds its list from
    // SCALE_FILTERS: a filter added there needs this text changed by hand.
    if (!filter) return "--scale-filter must be nearest, sharp or smooth, not '" + v + "'";
    o.filter = *filter;
    // Recorded apart from the filter itself, so that a default filter can be told from the same
    // one asked for by name, as the command line wins over the settings file.
    o.filter_given = true;
    return {};
}

// Goes through take_scale_filter so that filter_given is set as well. Both options write the same
// field, so the later one on the command line counts.
std::string take_sharp(RunOptions& o, const std::string&) { return take_scale_filter(o, "sharp"); }

std::string take_fullscreen(RunOptions& o, const std::string&) {
    o.fullscreen = true;
    return {};
}

std::string take_no_settings(RunOptions& o, const std::string&) {
    o.no_settings = true;
    return {};
}

std::string take_speed(RunOptions& o, const std::string& v) {
    auto speed = decimal(v);
    // Written as the negation of the accepted range, so a value that fails either comparison is
    // refused.
    if (!speed || !(*speed >= 0.01 && *speed <= 1000)) return "--speed must be a number from 0.01 to 1000, not '" + v + "'";
    o.speed = *speed;
    return {};
}

std::string take_turbo(RunOptions& o, const std::string&) {
    o.turbo = true;
    return {};
}

std::string take_loop(RunOptions& o, const std::string&) {
    o.loop = true;
    return {};
}

std::string take_record(RunOptions& o, const std::string& v) {
    // Judged by the name alone: the file is not opened here, so a directory that cannot be written
    // to is not noticed during the parse.
    if (!recording_format(v)) return recording_name_needed(v);
    o.record = v;
    return {};
}

std::string take_record_loop(RunOptions& o, const std::string& v) {
    if (v != "yes" && v != "no") return "--record-loop must be yes or no, not '" + v + "'";
    // Past the check the value is yes or no, so one comparison settles it. The flag beside it lets
    // parse_arguments refuse --record-loop without --record, even when the value given equals the
    // default.
    o.record_loop = v == "yes";
    o.record_loop_given = true;
    return {};
}

std::string take_record_hold(RunOptions& o, const std::string& v) {
    auto seconds = decimal(v);
    // The limit is compared in hundredths before rounding, so what is stored lies between 0 and
    // MAX_HOLD_HUNDREDTHS. No lower bound is tested, since decimal takes no minus sign.
    if (!seconds || *seconds * 100 > MAX_HOLD_HUNDREDTHS)
        return "--record-hold must be a number of seconds from 0 to " + std::to_string(MAX_HOLD_HUNDREDTHS / 100) +
               ", not '" + v + "'";
    // Rounded rather than cut, because a product such as 0.29 * 100 can come out just below the
    // whole number. "2.5" gives 250, "1.234" gives 123.
    o.record_hold_hundredths = int(std::lround(*seconds * 100));
    o.record_hold_given = true;
    return {};
}

std::string take_drive(RunOptions& o, const std::string& v) {
    // An empty name would silently mean the default drive.
    if (v.empty()) return "--drive needs a directory";
    // As an empty name has been refused, parse_arguments can read an empty drive as "not given"
    // when it checks --pictures against --drive.
    o.drive = v;
    return {};
}

std::string take_pictures(RunOptions& o, const std::string& v) {
    // Appended, not assigned: the parser calls this once for each of the option's two values, and
    // they stay in the order they were typed.
    o.pictures.push_back(v);
    return {};
}

std::string take_adapter(RunOptions& o, const std::string& v) {
    const pc::AdapterModel* model = pc::find_adapter_model(v);
    if (!model) return "--adapter must be " + adapter_names(", ", " or ") + ", not '" + v + "'";
    o.adapter = model->kind;
    return {};
}

std::string take_bios(RunOptions& o, const std::string& v) {
    // Stored as it is, like the VGA BIOS name below: whether the file exists or can be read does
    // not show during the parse.
    o.bios = v;
    return {};
}

std::string take_vga_bios(RunOptions& o, const std::string& v) {
    o.vga_bios = v;
    return {};
}

std::string take_screenshot(RunOptions& o, const std::string& v) {
    // Only the name's ending is checked, so a wrong suffix is a usage error before the run begins.
    if (!is_screenshot_name(v)) return "--screenshot needs a name ending in .png or .tga, not '" + v + "'";
    o.screenshot = v;
    return {};
}

std::string take_keys(RunOptions& o, const std::string& v) {
    std::string error;
    // The escapes are resolved here, so o.keys holds the bytes themselves: \x03 has become a
    // single byte. A malformed escape leaves the options untouched, and the error text is passed
    // on as the usage message.
    auto keys = unescape_keys(v, error);
    if (!keys) return error;
    o.keys = *keys;
    o.keys_given = true;
    return {};
}

std::string take_cpu(RunOptions& o, const std::string& v) {
    if (v != "native" && v != "386") return "--cpu must be native or 386, not '" + v + "'";
    // Any text but the two names has been turned away, so whatever is not "386" is native here.
    o.cpu = v == "386" ? CpuKind::emulated_386 : CpuKind::native;
    return {};
}

std::string take_time_limit(RunOptions& o, const std::string& v) {
    auto seconds = decimal(v);
    // Zero is excluded, unlike for --record-hold, where it has a meaning of its own.
    if (!seconds || !(*seconds > 0 && *seconds <= 1e6))
        return "--time-limit must be a number of seconds above 0 (up to 1000000), not '" + v + "'";
    o.time_limit = *seconds;
    return {};
}

// --help and --version end the parse before anything is taken.
std::string take_nothing(RunOptions&, const std::string&) { return {}; }

// The recordings' suffixes as the completion offers them: "apng mp4 webm gif".
const std::string RECORDING_SUFFIX_WORDS = [] {
    // Steps over each suffix's leading dot, so ".apng" becomes "apng". The words go unquoted into
    // the for loop of the completion script, so they must stay plain words with spaces between
    // them.
    std::string words;
    for (const RecordingSuffix& row : RECORDING_SUFFIXES) words += std::string(words.empty() ? "" : " ") + (row.suffix + 1);
    return words;
}();

// --pictures, with the limits decode.h sets.
const std::string PICTURES_HELP = std::string(
    "Show these two picture files (PNG, JPEG, WebP, TIFF, TGA and more, of any shape) instead of the built-in "
     "ones: they are fitted and dithered, as mkquarvel does by default, into a QUARVEL.EXE in a private temporary "
     "drive that is removed after the run. Not with --drive. ") + tools::picture_limits_text();

// The columns are name, alias, value placeholder, function giving the choices, kind of completion,
// words for that completion, help text and take function. The row order is the order of the help
// and the manual. Two rows keep pointers into RECORDING_SUFFIX_WORDS and PICTURES_HELP; objects in
// one source file are initialised in the order they are defined, so both strings must stay above
// this table and must not change afterwards.
const OptionSpec OPTIONS[] = {
    {"--display", nullptr, nullptr, display_choices, Completion::choices, nullptr,
     "Where the run is shown: window (an SDL2 window, 4:3, resizable, F11 or Alt+Enter for fullscreen), terminal "
     "(colour cells in as many colours as the terminal takes, shades and reverse video where it has none; sixels, "
     "within the largest graphic it says it takes, or kitty graphics where it answers for them, never behind tmux or "
     "GNU screen), "
     "or none (nothing shown; key reads are answered from --keys). auto "
     "(the default) takes a window where a display is there, else the terminal where standard output is one, else "
     "none; where a window (or the terminal) it tried would not open, one line on standard error says why after the "
     "run, then where the run went, and when it comes to none it says so, with where the screenshot went.",
     take_display},
    {"--scale", nullptr, "N", nullptr, Completion::number_range, "1 16",
     "The window at N times 640 x 480, 1 to 16 (default: the largest that fits the desktop; a larger N is brought "
     "down to the largest that fits, with a note on standard error).",
     take_scale},
    {"--scale-filter", nullptr, nullptr, scale_filter_choices, Completion::choices, nullptr,
     "How the window scales the picture (and the text screen, from its own 720 x 400 dots): nearest (the "
     "default) as large as the window holds at 4:3, nearest-neighbour at any factor, maximised and fullscreen "
     "too; sharp at whole factors of 640 x 480 only, every pixel the same square (a window smaller than 640 x 480 "
     "is filled all the same), the title saying \"sharp pixels\"; smooth as large as nearest, blended between "
     "pixels, the title saying \"smoothed\". F10 goes round the three; the settings keep the last one.",
     take_scale_filter},
    {"--sharp", nullptr, nullptr, nullptr, Completion::none, nullptr, "The same as --scale-filter sharp.",
     take_sharp},
    {"--fullscreen", nullptr, nullptr, nullptr, Completion::none, nullptr,
     "The window starts fullscreen (F11 or Alt+Enter goes back to the window).", take_fullscreen},
    {"--no-settings", nullptr, nullptr, nullptr, Completion::none, nullptr,
     "Run as if there were no settings file: none is read, none written. Otherwise the window's place, size, "
     "fullscreen and scale filter are kept in $XDG_CONFIG_HOME/quarvel/settings (see FILES in quarvel(1)) when "
     "they change, and the next run opens as they were; an option on the command line (--scale, "
     "--scale-filter, --sharp, --fullscreen) wins over them.",
     take_no_settings},
    {"--speed", nullptr, "FACTOR", nullptr, Completion::none, nullptr,
     "Pace the run at FACTOR times a period PC, 0.01 to 1000, on the bus clock (default 1 with a window or "
     "terminal; unpaced with --display none).",
     take_speed},
    {"--turbo", nullptr, nullptr, nullptr, Completion::none, nullptr, "Run flat out, whatever the display.",
     take_turbo},
    {"--loop", nullptr, nullptr, nullptr, Completion::none, nullptr,
     "The show again after the credits, on a fresh PC each round, until F12 or closing the window; the credits "
     "stay up a moment (or until a key) between rounds. Needs a window or terminal (with --display none it is a "
     "usage error; where auto finds neither, the show runs once, with a note). --screenshot and --record take the "
     "first round.",
     take_loop},
    {"--record", nullptr, "FILE", nullptr, Completion::suffixes, RECORDING_SUFFIX_WORDS.c_str(),
     "Record the run up to the first key wait, one frame per 1/60 s of emulated time, so the same run gives the "
     "same frames on any host at any speed; the last frame is the screenshot's screen. By the name: FILE.apng "
     "lossless, FILE.mp4 (H.264, its index in front for streaming), FILE.webm (VP9) or FILE.gif (frames of 2 and "
     "3 hundredths of a second in the show's own time, only the rectangles that changed).",
     take_record},
    {"--record-loop", nullptr, "yes|no", nullptr, Completion::choices, nullptr,
     "Whether the APNG or GIF of --record plays again from the start when it ends (default yes); MP4 and WebM "
     "play once.",
     take_record_loop},
    {"--record-hold", nullptr, "SECONDS", nullptr, Completion::none, nullptr,
     "How long a looping APNG or GIF of --record shows its finished screen before it starts again, 0 to 60 "
     "(default 3; 0: only its own 1/60 s, as in the run). One that plays once keeps its last screen anyway.",
     take_record_hold},
    {"--drive", nullptr, "DIR", nullptr, Completion::directories, nullptr,
     "The program's DOS current directory, where it finds QUARVEL.EXE (default: the directory of the QUARVEL.EXE "
     "built or installed with quarvel). Without a QUARVEL.EXE there that can be read, the run goes on as DOS "
     "would (no pictures, a black show) after one note on standard error.",
     take_drive},
    {"--pictures", nullptr, "FIRST SECOND", nullptr, Completion::files, nullptr,
     PICTURES_HELP.c_str(),
     take_pictures},
    {"--adapter", nullptr, nullptr, adapter_choices, Completion::choices, nullptr,
     "The adapter of the virtual PC: hicolor (the default) offers mode 72h; vga offers neither it nor VESA mode "
     "110h, and the program takes its failure path; vesa (VBE 1.2, 64 KiB window steps), vesa-4k (VBE 2.0, 4 KiB "
     "steps) and vesa-wide (VBE 2.0, 2,048 bytes a line until the program asks for 1,280; no window function) "
     "offer mode 110h, which the program uses when its command tail says /VESA (quarvel --adapter vesa -- /VESA).",
     take_adapter},
    {"--bios", nullptr, "FILE", nullptr, Completion::files, nullptr,
     "PC BIOS image whose last 64 KiB sit at F0000h, for the 8 x 8 font (default: /usr/share/seabios/bios.bin).",
     take_bios},
    {"--vga-bios", nullptr, "FILE", nullptr, Completion::files, nullptr,
     "VGA BIOS image whose 8 x 16 font draws the text screen (default: /usr/share/seabios/vgabios-stdvga.bin).",
     take_vga_bios},
    {"--screenshot", nullptr, "FILE", nullptr, Completion::suffixes, "png tga",
     "Write the screen at the first key wait (or at the exit, if the program never waits): FILE.png gives an "
     "8-bit RGB PNG, FILE.tga a 16-bit TGA as the program's own save writes it.",
     take_screenshot},
    {"--keys", nullptr, "TEXT", nullptr, Completion::none, nullptr,
     "The keys that key reads return, in order, with any display: a window or terminal takes them ahead of what "
     "is typed (default: one space, and only with --display none); \\xHH, \\e, \\r, \\n, \\t, \\0 and \\\\ are "
     "escapes, so \\x03 is Ctrl-C.",
     take_keys},
    {"--cpu", nullptr, "native|386", nullptr, Completion::choices, nullptr,
     "native (the default) runs the demo built for this machine; 386 runs the DOS executable in the drive's "
     "QUARVEL.EXE itself, loaded as DOS loads it, on an emulated 386 (the program needs no coprocessor); the "
     "show is the same bit for bit. The emulated CPU runs in slices of host time, between which keys, signals "
     "and the display are served whatever the program does; an instruction a 386 refuses raises the exception a "
     "386 raises, taken by the program's own handler when it set one.",
     take_cpu},
    {"--time-limit", nullptr, "SECONDS", nullptr, Completion::none, nullptr,
     "End the run after SECONDS of wall time (any display, either CPU), with a message and exit status 1; a "
     "recording holds the run up to then.",
     take_time_limit},
    {"--help", "-h", nullptr, nullptr, Completion::none, nullptr, "Show this help and exit.", take_nothing},
    {"--version", nullptr, nullptr, nullptr, Completion::none, nullptr, "Show the version and exit.", take_nothing},
};

// Ends in an empty line, which sets the first option apart; help_text adds no line of its own
// between them.
const char* const HELP_HEAD = R"(Usage: quarvel [OPTION]... [-- ARGUMENT...]
Run the quarvel Hi-Color demo (640 x 480, 32,768 colours) on a virtual PC:
mode 72h, two pictures from QUARVEL.EXE, eight warp passes, a key, the
credits.

)";

// The words after --, for --help and the manual page.
const char* const COMMAND_TAIL_HELP =
    "The rest of the command line is the program's command tail, as DOS gives it: a space, then the words with "
    "one space between them, at most 126 characters. /VESA there, in any letter case, makes the program show the "
    "demo in VESA mode 110h instead of mode 72h.";

// The line break right after the opening parenthesis belongs to the string and makes the empty
// line after the options. Unlike the options, the keys, exit statuses and environment variables
// are plain text here, so a change to any of them has to be repeated by hand.
const char* const HELP_TAIL = R"(
Keys in the window and the terminal: every key goes to the program as DOS
delivers it (Ctrl+C and Esc included), except F12 and its chords, which DOS
never delivers, and in the window F10 and F11; none of these counts as the
key the program waits for, nor ends the credits:
  F12                   leave at once (exit status 0, as closing the window)
  Shift+F12, Pause      pause the show, and go on (Pause in the window only)
  Ctrl+F12, Print Screen
                        the window's picture as quarvel-001.png (the next
                        free number) in the current directory, or the
                        settings' screenshot-folder
  F11, Alt+Enter        fullscreen, and back (window)
  F10                   the next scale filter: nearest, sharp, smooth (window)
  Ctrl+C twice          leave at once (terminal; the first one is kept for
                        the key wait, where it breaks as DOS does)
After a break (Ctrl+C at the key wait) the window keeps the screen as DOS
leaves it until a key, F12 or closing it. Two picture files dropped on the
window (together, or one and then the other) start the show again with
them, as --pictures would.
The title (or the terminal's status line) says when the host cannot keep
the pace asked for ("running at 0.7x of 1x").
A long run without a display (--cpu 386, a paced or recorded one) shows a
progress line on standard error when that is a terminal.
SIGINT, SIGTERM and SIGHUP end the run in order, whatever the program does:
the screenshot and the recording are written (a recording up to then), a
note says so, and quarvel ends by the signal; a second one ends it at once.

Exit status: the program's own (0 after a show or its failure message,
and after leaving it with F12 or closing the window); 1 if the runner
failed: a file or directory named (--bios, --vga-bios, --drive,
--pictures) could not be read, a screenshot or recording could not be
written (with --adapter vga no screenshot is ever written), or the display
or a part asked for cannot be had; 2 for a usage error (the command line
itself is wrong); 3 if the program waited for a key after --keys ran out;
4 if --cpu 386 could not load QUARVEL.EXE or stopped it (a CPU fault, an
interrupt, DOS or video BIOS function the virtual PC lacks); 1 also when
--time-limit ended the run; 128 + N after signal N.

Environment: QUARVEL_DEBUG=1 lets SDL and the libraries it loads say what
they say on standard error (they are quiet otherwise). QUARVEL_PARTS_DIR=DIR
loads the parts from DIR instead of beside quarvel or its ../lib/quarvel.
)";

// How many values follow the option on the command line.
size_t value_count(const OptionSpec& option) {
    // An option with neither a placeholder nor choices is a switch.
    if (!option.value && !option.choices) return 0;
    // The space in the placeholder is what makes an option take two values: "FIRST SECOND" counts
    // as 2, "yes|no" and "FILE" as 1. A placeholder for a single value must therefore hold no
    // space.
    return option.value && std::string(option.value).find(' ') != std::string::npos ? 2 : 1;
}

// Names must match in full, without abbreviations or a change of case. The alias is tested for
// null first, because comparing a std::string with a null pointer is undefined. The pointer
// returned leads into the static table and stays valid; null means there is no such option.
const OptionSpec* find_option(const std::string& name) {
    for (const OptionSpec& option : OPTIONS)
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    return nullptr;
}

// Only prints: the caller still has to return the failed result.
void usage_error(const std::string& message) {
    std::cerr << "quarvel: " << message << "\nTry 'quarvel --help' for more information.\n";
}

using tools::fill;
using tools::roff;
using tools::roff_name;

}  // namespace

std::span<const OptionSpec> runner_options() { return OPTIONS; }

// The choices win over the placeholder when a row has both. An empty result marks a switch, and
// the help, the manual and the completion all rely on that.
std::string option_value(const OptionSpec& option) {
    if (option.choices) return option.choices();
    return option.value ? option.value : "";
}

// The words after -- as DOS writes a command tail: a space, then the
// words with one space between them. Empty, or what is wrong with them.
static std::string take_command_tail(RunOptions& o, std::span<const std::string> words) {
    // Each word brings its own space in front, so "/VESA" gives " /VESA", 6 characters, and no
    // words at all leave the tail empty. A word that was quoted in the shell keeps the spaces
    // inside it.
    for (const std::string& word : words) o.command_tail += " " + word;
    // The spaces put in front of the words count towards the limit, the first one included.
    if (o.command_tail.size() > pc::VirtualDos::COMMAND_TAIL_LIMIT)
        return "the words after -- are " + std::to_string(o.command_tail.size()) +
               " characters with their spaces; DOS takes at most " +
               std::to_string(pc::VirtualDos::COMMAND_TAIL_LIMIT);
    // The length is passed because a string made from the literal alone would end at the NUL and
    // look for the carriage return only.
    if (o.command_tail.find_first_of(std::string("\r\0", 2)) != std::string::npos)
        return "the words after -- cannot hold a carriage return or a NUL: DOS ends its command tail there";
    return {};
}

// Three outcomes are told apart by the pair returned: options with status 0 mean run; no options
// with status 0 mean that help or the version was printed and nothing is left to do; no options
// with EXIT_USAGE mean an error already reported. A caller must look at the options first, as
// status 0 alone does not mean a run.
ParsedArguments parse_arguments(const std::vector<std::string>& arguments) {
    RunOptions options;
    ParsedArguments failed{std::nullopt, EXIT_USAGE};
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Tested before the lookup because "--" has no row in the table. Everything after it
        // belongs to the program, even words that spell an option of the runner.
        if (arguments[i] == "--") {
            std::span<const std::string> rest(arguments.begin() + std::ptrdiff_t(i + 1), arguments.end());
            if (std::string error = take_command_tail(options, rest); !error.empty()) {
                usage_error(error);
                return failed;
            }
            // Leaves the loop rather than the function, so the checks on combinations below still
            // apply to the options before the "--".
            break;
        }
        std::string name = arguments[i], value;
        bool has_inline_value = false;
        // Only names with two dashes are split, and only at the first "=": "--drive=a=b" gives the
        // name "--drive" and the value "a=b".
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_inline_value = true;
        }
        const OptionSpec* option = find_option(name);
        if (!option) {
            usage_error(name.rfind("-", 0) == 0 ? "unknown option '" + arguments[i] + "'"
                                                : "unexpected argument '" + arguments[i] + "': quarvel takes options only");
            return failed;
        }
        // Acts as soon as it is reached: a mistake earlier on the line has already ended the parse
        // with an error, while whatever follows is not looked at.
        if (name == "--help" || name == "-h") {
            std::cout << help_text() << "\n" << parts_help();
            return {std::nullopt, 0};
        }
        if (name == "--version") {
            std::cout << "quarvel " QUARVEL_VERSION "\n";
            return {std::nullopt, 0};
        }
        size_t count = value_count(*option);
        if (count == 0) {
            // "--turbo=1" is refused as a whole instead of being taken as --turbo with its value
            // dropped.
            if (has_inline_value) {
                usage_error("unknown option '" + arguments[i] + "'");
                return failed;
            }
            // The text returned is not looked at, so a switch whose take function can fail would
            // need its error handled here first.
            option->take(options, {});
            continue;
        }
        if (count == 2) {
            // Both values must follow as separate arguments. With the option at index 0 and two
            // files, the size is 3 and 0 + 2 is still inside; with one file the size is 2 and the
            // test holds.
            if (has_inline_value || i + 2 >= arguments.size()) {
                usage_error(std::string(option->name) + " takes two files: " + option->name + " " + option->value);
                return failed;
            }
            // A value that is an option's name means the files were cut
            // short (--pictures a.jpg --screenshot x.png).
            for (size_t k = i + 1; k <= i + 2; ++k)
                if (arguments[k].starts_with("--") && find_option(arguments[k].substr(0, arguments[k].find('=')))) {
                    // The part from "=" on was cut off before the lookup, so "--screenshot=x.png"
                    // is caught too. A file whose name starts with two dashes but matches no
                    // option is accepted.
                    usage_error(std::string(option->name) + " takes two files, " + option->name + " " + option->value +
                                ", and '" + arguments[k] + "' is an option (a file of that name is ./" + arguments[k] + ")");
                    return failed;
                }
            // Moves i onto the second value, and the loop's own step then goes to the argument
            // after it: an option at index 4 uses 5 and 6, and the walk resumes at 7. As with the
            // switches, an error text from take would be lost here.
            for (int k = 0; k < 2; ++k) option->take(options, arguments[++i]);
            continue;
        }
        // The flag is asked, not whether the value is empty, so "--keys=" passes an empty text on
        // instead of swallowing the next argument.
        if (!has_inline_value) {
            if (i + 1 == arguments.size()) {
                usage_error("option " + name + " needs a value");
                return failed;
            }
            // The next argument is taken whatever it looks like, so "--keys --turbo" makes
            // "--turbo" the text of the keys.
            value = arguments[++i];
        }
        // The first error ends the parse, so one message is printed however many values are wrong.
        // The take functions name their option in the text themselves.
        if (std::string error = option->take(options, value); !error.empty()) {
            usage_error(error);
            return failed;
        }
    }
    if (options.turbo && options.speed) {
        usage_error("--turbo and --speed cannot be used together");
        return failed;
    }
    // Catches only a display of none that was asked for; whether automatic ends up with none is
    // not known until a display is opened.
    if (options.loop && options.display == ViewerKind::none) {
        usage_error("--loop needs a window or a terminal: with --display none nothing would end it");
        return failed;
    }
    if (!options.pictures.empty() && !options.drive.empty()) {
        usage_error("--pictures and --drive cannot be used together: --pictures makes its own drive");
        return failed;
    }
    // Needs the flag, because the value of record_loop alone cannot show whether the option was
    // typed. The same goes for the hold below.
    if (options.record_loop_given && options.record.empty()) {
        usage_error("--record-loop says how a recording plays: it needs --record FILE");
        return failed;
    }
    if (options.record_hold_given && options.record.empty()) {
        usage_error("--record-hold says how a recording plays: it needs --record FILE");
        return failed;
    }
    return {options, 0};
}

std::string help_text() {
    // Help texts start at column 24 and are filled to width 78. The code below counts on fill
    // indenting the first line as well, and on its result ending with a line break.
    constexpr size_t COLUMN = 24, WIDTH = 78;
    std::string text = HELP_HEAD;
    for (const OptionSpec& option : OPTIONS) {
        std::string head = "  ";
        if (option.alias) head += std::string(option.alias) + ", ";
        head += option.name;
        if (std::string value = option_value(option); !value.empty()) head += " " + value;
        std::string body = fill(option.help, COLUMN, WIDTH);
        // The head shares a line with its text only if at least two spaces remain between them. "
        // --record-loop yes|no" has 22 characters and just fits; "  --record-hold SECONDS" has 23
        // and gets a line to itself. When they share a line, the indent of the body's first line
        // is cut off, since the head and its padding take its place.
        if (head.size() + 1 < COLUMN) text += head + std::string(COLUMN - head.size(), ' ') + body.substr(COLUMN);
        else text += head + "\n" + body;
    }
    const std::string tail_head = "  -- ARGUMENT...";
    std::string tail = fill(COMMAND_TAIL_HELP, COLUMN, WIDTH);
    // There is no test of the length here: the head has 16 characters and gets 8 spaces. The
    // subtraction is unsigned, so a head longer than COLUMN would wrap round to a huge count.
    return text + tail_head + std::string(COLUMN - tail_head.size(), ' ') + tail.substr(COLUMN) + HELP_TAIL;
}

std::string manual_synopsis() {
    // Hyphenation is switched off for the synopsis, so that option names are not broken at a
    // line's end; the .hy at the end switches it on again.
    std::string out = ".nh\n.B quarvel\n";
    for (const OptionSpec& option : OPTIONS) {
        // Having an alias is what singles out --help here. Another option given an alias would
        // drop out of the synopsis too, unless this test is changed.
        if (option.alias || std::string(option.name) == "--version") continue;
        std::string value = option_value(option);
        if (value.empty()) {
            out += ".RB [ " + roff_name(option.name) + " ]\n";
        } else {
            std::string italic;
            // Puts spaces round each bar, so "yes|no" reads "yes | no" and a long list of choices
            // can break across lines. Because of those spaces the value is quoted in the .IR line
            // below.
            for (char c : value) italic += c == '|' ? std::string(" | ") : std::string(1, c);
            out += ".RB [ " + roff_name(option.name) + "\n.IR \"" + italic + "\" ]\n";
        }
    }
    return out + ".RB [ \\-\\-\n.IR ARGUMENT ...]\n.hy\n";
}

std::string manual_options() {
    std::string out;
    for (const OptionSpec& option : OPTIONS) {
        // .BR sets its arguments in bold and roman by turns. With an alias the ", " takes the
        // roman turn, which leaves both names bold.
        out += ".TP\n.BR ";
        if (option.alias) out += roff_name(option.alias) + " \", \" ";
        out += roff_name(option.name);
        if (std::string value = option_value(option); !value.empty()) {
            // The quoted space uses up the roman turn after the name, so the value starts as an
            // argument of its own on a bold turn.
            out += " \" \" \"" + tools::roff_choices(value) + "\"";
        }
        out.append("\n").append(roff(option.help)).append("\n");
    }
    return out + ".TP\n.BI \\-\\- \" ARGUMENT...\"\n" + roff(COMMAND_TAIL_HELP) + "\n";
}

std::string bash_completion() {
    std::string words, cases;
    for (const OptionSpec& option : OPTIONS) {
        // Writes a backslash and an n, not a line break: the words end up inside $'...', where
        // bash turns the pair into a newline. Only the long names are offered, not the aliases.
        words += std::string(words.empty() ? "" : "\\n") + option.name;
        std::string value = option_value(option);
        std::string choices;
        for (char c : value) choices += c == '|' ? std::string("\\n") : std::string(1, c);
        std::string name = option.name;
        // Each value-taking option gets a branch of the script's case statement, chosen by the
        // word before the cursor, and every branch returns so that the list of all options is not
        // offered in place of a value.
        switch (option.completion) {
        case Completion::choices:
            cases += "        " + name + ") COMPREPLY=($(compgen -W $'" + choices + "' -- \"$current\")); return ;;\n";
            break;
        case Completion::number_range:
            // The two words become the arguments of seq, so "1 16" offers the numbers from 1 to
            // 16. seq prints one a line, which suits the script's IFS of a newline alone.
            cases += "        " + name + ") COMPREPLY=($(compgen -W \"$(seq " + option.completion_words +
                     ")\" -- \"$current\")); return ;;\n";
            break;
        case Completion::files:
            cases += "        " + name + ") COMPREPLY=($(compgen -f -- \"$current\")); compopt -o filenames 2>/dev/null; return ;;\n";
            break;
        case Completion::directories:
            cases += "        " + name + ") COMPREPLY=($(compgen -d -- \"$current\")); compopt -o filenames 2>/dev/null; return ;;\n";
            break;
        case Completion::suffixes:
            // Directories are offered along with the matching files, so that a path can be
            // followed down. The -X pattern begins with "!", which drops the names that do not end
            // in the suffix.
            cases += "        " + name + ")\n            COMPREPLY=($(compgen -d -- \"$current\"; for suffix in " +
                     option.completion_words + "; do\n                compgen -f -X \"!*.$suffix\" -- \"$current\"; done))\n"
                     "            compopt -o filenames 2>/dev/null; return ;;\n";
            break;
        case Completion::none:
            // An option with a value that cannot be guessed gets an empty reply, as otherwise the
            // option names would be offered for it. A switch gets no branch, because the next word
            // after it may well be another option.
            if (value_count(option) > 0) cases += "        " + name + ") COMPREPLY=(); return ;;\n";
            break;
        }
    }
    // On the second value the option stands two words back, not one. These conditions recognise
    // that, and the script then sets previous to the option, so that the same branch serves both
    // values.
    std::string two_values;
    for (const OptionSpec& option : OPTIONS)
        if (value_count(option) == 2) two_values += std::string(two_values.empty() ? "" : " || ") +
                                                   "${COMP_WORDS[COMP_CWORD-2]} == " + option.name;
    std::string out = "# Bash completion for quarvel(1): its options, their choices, and file\n"
                      "# names where an option takes a file. Made from the runner's options.\n"
                      "_quarvel() {\n"
                      "    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]} word\n"
                      "    # After -- every word is the program's: its one switch.\n"
                      "    for ((word = 1; word < COMP_CWORD; ++word)); do\n"
                      "        if [[ ${COMP_WORDS[word]} == -- ]]; then COMPREPLY=($(compgen -W /VESA -- \"$current\")); return; fi\n"
                      "    done\n";
    // Left out when no option takes two values, as an empty [[ ]] would be a syntax error in bash.
    // The script's test of COMP_CWORD comes first so that the index two words back is not
    // negative.
    if (!two_values.empty())
        out += "    # The second value of an option that takes two.\n"
               "    if [[ $COMP_CWORD -ge 2 ]] && [[ " + two_values + " ]]; then previous=${COMP_WORDS[COMP_CWORD-2]}; fi\n";
    // The line after esac is reached only when no branch returned, and offers every option name
    // and "--". IFS is a newline alone, so file names with spaces stay whole when the reply array
    // is filled.
    out += "    local IFS=$'\\n'\n    case $previous in\n" + cases + "    esac\n" +
           "    COMPREPLY=($(compgen -W $'" + words + "\\n--' -- \"$current\"))\n}\ncomplete -F _quarvel quarvel\n";
    return out;
}

}  // namespace host
