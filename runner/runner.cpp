#include "runner/runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <utility>

#include "displays/headless/headless.h"
#include "runner/open_display.h"
#include "runner/parts.h"
#include "runner/picture_drive.h"
#include "runner/settings.h"
#include "watchers/progress_line.h"
#include "recorders/recorder.h"
#include "recorders/gif/gif_recorder.h"
#include "watchers/recording.h"
#include "watchers/screenshot.h"
#include "session/interruption.h"
#include "session/session.h"
#include "pc/firmware.h"
#include "platform/host/host_platform.h"
#include "platform/os/program_folder.h"
#include "platform/os/terminal.h"
#include "pc/directory_drive.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Where the build or the installation put QUARVEL.EXE: beside the runner,
// or in ../share/quarvel from it.
std::string default_drive() {
    std::string folder = os::program_folder();
    if (folder.empty()) return ".";
    fs::path here = folder;
    std::error_code error;
    for (const fs::path& candidate : {here, here.parent_path() / "share" / "quarvel"})
        if (fs::exists(candidate / "QUARVEL.EXE", error)) return candidate.string();
    return here.string();
}

}  // namespace

int run(const RunOptions& options) {
    // From here on a signal ends the run in order; the limit counts the
    // whole run, the loading of the pictures too.
    catch_ending_signals();
    if (options.time_limit) set_time_limit(std::chrono::duration<double>(*options.time_limit));
    std::string error;
    // A file named on the command line that cannot be had is the runner's
    // failure (1), as with --pictures; 2 is kept for a command line that is
    // wrong in itself.
    auto firmware = pc::Firmware::load(options.bios, options.vga_bios, error);
    if (!firmware) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }
    std::string drive = options.drive.empty() ? default_drive() : options.drive;
    const std::string proper_source = (fs::path(drive) / "QUARVEL.EXE").string();  // for pictures of the person's
    std::unique_ptr<PictureDrive> picture_drive;  // removed on every way out of run()
    if (!options.pictures.empty()) {
        picture_drive = PictureDrive::create(proper_source, options.pictures[0], options.pictures[1], error);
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
        auto machine = firmware->power_on(options.adapter, std::move(on));
        machine->dos.set_command_tail(options.command_tail);
        return machine;
    };
    auto machine = new_machine(std::move(dos_drive));

    const Cpu386Part* cpu386 = nullptr;
    if (options.cpu == "386" && !(cpu386 = load<Cpu386Part>(PartKind::cpu386, error))) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }

    // The settings kept from the runs before; the command line wins.
    std::string settings_file = options.no_settings ? "" : settings_path();
    std::string note;
    Settings settings = load_settings(settings_file, note);
    if (!note.empty()) std::cerr << "quarvel: note: " << note << "\n";
    DisplayOptions shown{.scale = options.scale, .what = PICTURE_FILE_NAME, .loop = options.loop,
                         .filter = options.filter_given ? options.filter : settings.filter.value_or(options.filter),
                         .fullscreen = options.fullscreen || settings.fullscreen.value_or(false),
                         .place = options.scale > 0 ? std::nullopt : settings.place,
                         .screenshot_folder = settings.screenshot_folder,
                         .remember = nullptr,
                         .use_pictures = nullptr};
    if (!settings_file.empty()) {
        shown.remember = [&settings, settings_file, said = false](const WindowChoices& choices) mutable {
            Settings now = settings;
            if (choices.place) now.place = choices.place;
            now.fullscreen = choices.fullscreen;
            now.filter = choices.filter;
            if (now == settings) return;
            std::string error;
            if (save_settings(settings_file, now, error)) settings = now;
            else if (!std::exchange(said, true)) std::cerr << "quarvel: note: the settings are not kept: " << error << "\n";
        };
    }
    // Two pictures dropped on the window: their drive is made at once (so
    // that a file that is no picture is said while the show goes on) and
    // taken when the run has ended.
    std::unique_ptr<PictureDrive> dropped;
    shown.use_pictures = [&](const std::string& first, const std::string& second) {
        std::string why;
        auto made = PictureDrive::create(proper_source, first, second, why);
        if (made) dropped = std::move(made);
        return why;
    };
    std::string passed_over;  // why auto took no window
    auto display = open_display(options.display, shown, error, passed_over);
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
    bool progress = os::errors_are_terminal() && shown_on != "terminal";
    if (!options.record.empty()) {
        // GIF is our own encoder, in the runner; the other formats are
        // FFmpeg's, in the recorder part.
        RecordingOptions recording{progress, options.record_loop, options.record_hold_hundredths};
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
        // Pictures dropped: the show again from the start, with them.
        std::unique_ptr<PictureDrive> next_drive = std::move(dropped);
        bool again = next_drive && !session->display().ending() && session->interruption() == Interruption::none;
        if (!again && (!loop || end.why != pc::ProgramEnd::Why::exit || session->display().ending())) break;
        auto next = session->release_display();
        watched = session->close() && watched;
        if (again) {
            picture_drive = std::move(next_drive);  // the drive before goes with the session that used it
            drive = picture_drive->directory();
        }
        screenshot = nullptr;  // it goes with the first round's session
        session = std::make_unique<Session>(new_machine(pc::open_directory_drive(drive)), std::move(next), speed);
    }
    Interruption interrupted = session->interruption();
    std::string lost = session->display().lost();
    watched = session->close() && watched;
    // Said once the terminal is given back, where a person reads it; where
    // nothing was shown, the line after says so.
    if (!passed_over.empty()) {
        std::cerr << "quarvel: note: " << passed_over;
        if (shown_on == "terminal") std::cerr << "; the run was shown in the terminal instead";
        std::cerr << "\n";
    }
    if (interrupted == Interruption::signal) {
        std::cerr << "quarvel: " << signal_name(ending_signal()) << " ended the run";
        if (!options.record.empty()) std::cerr << "; the recording holds the run up to then";
        std::cerr << "\n";
        return EXIT_RUNNER_FAILED;  // the caller ends by the signal itself
    }
    if (!lost.empty()) {
        std::cerr << "quarvel: " << lost << " and the run was ended";
        if (!options.record.empty()) std::cerr << "; the recording holds the run up to then";
        std::cerr << "\n";
        return EXIT_RUNNER_FAILED;
    }
    if (interrupted == Interruption::time_limit) {
        std::cerr << "quarvel: the run reached its time limit of " << time_limit_seconds() << " s and was ended";
        if (!options.record.empty()) std::cerr << "; the recording holds the run up to then";
        std::cerr << "\n";
        return EXIT_RUNNER_FAILED;
    }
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

}  // namespace host
