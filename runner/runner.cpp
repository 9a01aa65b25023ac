#include "runner/runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <utility>

#include "viewers/headless/headless.h"
#include "runner/open_viewer.h"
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
#include "host_os/program_folder.h"
#include "host_os/terminal.h"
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

// Whether decoding pictures is to stop: at the first signal and at the
// time limit.
bool picture_reading_stops() { return interruption() != Interruption::none; }

// What the rounds of a run are made of, made before the first: the
// firmware, the drive, the settings, the display, the recorder, and how the
// run goes.
struct Plan {
    std::optional<pc::Firmware> firmware;
    std::unique_ptr<PictureDrive> picture_drive;  // removed on every way out of run()
    std::string drive;
    std::string proper_source;  // the QUARVEL.EXE pictures of the person's are put into
    // The settings kept from the runs before, and their file; empty: none
    // read or written (--no-settings, or no folder for them).
    Settings settings;
    std::string settings_file;
    // The drive of two pictures dropped on the window, made as they are
    // dropped and taken once the round ends.
    std::unique_ptr<PictureDrive> dropped;
    std::unique_ptr<pc::Drive> dos_drive;  // the first round's
    const Cpu386Part* cpu386 = nullptr;
    OpenedViewer display;
    bool loop = false;
    std::optional<double> speed;
    bool keys_from_options = false;
    bool progress = false;
    std::unique_ptr<Recorder> recorder;
};

// What the display is told: the command line, else the settings; what
// the person chooses in the window goes back into the settings, and two
// pictures dropped on it into the plan.
ViewerOptions display_options(const RunOptions& options, Plan& plan) {
    plan.settings_file = options.no_settings ? "" : settings_path();
    std::string note;
    plan.settings = load_settings(plan.settings_file, note);
    if (!note.empty()) std::cerr << "quarvel: note: " << note << "\n";
    const Settings& settings = plan.settings;
    ViewerOptions shown{.scale = options.scale, .what = PICTURE_FILE_NAME, .loop = options.loop,
                         .filter = options.filter_given ? options.filter : settings.filter.value_or(options.filter),
                         .fullscreen = options.fullscreen || settings.fullscreen.value_or(false),
                         .place = options.scale > 0 ? std::nullopt : settings.place,
                         .screenshot_folder = settings.screenshot_folder};
    if (!plan.settings_file.empty()) {
        shown.remember = [&plan, said = false](const WindowChoices& choices) mutable {
            Settings now = plan.settings;
            if (choices.place) now.place = choices.place;
            now.fullscreen = choices.fullscreen;
            now.filter = choices.filter;
            if (now == plan.settings) return;
            std::string error;
            if (save_settings(plan.settings_file, now, error)) plan.settings = now;
            else if (!std::exchange(said, true)) std::cerr << "quarvel: note: the settings are not kept: " << error << "\n";
        };
    }
    // The drive is made at once, so that a file that is no picture is said
    // while the show goes on.
    shown.use_pictures = [&plan](const std::string& first, const std::string& second) {
        std::string why;
        auto made = PictureDrive::create(plan.proper_source, first, second, why, picture_reading_stops);
        if (made) plan.dropped = std::move(made);
        return why;
    };
    return shown;
}

// Makes the plan; false with error set when one of its pieces cannot be
// had, which is the runner's failure (1), as with --pictures: 2 is kept for
// a command line that is wrong in itself.
bool plan_run(const RunOptions& options, Plan& plan, std::string& error) {
    plan.firmware = pc::Firmware::load(options.bios, options.vga_bios, error);
    if (!plan.firmware) return false;
    plan.drive = options.drive.empty() ? default_drive() : options.drive;
    plan.proper_source = (fs::path(plan.drive) / "QUARVEL.EXE").string();
    if (!options.pictures.empty()) {
        plan.picture_drive = PictureDrive::create(plan.proper_source, options.pictures[0], options.pictures[1], error,
                                                  picture_reading_stops);
        if (!plan.picture_drive && interruption() == Interruption::signal)
            error = std::string(signal_name(ending_signal())) +
                    " ended the run while the pictures were read";  // the caller ends by the signal itself
        else if (!plan.picture_drive && interruption() == Interruption::time_limit) {
            std::ostringstream said;
            said << "the run reached its time limit of " << time_limit_seconds()
                 << " s while the pictures were read, and was ended";
            error = said.str();
        }
        if (!plan.picture_drive) return false;
        plan.drive = plan.picture_drive->directory();
    }
    std::error_code fs_error;
    if (!fs::is_directory(plan.drive, fs_error)) {
        error = "the drive " + plan.drive + " is not a directory";
        return false;
    }

    plan.dos_drive = pc::open_directory_drive(plan.drive);
    // DOS would run the program all the same, and it shows a black screen;
    // the emulated 386 says why it cannot load it by itself.
    if (options.cpu != CpuKind::emulated_386 && !plan.dos_drive->open_read(PICTURE_FILE_NAME))
        std::cerr << "quarvel: note: " << plan.drive << " holds no readable " << PICTURE_FILE_NAME
                  << ", so the program finds no pictures and the show stays black\n";
    if (options.cpu == CpuKind::emulated_386 && !(plan.cpu386 = load<Cpu386Part>(PartKind::cpu386, error)))
        return false;

    plan.display = open_viewer(options.display, display_options(options, plan), error);
    if (!plan.display.display) return false;
    const bool takes_keys = plan.display.display->takes_keys();
    plan.loop = options.loop && takes_keys;
    if (options.loop && !plan.loop)
        std::cerr << "quarvel: note: no window or terminal to end --loop with; the show runs once\n";
    // A live display runs at the period PC's speed unless told otherwise;
    // without one the run is paced only when a speed is asked for.
    plan.speed = options.speed;
    if (!plan.speed && takes_keys) plan.speed = 1.0;
    if (options.turbo) plan.speed.reset();
    plan.keys_from_options = !takes_keys || options.keys_given;

    // Progress lines go where a person reads them, and not over a terminal
    // view.
    plan.progress = os::errors_are_terminal() && plan.display.kind != ViewerKind::terminal;
    if (!options.record.empty()) {
        // GIF is our own encoder, in the runner; the other formats are
        // FFmpeg's, in the recorder part.
        RecordingOptions recording{plan.progress, options.record_loop, options.record_hold_hundredths};
        if (recording_format(options.record) == RecordingFormat::gif) {
            plan.recorder = open_gif_recorder(options.record, recording, error);
        } else if (auto part = load<RecorderPart>(PartKind::recorder, error)) {
            plan.recorder = part->open(options.record, recording, error);
        }
        if (!plan.recorder) return false;
    }
    return true;
}

// How the rounds went.
struct Rounds {
    pc::ProgramEnd end{pc::ProgramEnd::Why::exit, 0};  // the last round's
    Interruption interrupted = Interruption::none;
    bool watched = true;            // every watcher did its work
    std::string screenshot_written;  // where the first round's screenshot went, if it was written
    std::string stopped;            // why the emulated 386 stopped the program, if it did
    std::string lost;               // what took the display away mid-run, if something did
};

// Runs the program: once, or with --loop again on a fresh machine, as a PC
// started again, while it ends by its exit and the person has not left;
// and again from the start with two pictures dropped on the window.
// The screenshot and the recording are of the first round.
Rounds run_rounds(const RunOptions& options, Plan& plan) {
    auto new_machine = [&](std::unique_ptr<pc::Drive> on) {
        auto machine = plan.firmware->power_on(options.adapter, std::move(on));
        machine->dos.set_command_tail(options.command_tail);
        return machine;
    };
    auto session =
        std::make_unique<Session>(new_machine(std::move(plan.dos_drive)), std::move(plan.display.display), plan.speed);
    if (plan.recorder) session->add_watcher(std::make_unique<Recording>(std::move(plan.recorder), options.record));
    else if (plan.progress && plan.display.kind == ViewerKind::none)
        session->add_watcher(std::make_unique<ProgressLine>());
    Screenshot* screenshot = nullptr;
    if (!options.screenshot.empty()) {
        auto shot = std::make_unique<Screenshot>(options.screenshot);
        screenshot = shot.get();
        session->add_watcher(std::move(shot));
    }

    Rounds rounds;
    Program program = host::run_program;
    if (options.cpu == CpuKind::emulated_386)
        program = [&](pc::VirtualPc& pc) { return plan.cpu386->run(pc, plan.drive, rounds.stopped); };
    for (;;) {
        if (plan.keys_from_options) session->machine().dos.queue_keys(options.keys);
        rounds.end = session->run(program);
        std::cout.flush();
        // Pictures dropped: the show again from the start, with them.
        std::unique_ptr<PictureDrive> next_drive = std::move(plan.dropped);
        const bool again =
            next_drive && !session->viewer().ending() && session->interruption() == Interruption::none;
        if (!again && (!plan.loop || rounds.end.why != pc::ProgramEnd::Why::exit || session->viewer().ending()))
            break;
        auto next = session->release_viewer();
        rounds.watched = session->close() && rounds.watched;
        if (again) {
            plan.picture_drive = std::move(next_drive);  // the drive before goes with the session that used it
            plan.drive = plan.picture_drive->directory();
        }
        screenshot = nullptr;  // it goes with the first round's session
        session = std::make_unique<Session>(new_machine(pc::open_directory_drive(plan.drive)), std::move(next),
                                            plan.speed);
    }
    rounds.interrupted = session->interruption();
    rounds.lost = session->viewer().lost();
    rounds.watched = session->close() && rounds.watched;
    if (screenshot && screenshot->written()) rounds.screenshot_written = screenshot->path();
    return rounds;
}

// The run's exit status from how its rounds went, each way of ending told.
int exit_status(const RunOptions& options, const Plan& plan, const Rounds& rounds) {
    // Said once the terminal is given back, where a person reads it; where
    // nothing was shown, the line after says so.
    if (!plan.display.passed_over.empty()) {
        std::cerr << "quarvel: note: " << plan.display.passed_over;
        if (plan.display.kind == ViewerKind::terminal) std::cerr << "; the run was shown in the terminal instead";
        std::cerr << "\n";
    }
    if (rounds.interrupted == Interruption::signal) {
        std::cerr << "quarvel: " << signal_name(ending_signal()) << " ended the run";
        if (!options.record.empty()) std::cerr << "; the recording holds the run up to then";
        std::cerr << "\n";
        return EXIT_RUNNER_FAILED;  // the caller ends by the signal itself
    }
    if (!rounds.lost.empty()) {
        std::cerr << "quarvel: " << rounds.lost << " and the run was ended";
        if (!options.record.empty()) std::cerr << "; the recording holds the run up to then";
        std::cerr << "\n";
        return EXIT_RUNNER_FAILED;
    }
    if (rounds.interrupted == Interruption::time_limit) {
        std::cerr << "quarvel: the run reached its time limit of " << time_limit_seconds() << " s and was ended";
        if (!options.record.empty()) std::cerr << "; the recording holds the run up to then";
        std::cerr << "\n";
        return EXIT_RUNNER_FAILED;
    }
    if (options.display == ViewerKind::automatic && plan.display.kind == ViewerKind::none) {
        std::cerr << "quarvel: no window or terminal to show the run in";
        if (!rounds.screenshot_written.empty())
            std::cerr << "; the screen went to " << rounds.screenshot_written << "\n";
        else
            std::cerr << " (--screenshot FILE keeps the screen)\n";
    }
    if (!rounds.stopped.empty()) {
        std::cerr << "quarvel: " << rounds.stopped << "\n";
        return EXIT_PROGRAM_STOPPED;
    }
    if (rounds.end.why == pc::ProgramEnd::Why::keys_exhausted) {
        std::cerr << "quarvel: the program waited for a key, but --keys has run out\n";
        return EXIT_KEYS_EXHAUSTED;
    }
    if (!rounds.watched) return EXIT_RUNNER_FAILED;
    return rounds.end.status;
}

}  // namespace

int run(const RunOptions& options) {
    // From here on a signal ends the run in order; the limit counts the
    // whole run, the loading of the pictures too.
    catch_ending_signals();
    if (options.time_limit) set_time_limit(std::chrono::duration<double>(*options.time_limit));
    Plan plan;
    std::string error;
    if (!plan_run(options, plan, error)) {
        std::cerr << "quarvel: " << error << "\n";
        return EXIT_RUNNER_FAILED;
    }
    const Rounds rounds = run_rounds(options, plan);
    return exit_status(options, plan, rounds);
}

}  // namespace host
