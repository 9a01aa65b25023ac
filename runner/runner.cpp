#include "runner/runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "displays/headless/headless.h"
#include "runner/open_display.h"
#include "runner/parts.h"
#include "runner/picture_drive.h"
#include "watchers/progress_line.h"
#include "recorders/recorder.h"
#include "recorders/gif/gif_recorder.h"
#include "watchers/recording.h"
#include "watchers/screenshot.h"
#include "session/session.h"
#include "pc/video_rom.h"
#include "platform/host/host_platform.h"
#include "pc/directory_drive.h"

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

namespace frontends {

namespace {

namespace fs = std::filesystem;

const char* const HELP = R"(Usage: quarvel [OPTION]...
Run the quarvel Hi-Color demo (640 x 480, 32,768 colours) on a virtual PC:
mode 72h, two pictures from QUARVEL.EXE, eight warp passes, a key, the
credits.

  --display auto|window|terminal|none
                        where the run is shown: window (SDL2), terminal
                        (colour cells, sixels or kitty graphics), or none
                        (key reads answered from --keys); auto (default)
                        takes a window where a display is there, else the
                        terminal where standard output is one, else none
  --scale N             the window at N times 640 x 480 (default: the
                        largest that fits the desktop; a larger N is
                        brought down to that, with a note); F11 or
                        Alt+Enter: fullscreen
  --speed FACTOR        pace the run at FACTOR times a period PC (default 1
                        with a window or terminal; unpaced with none)
  --turbo               run flat out, whatever the display
  --loop                the show again after the credits (a fresh PC each
                        round), until F12 or closing the window; needs a
                        window or terminal; --screenshot and --record take
                        the first round
  --record FILE         record the run, one frame per 1/60 s of emulated
                        time, up to the first key wait: FILE.apng lossless,
                        FILE.mp4, FILE.webm or FILE.gif
  --record-loop yes|no  whether the APNG or GIF plays again from the start
                        when it ends (default yes; MP4 and WebM play once)
  --drive DIR           the program's DOS current directory, where it finds
                        QUARVEL.EXE (default: the directory of the
                        QUARVEL.EXE built or installed with quarvel)
  --pictures FIRST SECOND
                        show these two picture files (PNG, JPEG, TGA and
                        more, any size) instead of the built-in ones: they
                        are fitted and dithered into a QUARVEL.EXE in a
                        private temporary drive, removed after the run;
                        not with --drive
  --adapter hicolor|vga hicolor (default) offers mode 72h; vga does not, and
                        the program takes its failure path
  --bios FILE           PC BIOS image whose last 64 KiB sit at F0000h, for
                        the 8 x 8 font (default: /usr/share/seabios/bios.bin)
  --vga-bios FILE       VGA BIOS image whose 8 x 16 font draws the text
                        screen (default:
                        /usr/share/seabios/vgabios-stdvga.bin)
  --screenshot FILE     write the screen at the first key wait (or at the
                        exit, if the program never waits): FILE.png gives an
                        8-bit RGB PNG, FILE.tga a 16-bit TGA as the program's
                        own save writes it
  --keys TEXT           the keys that key reads return, in order (default:
                        one space); \xHH, \e, \r, \n, \t, \0 and \\ are
                        escapes, so \x03 is Ctrl-C
  --cpu native|386      native (default) runs the demo built for this
                        machine; 386 runs the DOS executable in the drive's
                        QUARVEL.EXE itself on an emulated 386 (the
                        program needs no coprocessor)
  -h, --help            show this help and exit
  --version             show the version and exit

Keys in the window and the terminal: every key goes to the program as DOS
delivers it (Ctrl+C and Esc included), except F12 and its chords, which DOS
never delivers:
  F12                   leave at once (exit status 0, as closing the window)
  Shift+F12, Pause      pause the show, and go on (Pause in the window only)
  Ctrl+F12, Print Screen
                        the window's picture as quarvel-001.png (the next
                        free number) in the current directory
  F11, Alt+Enter        fullscreen, and back (window)
  Ctrl+C twice          leave at once (terminal; the first one is kept for
                        the key wait, where it breaks as DOS does)
The title (or the terminal's status line) says when the host cannot keep
the pace asked for ("running at 0.7x of 1x").
A long run without a display (--cpu 386, a paced or recorded one) shows a
progress line on standard error when that is a terminal.

Exit status: the program's own (0 after a show or its failure message,
and after leaving it with F12 or closing the window); 1 if the runner
failed: a file or directory named (--bios, --vga-bios, --drive,
--pictures) could not be read, a screenshot or recording could not be
written (with --adapter vga no screenshot is ever written), or the display
or a part asked for cannot be had; 2 for a usage error (the command line itself is
wrong); 3 if the program waited for a key after --keys ran out; 4 if
--cpu 386 could not load QUARVEL.EXE or stopped it (a CPU fault, an
interrupt or DOS function the virtual PC lacks).

Environment: QUARVEL_DEBUG=1 lets SDL and the libraries it loads say what
they say on standard error (they are quiet otherwise).
)";

void usage_error(const std::string& message) {
    std::cerr << "quarvel: " << message << "\nTry 'quarvel --help' for more information.\n";
}

// Where the build or the installation put QUARVEL.EXE: beside the runner,
// or in ../share/quarvel from it.
std::string default_drive() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    fs::path here = self.parent_path();
    for (const fs::path& candidate : {here, here.parent_path() / "share" / "quarvel"})
        if (fs::exists(candidate / "QUARVEL.EXE", error)) return candidate.string();
    return here.string();
}

}  // namespace

ParsedArguments parse_arguments(const std::vector<std::string>& arguments) {
    RunOptions options;
    ParsedArguments failed{std::nullopt, EXIT_USAGE};
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i], value;
        bool has_inline_value = false;
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_inline_value = true;
        }
        if (name == "--help" || name == "-h") {
            std::cout << HELP << "\n" << parts_help();
            return {std::nullopt, 0};
        }
        if (name == "--version") {
            std::cout << "quarvel " QUARVEL_VERSION "\n";
            return {std::nullopt, 0};
        }
        if (name == "--pictures") {
            if (has_inline_value || i + 2 >= arguments.size()) {
                usage_error("--pictures takes two files: --pictures FIRST SECOND");
                return failed;
            }
            options.pictures = {arguments[i + 1], arguments[i + 2]};
            i += 2;
            continue;
        }
        if (name == "--turbo" && !has_inline_value) {
            options.turbo = true;
            continue;
        }
        if (name == "--loop" && !has_inline_value) {
            options.loop = true;
            continue;
        }
        bool takes_value = name == "--display" || name == "--drive" || name == "--adapter" || name == "--bios" ||
                           name == "--screenshot" || name == "--keys" || name == "--scale" || name == "--speed" ||
                           name == "--record" || name == "--record-loop" || name == "--vga-bios" ||
                           name == "--cpu";
        if (!takes_value) {
            usage_error("unknown option '" + arguments[i] + "'");
            return failed;
        }
        if (!has_inline_value) {
            if (i + 1 == arguments.size()) {
                usage_error("option " + name + " needs a value");
                return failed;
            }
            value = arguments[++i];
        }
        if (name == "--display") {
            if (value != "auto" && value != "window" && value != "terminal" && value != "none") {
                usage_error("--display must be auto, window, terminal or none, not '" + value + "'");
                return failed;
            }
            options.display = value;
        } else if (name == "--scale") {
            char* end = nullptr;
            long scale = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || scale < 1 || scale > 16) {
                usage_error("--scale must be a whole number from 1 to 16, not '" + value + "'");
                return failed;
            }
            options.scale = int(scale);
        } else if (name == "--speed") {
            char* end = nullptr;
            double speed = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !(speed >= 0.01 && speed <= 1000)) {
                usage_error("--speed must be a number from 0.01 to 1000, not '" + value + "'");
                return failed;
            }
            options.speed = speed;
        } else if (name == "--record") {
            if (!is_recording_name(value)) {
                usage_error("--record needs a name ending in .apng, .mp4, .webm or .gif, not '" + value + "'");
                return failed;
            }
            options.record = value;
        } else if (name == "--record-loop") {
            if (value != "yes" && value != "no") {
                usage_error("--record-loop must be yes or no, not '" + value + "'");
                return failed;
            }
            options.record_loop = value == "yes";
        } else if (name == "--vga-bios") {
            options.vga_bios = value;
        } else if (name == "--cpu") {
            if (value != "native" && value != "386") {
                usage_error("--cpu must be native or 386, not '" + value + "'");
                return failed;
            }
            options.cpu = value;
        } else if (name == "--drive") {
            // An empty name would silently mean the default drive.
            if (value.empty()) {
                usage_error("--drive needs a directory");
                return failed;
            }
            options.drive = value;
        } else if (name == "--adapter") {
            if (const pc::AdapterModel* model = pc::find_adapter_model(value)) {
                options.adapter = model->kind;
            } else {
                std::string names;
                auto models = pc::adapter_models();
                for (size_t m = 0; m < models.size(); ++m)
                    names += std::string(m == 0 ? "" : m + 1 == models.size() ? " or " : ", ") + models[m].name;
                usage_error("--adapter must be " + names + ", not '" + value + "'");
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
            options.keys = *keys;
            options.keys_given = true;
        }
    }
    if (options.turbo && options.speed) {
        usage_error("--turbo and --speed cannot be used together");
        return failed;
    }
    if (options.loop && options.display == "none") {
        usage_error("--loop needs a window or a terminal: with --display none nothing would end it");
        return failed;
    }
    if (!options.pictures.empty() && !options.drive.empty()) {
        usage_error("--pictures and --drive cannot be used together: --pictures makes its own drive");
        return failed;
    }
    return {options, 0};
}

int run(const RunOptions& options) {
    std::string error;
    // A file named on the command line that cannot be had is the runner's
    // failure (1), as with --pictures; 2 is kept for a command line that is
    // wrong in itself.
    auto rom = pc::Rom::load(options.bios, error);
    if (!rom) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }
    auto video_rom = pc::VideoRom::load(options.vga_bios, error);
    if (!video_rom) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }
    std::string drive = options.drive.empty() ? default_drive() : options.drive;
    std::unique_ptr<PictureDrive> picture_drive;  // removed on every way out of run()
    if (!options.pictures.empty()) {
        picture_drive = PictureDrive::create((fs::path(drive) / "QUARVEL.EXE").string(), options.pictures[0],
                                             options.pictures[1], error);
        if (!picture_drive) {
            std::cerr << "quarvel: " << error << "\n";
            return EXIT_RUNNER_FAILED;
        }
        drive = picture_drive->directory();
    }
    std::error_code fs_error;
    if (!fs::is_directory(drive, fs_error)) {
        std::cerr << "quarvel: the drive " << drive << " is not a directory\n";
        return EXIT_RUNNER_FAILED;
    }

    std::unique_ptr<pc::Drive> dos_drive = pc::open_directory_drive(drive);
    // DOS would run the program all the same, and it shows a black screen;
    // the emulated 386 says why it cannot load it by itself.
    if (options.cpu != "386" && !dos_drive->open_read(PICTURE_FILE_NAME))
        std::cerr << "quarvel: note: " << drive << " holds no readable " << PICTURE_FILE_NAME
                  << ", so the program finds no pictures and the show stays black\n";
    // A fresh machine for every round of --loop, as a PC started again.
    auto new_machine = [&](std::unique_ptr<pc::Drive> on) {
        auto machine = std::make_unique<pc::VirtualPc>(options.adapter, *rom, std::move(on));
        machine->bios.install_font(video_rom->font_8x16());
        return machine;
    };
    auto machine = new_machine(std::move(dos_drive));

    const Cpu386Part* cpu386 = nullptr;
    if (options.cpu == "386" && !(cpu386 = load<Cpu386Part>(PartKind::cpu386, error))) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }

    auto display = open_display(options.display, {options.scale, PICTURE_FILE_NAME, options.loop}, error);
    if (!display) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }
    std::string shown_on = display->name();
    bool loop = options.loop && display->takes_keys();
    if (options.loop && !loop)
        std::cerr << "quarvel: note: no window or terminal to end --loop with; the show runs once\n";
    // A live display runs at the period PC's speed unless told otherwise;
    // without one the run is paced only when a speed is asked for.
    std::optional<double> speed = options.speed;
    if (!speed && display->takes_keys()) speed = 1.0;
    if (options.turbo) speed.reset();
    bool keys_from_options = !display->takes_keys() || options.keys_given;

    std::unique_ptr<Recorder> recorder;
    // Progress lines go where a person reads them, and not over a terminal
    // view.
    bool progress = ::isatty(STDERR_FILENO) && shown_on != "terminal";
    if (!options.record.empty()) {
        // GIF is our own encoder, in the runner; the other formats are
        // FFmpeg's, in the recorder part.
        RecordingOptions recording{progress, options.record_loop};
        if (is_gif_name(options.record)) {
            recorder = open_gif_recorder(options.record, recording, error);
        } else if (auto part = load<RecorderPart>(PartKind::recorder, error)) {
            recorder = part->open(options.record, recording, error);
        }
        if (!recorder) {
            std::cerr << "quarvel: " << error << "\n";
            return EXIT_RUNNER_FAILED;
        }
    }

    auto session = std::make_unique<Session>(std::move(machine), std::move(display), speed);
    if (recorder) session->add_watcher(std::make_unique<Recording>(std::move(recorder), options.record));
    else if (progress && shown_on == "none") session->add_watcher(std::make_unique<ProgressLine>());
    Screenshot* screenshot = nullptr;
    if (!options.screenshot.empty()) {
        auto shot = std::make_unique<Screenshot>(options.screenshot);
        screenshot = shot.get();
        session->add_watcher(std::move(shot));
    }

    std::string stopped;  // why the emulated 386 stopped the program, if it did
    Program program = host::run_program;
    if (options.cpu == "386")
        program = [&](pc::VirtualPc& pc) { return cpu386->run(pc, drive, stopped); };
    // The screenshot and the recording are of the first round; the rounds
    // of --loop go on while the program ends by its exit and the person
    // has not left.
    bool watched = true;
    pc::ProgramEnd end{pc::ProgramEnd::Why::exit, 0};
    for (;;) {
        if (keys_from_options) session->machine().dos.queue_keys(options.keys);
        end = session->run(program);
        std::cout.flush();
        if (!loop || end.why != pc::ProgramEnd::Why::exit || session->display().ending()) break;
        auto next = session->release_display();
        watched = session->close() && watched;
        screenshot = nullptr;  // it goes with the first round's session
        session = std::make_unique<Session>(new_machine(pc::open_directory_drive(drive)), std::move(next), speed);
    }
    watched = session->close() && watched;
    if (options.display == "auto" && shown_on == "none") {
        std::cerr << "quarvel: no window or terminal to show the run in";
        if (screenshot && screenshot->written())
            std::cerr << "; the screen went to " << screenshot->path() << "\n";
        else
            std::cerr << " (--screenshot FILE keeps the screen)\n";
    }
    if (!stopped.empty()) {
        std::cerr << "quarvel: " << stopped << "\n";
        return EXIT_PROGRAM_STOPPED;
    }
    if (end.why == pc::ProgramEnd::Why::keys_exhausted) {
        std::cerr << "quarvel: the program waited for a key, but --keys has run out\n";
        return EXIT_KEYS_EXHAUSTED;
    }
    if (!watched) return EXIT_RUNNER_FAILED;
    return end.status;
}

}  // namespace frontends
