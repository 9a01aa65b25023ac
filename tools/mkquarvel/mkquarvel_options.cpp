/*
 * Holds mkquarvel's option table and derives from it the parser, the help, the manual page's
 * option list and the bash completion. parse_mkquarvel looks up each option by name and passes its
 * value to the entry's take function, which stores it in MkquarvelArguments or returns a message.
 * The text makers walk the same table in order, so a new entry reaches them without further work,
 * except that a flag answered on the spot, like --help, also needs its own branch in the parser.
 */
#include "tools/mkquarvel/mkquarvel_options.h"

#include <iostream>

#include "host_os/file_suffix.h"
#include "platform/shared_numbers.h"
#include "tools/import/limits_text.h"
#include "tools/import/preview.h"
#include "tools/option_text/option_text.h"

#ifndef QUARVEL_VERSION
// Must be a string literal, because --version joins it to its neighbours at compile time.
#define QUARVEL_VERSION "unknown"
#endif

namespace tools {

namespace {

const char* const HELP_HEAD = R"(Usage: mkquarvel -o OUT.EXE [FIRST SECOND] [OPTION]...
  or:  mkquarvel --preview FILE.png [FIRST SECOND] [OPTION]...
Write a complete QUARVEL.EXE: the DOS executable proper followed by two
640 x 480 pictures. FIRST is drawn first, SECOND over it; the closing show
folds SECOND. Without FIRST and SECOND, the build's own two pictures.
Pictures may be PNG, JPEG, WebP, TIFF, TGA, BMP, GIF, PSD, PNM, PIC or
HDR files of any shape; a JPEG's EXIF orientation is applied, and CMYK
JPEGs are converted to RGB.
)";

const char* const HELP_TAIL = R"(
On success one line on standard output says what was written, its size and
the two pictures.

Exit status: 0 when the file is written; 1 when a picture or the executable
cannot be read, or the file cannot be written (no file is left behind);
2 for a usage error.
)";

std::string take_out(MkquarvelArguments& a, const std::string& v) {
    a.out = v;
    return {};
}

// Checks the suffix before storing, so a refused name leaves the arguments as they were.
std::string take_preview(MkquarvelArguments& a, const std::string& v) {
    if (!os::has_suffix(v, ".png")) return "--preview needs a name ending in .png, not '" + v + "'";
    a.preview = v;
    return {};
}

std::string take_exe(MkquarvelArguments& a, const std::string& v) {
    a.exe = v;
    return {};
}

// The choices of --fit and --dither, each a name and what it sets.
template <typename T>
struct Choice {
    const char* name;
    T value;
};
constexpr Choice<Fit> FITS[] = {{"cover", Fit::cover}, {"contain", Fit::contain}, {"stretch", Fit::stretch}};
constexpr Choice<Dither> DITHERS[] = {{"fs", Dither::fs}, {"ordered", Dither::ordered}, {"none", Dither::none}};

// "a|b|c", or "a, b or c" with the separators given.
template <typename T>
std::string choice_names(std::span<const Choice<T>> choices, const char* separator, const char* last_separator) {
    // With ", " and " or " the three fits give "cover, contain or stretch"; with "|" for both they
    // give "cover|contain|stretch". The last separator is used only before the final name, and
    // nothing precedes the first.
    std::string names;
    for (size_t i = 0; i < choices.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == choices.size() ? last_separator : separator) + choices[i].name;
    return names;
}

// Sets into from the choice whose name matches v exactly, case included, and returns an empty
// string. Otherwise into is untouched and the message lists the names, as in "--fit must be cover,
// contain or stretch, not 'wide'".
template <typename T>
std::string choose(std::span<const Choice<T>> choices, const char* option, const std::string& v, T& into) {
    for (const Choice<T>& choice : choices)
        if (v == choice.name) {
            into = choice.value;
            return {};
        }
    return std::string(option) + " must be " + choice_names(choices, ", ", " or ") + ", not '" + v + "'";
}

std::string take_fit(MkquarvelArguments& a, const std::string& v) {
    return choose(std::span<const Choice<Fit>>(FITS), "--fit", v, a.import.fit);
}
std::string take_dither(MkquarvelArguments& a, const std::string& v) {
    return choose(std::span<const Choice<Dither>>(DITHERS), "--dither", v, a.import.dither);
}
// These two strings must be defined before OPTIONS, which keeps their c_str() pointers: objects in
// one source file are initialised in the order they are defined. They are const, so the pointers
// stay valid while the program runs.
const std::string FIT_VALUE = choice_names(std::span<const Choice<Fit>>(FITS), "|", "|");
const std::string DITHER_VALUE = choice_names(std::span<const Choice<Dither>>(DITHERS), "|", "|");

// --help and --version are answered by the parser itself.
std::string take_nothing(MkquarvelArguments&, const std::string&) { return {}; }

// Order here is the order in the help, the manual and the completion. A null value marks a flag,
// and an entry completed by choices needs a value with its names split by "|", since
// mkquarvel_completion reads it without a null check.
const MkquarvelOption OPTIONS[] = {
    {"-o", nullptr, "FILE", MkquarvelCompletion::files,
     "The file to write. It takes its name only once it is whole, so that it is never left half written and an old "
     "file of that name stays until then.",
     take_out},
    {"--preview", nullptr, "FILE.png", MkquarvelCompletion::png_files,
     "Also, or with no -o only, write the two pictures as the demo will show them (fitted and dithered), side by "
     "side in a " + std::to_string(PREVIEW_WIDTH) + " x " + std::to_string(PREVIEW_HEIGHT) + " PNG.",
     take_preview},
    {"--exe", nullptr, "FILE", MkquarvelCompletion::files,
     "The executable proper (" + with_thousands(EXECUTABLE_PROPER_SIZE) +
         " bytes), or a whole QUARVEL.EXE whose proper is taken (default: the one the build made, beside mkquarvel "
         "or installed in ../share/quarvel).",
     take_exe},
    {"--fit", nullptr, FIT_VALUE.c_str(), MkquarvelCompletion::choices,
     "cover (the default) scales the picture to fill the screen and cuts off the overhang evenly; contain fits it "
     "inside, centred on black; stretch scales it to 640 x 480 whatever its shape.",
     take_fit},
    {"--dither", nullptr, DITHER_VALUE.c_str(), MkquarvelCompletion::choices,
     "How the colours are reduced to 5 bits a channel: fs (the default) is Floyd-Steinberg error diffusion, "
     "ordered an 8 x 8 Bayer pattern, none rounds each channel to the nearest level.",
     take_dither},
    {"--help", "-h", nullptr, MkquarvelCompletion::none, "Show this help and exit.", take_nothing},
    {"--version", nullptr, nullptr, MkquarvelCompletion::none, "Show the version and exit.", take_nothing},
};

// Matches the full name or the alias; abbreviations such as "--pre" are not accepted. The pointer
// is into the static table, and null means unknown.
const MkquarvelOption* find_option(const std::string& name) {
    for (const MkquarvelOption& option : OPTIONS)
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    return nullptr;
}

void usage_error(const std::string& message) {
    std::cerr << "mkquarvel: " << message << "\nTry 'mkquarvel --help'.\n";
}

}  // namespace

std::span<const MkquarvelOption> mkquarvel_options() { return OPTIONS; }

// Goes through the arguments once, from left to right, and stops at the first error or at --help
// or --version. A repeated option overwrites its earlier value. Whether the outputs and pictures
// add up is checked only after the loop, so options and pictures may come in any order.
ParsedMkquarvel parse_mkquarvel(const std::vector<std::string>& arguments) {
    MkquarvelArguments parsed;
    const ParsedMkquarvel failed{std::nullopt, 2};
    bool options_done = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i], value;
        // A lone "-" and an empty argument count as picture names, as does everything after "--".
        if (options_done || name.empty() || name[0] != '-' || name == "-") {
            parsed.pictures.push_back(name);
            continue;
        }
        if (name == "--") {  // what follows are pictures, whatever their names
            options_done = true;
            continue;
        }
        bool has_value = false;
        // Only long options split at "=": "--fit=cover" becomes "--fit" and "cover", while "-o=x"
        // stays whole and is then unknown. The first "=" is the one that counts, so a value may
        // contain more of them.
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        const MkquarvelOption* option = find_option(name);
        // A flag given a value, such as "--help=x", is refused here too; the message quotes the
        // argument as typed, before the split.
        if (!option || (!option->value && has_value)) {
            usage_error("unknown option '" + arguments[i] + "'");
            return failed;
        }
        if (name == "--help" || name == "-h") {
            std::cout << mkquarvel_help();
            return {std::nullopt, 0};
        }
        if (name == "--version") {
            std::cout << "mkquarvel " QUARVEL_VERSION "\n";
            return {std::nullopt, 0};
        }
        // Flags have returned by now, so whatever gets here needs a value. An explicit "--exe="
        // counts as having one, though empty.
        if (!has_value) {
            if (i + 1 == arguments.size()) {
                usage_error("option " + name + " needs a value");
                return failed;
            }
            // The next argument is taken whatever it looks like, even with a leading dash, and the
            // index moves on so that it is not parsed again.
            value = arguments[++i];
        }
        if (std::string error = option->take(parsed, value); !error.empty()) {
            usage_error(error);
            return failed;
        }
    }
    // Either output is enough. An empty name counts as not given, because main tests the same
    // strings for emptiness.
    if (parsed.out.empty() && parsed.preview.empty()) {
        usage_error("no output file: name it with -o (or --preview FILE.png)");
        return failed;
    }
    if (parsed.pictures.size() != 0 && parsed.pictures.size() != 2) {
        usage_error("give two pictures, FIRST and SECOND, or none for the build's own");
        return failed;
    }
    return {parsed, 0};
}

// The limits of decode.h and reduce.h as a table of the largest pictures.
std::string help_limits() {
    // Pads the size to 24 columns so that the descriptions line up; a size that long or longer
    // still gets one space. Only the row for the streamed limit spells out the unit.
    auto row = [](uint64_t pixels, const char* which) {
        std::string size = "  " + pixels_text(pixels) + (pixels == MAX_STREAMED_PIXELS ? " pixels" : "");
        return size + std::string(size.size() < 24 ? 24 - size.size() : 1, ' ') + which + "\n";
    };
    return "Each must be a regular file of up to " + bytes_text(MAX_PICTURE_FILE_BYTES) + "\n(a WebP file " +
           bytes_text(MAX_WEBP_FILE_BYTES) + "), and of up to\n" +
           row(MAX_STREAMED_PIXELS, "a JPEG, a PNG, a TIFF (read a row at a time);") +
           row(MAX_PICTURE_PIXELS, ("a progressive JPEG (of up to " + std::to_string(MAX_JPEG_SCANS) + " scans), an").c_str()) +
           std::string(24, ' ') + "interlaced PNG, WebP, TGA, BMP, PSD, PNM, PIC;\n" + row(MAX_DENSE_PIXELS, "GIF, HDR.") +
           "Pictures of more than " + pixels_text(HUGE_PICTURE_PIXELS) +
           " pixels are made smaller as they are read\n(a JPEG in its DCT), to no less than the fit needs.\n";
}

// Each option's text starts at column 24 and wraps at 76, which leaves 52 characters for the
// words.
std::string mkquarvel_help() {
    constexpr size_t COLUMN = 24, WIDTH = 76;
    std::string text = HELP_HEAD + help_limits() + "\n";
    for (const MkquarvelOption& option : OPTIONS) {
        std::string head = "  ";
        if (option.alias) head += std::string(option.alias) + ", ";
        head += option.name;
        if (option.value) head += std::string(" ") + option.value;
        std::string body = fill(option.help, COLUMN, WIDTH);
        // A head of up to 22 characters shares the first line: "  --preview FILE.png" is 20, so 4
        // spaces follow, and substr drops the indent that fill put there. "  --fit
        // cover|contain|stretch" is 29 and gets a line to itself. The substr needs a help text
        // with at least one word, or body would be shorter than COLUMN.
        if (head.size() + 1 < COLUMN) text += head + std::string(COLUMN - head.size(), ' ') + body.substr(COLUMN);
        else text += head + "\n" + body;
    }
    return text + HELP_TAIL;
}

std::string mkquarvel_manual_limits() {
    // The sizes' "x" as roff's times sign.
    std::string text = roff(picture_limits_text());
    // Must run after roff, which would escape the backslash put in here. The replacement is 6
    // characters long, so the search resumes just past it.
    for (size_t at = 0; (at = text.find(" x ", at)) != std::string::npos; at += 6) text.replace(at, 3, " \\(mu ");
    return text + "\n";
}

std::string mkquarvel_manual_options() {
    std::string out;
    for (const MkquarvelOption& option : OPTIONS) {
        // .BR sets its arguments by turns in bold and roman. The quoted ", " and " " take the
        // roman turns, so that names come out bold; the value falls on a bold turn but carries its
        // own italics.
        out += ".TP\n.BR ";
        if (option.alias) out += roff_name(option.alias) + " \", \" ";
        out += roff_name(option.name);
        if (option.value) out += std::string(" \" \" \"") + roff_choices(option.value) + "\"";
        out.append("\n").append(roff(option.help)).append("\n");
    }
    return out;
}

std::string mkquarvel_completion() {
    std::string words, cases, files;
    for (const MkquarvelOption& option : OPTIONS) {
        words += std::string(words.empty() ? "" : "\\n") + option.name;
        const std::string name = option.name;
        switch (option.completion) {
        case MkquarvelCompletion::choices: {
            std::string choices;
            // Writes a backslash and an n, not a line break: bash turns them into one inside
            // $'...', and the script's IFS splits the words there. "fs|ordered|none" becomes three
            // words.
            for (const char* c = option.value; *c; ++c) choices += *c == '|' ? std::string("\\n") : std::string(1, *c);
            cases += "        " + name + ") COMPREPLY=($(compgen -W $'" + choices + "' -- \"$current\")); return ;;\n";
            break;
        }
        case MkquarvelCompletion::png_files:
            // Directories are offered beside the .png files so that the user can work down to one.
            cases += "        " + name + ")\n            COMPREPLY=($(compgen -d -- \"$current\"; compgen -f -X '!*.png' -- "
                     "\"$current\"))\n            compopt -o filenames 2>/dev/null; return ;;\n";
            break;
        // Options that take any file are gathered into a single case pattern, "-o | --exe",
        // written after the loop.
        case MkquarvelCompletion::files: files += (files.empty() ? "" : " | ") + name; break;
        case MkquarvelCompletion::none: break;
        }
    }
    if (!files.empty())
        cases += "        " + files + ") COMPREPLY=($(compgen -f -- \"$current\")); compopt -o filenames 2>/dev/null; return ;;\n";
    return "# Bash completion for mkquarvel(1): its options, their choices, and file\n"
           "# names for the pictures and the files it reads and writes. Made from\n"
           "# mkquarvel's options.\n"
           "_mkquarvel() {\n"
           "    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local IFS=$'\\n'\n"
           "    case $previous in\n" +
           cases +
           "    esac\n"
           "    if [[ $current == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W $'" + words + "' -- \"$current\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$current\"))  # the two pictures\n"
           "        compopt -o filenames 2>/dev/null\n"
           "    fi\n"
           "}\n"
           "complete -F _mkquarvel mkquarvel\n";
}

}  // namespace tools
