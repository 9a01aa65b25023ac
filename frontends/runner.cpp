/*
 * Turns the command line into RunOptions and runs the DOS program on a virtual PC with them.
 * parse_arguments prints its own messages and hands back either options or the status to exit
 * with, so --help and a mistake both come back without options. run then loads the ROM image,
 * settles the drive and builds the machine; the keys are queued and the screenshot hook is set
 * before the program starts, since both are used while it runs. How the program ended, and whether
 * the screenshot could be written, decide the exit status.
 */
#include "frontends/runner.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "frontends/headless/headless.h"
#include "frontends/screen_image.h"
#include "platform/host/host_platform.h"

#ifndef QUARVEL_VERSION
// It must be a string literal, because --version joins it to its neighbours at compile time.
#define QUARVEL_VERSION "unknown"
#endif

namespace frontends {

namespace {

namespace fs = std::filesystem;

const char* const HELP = R"(Usage: quarvel [OPTION]...
Run the quarvel Hi-Color demo (640 x 480, 32,768 colours) on a virtual PC:
mode 72h, two pictures from QUARVEL.EXE, eight warp passes, a key, the
credits.

  --display none        no display; key reads are answered from --keys
                        (the only display for now, and the default)
  --drive DIR           the program's DOS current directory, where it finds
                        QUARVEL.EXE (default: the directory of the
                        QUARVEL.EXE built or installed with quarvel)
  --adapter hicolor|vga hicolor (default) offers mode 72h; vga does not, and
                        the program takes its failure path
  --bios FILE           PC BIOS image whose last 64 KiB sit at F0000h, for
                        the 8 x 8 font (default: /usr/share/seabios/bios.bin)
  --screenshot FILE     write the screen at the first key wait (or at the
                        exit, if the program never waits): FILE.png gives an
                        8-bit RGB PNG, FILE.tga a 16-bit TGA as the program's
                        own save writes it
  --keys TEXT           the keys that key reads return, in order (default:
                        one space); \xHH, \e, \r, \n, \t, \0 and \\ are
                        escapes, so \x03 is Ctrl-C
  --help                show this help and exit
  --version             show the version and exit

Exit status: the program's own (0 after a show or its failure message);
1 if the runner failed (a screenshot could not be written); 2 for a usage
error; 3 if the program waited for a key after --keys ran out.
)";

void usage_error(const std::string& message) {
    std::cerr << "quarvel: " << message << "\nTry 'quarvel --help' for more information.\n";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the build or the installation put QUARVEL.EXE: beside the runner,
// or in ../share/quarvel from it.
std::string default_drive() {
    // The link leads to the running binary, so the search does not depend on the shell's
    // directory.
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    fs::path here = self.parent_path();
    // For /usr/bin/quarvel these are /usr/bin and /usr/share/quarvel. A candidate that cannot be
    // examined counts as not having the file.
    for (const fs::path& candidate : {here, here.parent_path() / "share" / "quarvel"})
        if (fs::exists(candidate / "QUARVEL.EXE", error)) return candidate.string();
    return here.string();
}

}  // namespace

// Works through the text once, copying plain characters and replacing escapes. error is set only
// when nullopt is returned; an empty text is valid and gives no keys.
std::optional<std::string> unescape_keys(const std::string& text, std::string& error) {
    std::string keys;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            keys += text[i];
            continue;
        }
        if (++i == text.size()) {
            error = "--keys ends in a lone backslash; write \\\\ for a backslash";
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\': keys += '\\'; break;
            case 'e': keys += '\x1B'; break;
            case 'r': keys += '\r'; break;
            case 'n': keys += '\n'; break;
            case 't': keys += '\t'; break;
            // A string keeps its own length, so the zero byte stays in it as a key like the
            // others.
            case '0': keys += '\0'; break;
            case 'x': {
                // The bounds tests turn a text that ends too early into -1, the same as a wrong
                // digit.
                int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    error = "--keys: \\x needs two hexadecimal digits";
                    return std::nullopt;
                }
                // For \x1B this is 1 * 16 + 11 = 27. The index then moves to the second digit, and
                // the loop's own step goes past it.
                keys += char(high * 16 + low);
                i += 2;
                break;
            }
            default:
                error = std::string("--keys: unknown escape \\") + text[i];
                return std::nullopt;
        }
    }
    return keys;
}

ParsedArguments parse_arguments(const std::vector<std::string>& arguments) {
    RunOptions options;
    ParsedArguments failed{std::nullopt, EXIT_USAGE};
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i], value;
        bool has_inline_value = false;
        // Only the first = splits, so --keys=a=b gives the value a=b. The flag, not an empty
        // value, records the split, so --keys= means no keys and does not take the next argument.
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_inline_value = true;
        }
        // Acts as soon as it is reached: a mistake further left has already been reported, and
        // what follows is not looked at.
        if (name == "--help") {
            std::cout << HELP;
            return {std::nullopt, 0};
        }
        if (name == "--version") {
            std::cout << "quarvel " QUARVEL_VERSION "\n";
            return {std::nullopt, 0};
        }
        bool takes_value = name == "--display" || name == "--drive" || name == "--adapter" || name == "--bios" ||
                           name == "--screenshot" || name == "--keys";
        if (!takes_value) {
            usage_error("unknown option '" + arguments[i] + "'");
            return failed;
        }
        if (!has_inline_value) {
            if (i + 1 == arguments.size()) {
                usage_error("option " + name + " needs a value");
                return failed;
            }
            // The next argument is taken whatever it looks like, even with leading dashes, and the
            // index moves so the loop does not read it as an option.
            value = arguments[++i];
        }
        if (name == "--display") {
            if (value != "none") {
                usage_error("--display must be none, not '" + value + "'");
                return failed;
            }
            options.display = value;
        } else if (name == "--drive") {
            options.drive = value;
        } else if (name == "--adapter") {
            if (value == "hicolor") options.adapter = pc::AdapterKind::hicolor;
            else if (value == "vga") options.adapter = pc::AdapterKind::vga;
            else {
                usage_error("--adapter must be hicolor or vga, not '" + value + "'");
                return failed;
            }
        } else if (name == "--bios") {
            options.bios = value;
        } else if (name == "--screenshot") {
            if (!is_screenshot_name(value)) {
                usage_error("--screenshot needs a name ending in .png or .tga, not '" + value + "'");
                return failed;
            }
            options.screenshot = value;
        } else {
            std::string error;
            auto keys = unescape_keys(value, error);
            if (!keys) {
                usage_error(error);
                return failed;
            }
            // An option given twice keeps its last value; keys are replaced, not joined.
            options.keys = *keys;
        }
    }
    return {options, 0};
}

int run(const RunOptions& options) {
    std::string error;
    auto rom = pc::Rom::load(options.bios, error);
    if (!rom) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_USAGE;
    }
    std::string drive = options.drive.empty() ? default_drive() : options.drive;
    std::error_code fs_error;
    if (!fs::is_directory(drive, fs_error)) {
        std::cerr << "quarvel: the drive " << drive << " is not a directory\n";
        return EXIT_USAGE;
    }

    pc::VirtualPc machine(options.adapter, std::move(*rom), drive);
    machine.dos.queue_keys(options.keys);

    bool screenshot_taken = false;
    bool screenshot_failed = false;
    auto take_screenshot = [&] {
        if (options.screenshot.empty() || screenshot_taken) return;
        // Set before the attempt, so the call after the run does nothing once the first key wait
        // has been here, even if that attempt wrote nothing.
        screenshot_taken = true;
        pc::ScreenView view = machine.adapter.view();
        // The wrong mode is reported but leaves screenshot_failed false, so the program's own
        // status still stands.
        if (!shows_hicolor(view)) {
            // The cast makes the mode print as a number where a byte would print as a character;
            // std::dec undoes std::hex, which would otherwise stick to the stream.
            std::cerr << "quarvel: no screenshot written: the adapter is in mode " << std::hex << int(view.mode)
                      << std::dec << "h, not 72h\n";
            return;
        }
        std::string failure = write_screenshot(view, options.screenshot);
        if (!failure.empty()) {
            std::cerr << "quarvel: " << failure << "\n";
            screenshot_failed = true;
        }
    };
    machine.dos.on_first_key_wait = take_screenshot;

    pc::ProgramEnd end = host::run_program(machine);
    std::cout.flush();
    take_screenshot();

    // Running out of keys outranks a failed screenshot, which outranks the program's own status.
    if (end.why == pc::ProgramEnd::Why::keys_exhausted) {
        std::cerr << "quarvel: the program waited for a key, but --keys has run out\n";
        return EXIT_KEYS_EXHAUSTED;
    }
    if (screenshot_failed) return EXIT_RUNNER_FAILED;
    return end.status;
}

}  // namespace frontends
