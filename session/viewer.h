// Where a run is shown: the window, the terminal, or nothing (headless). A
// session (session/session.h) hands its viewer the adapter's view as
// emulated time passes, the console lines and the key waits. The system
// runs on the main thread; a viewer does its work from these calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "pc/adapter.h"
#include "session/pacer.h"
#include "session/window_choices.h"

namespace host {

// What a viewer may ask of the run it shows.
class RunControl {
public:
    virtual ~RunControl() = default;
    // Ends the run: the program stops at its next platform call.
    virtual void end_run() = 0;
    // The speed factor of a period PC the run is paced at; none: flat out.
    virtual std::optional<double> speed() const = 0;
    // Whether something outside the run (a signal, the time limit) ends
    // it; the run is then ended as by end_run.
    virtual bool interrupted() = 0;
    // Paces the run at this factor from now on; none: flat out.
    virtual void set_speed(std::optional<double> speed) = 0;
    // Time passed outside emulated time (a pause): the pace goes on from here.
    virtual void restart_pace() = 0;
    // Where the bus clock stands, in nanoseconds of emulated time.
    virtual uint64_t emulated_ns() const = 0;
};

class Viewer {
public:
    virtual ~Viewer() = default;

    // "window", "terminal" or "none".
    virtual const char* name() const = 0;

    // Whether keys come from a person at the viewer; when not, key reads
    // are answered from --keys alone.
    virtual bool takes_keys() const = 0;

    // A 1/60 s tick of emulated time has passed: show the screen when it is
    // time to, take in what the person did, and return the bytes of the keys
    // typed (DOS keeps them for the next key reads).
    virtual std::string tick(const pc::ScreenView& view) = 0;

    // Host time passed without a tick (the emulated CPU runs code that
    // leaves the bus alone): take in what the person did, show the screen
    // when it is time to, and return the keys typed, as tick does.
    virtual std::string between_ticks(const pc::ScreenView& view) {
        (void)view;
        return {};
    }

    // Puts the view on the screen now.
    virtual void show(const pc::ScreenView& view) { (void)view; }

    // The program waits for a key and none is queued: show the screen, wait
    // for a key and return its bytes; empty when none will come (the run
    // was ended meanwhile).
    virtual std::string wait_for_key(const pc::ScreenView& view) = 0;

    // The program has ended by its exit: keep showing the screen until the
    // person is done with it (a key, or closing it).
    virtual void hold_after_exit(const pc::ScreenView& view) { (void)view; }

    // The program was broken off with Ctrl+C: DOS sets no mode back, so
    // the screen is as the program left it. A viewer that shows it may
    // keep it up until the person is done with it.
    virtual void after_break(const pc::ScreenView& view) { (void)view; }

    // One console line, CR LF included: on standard output unless the
    // viewer has a better place while it is up.
    virtual void console_line(const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    // How many frames it has put on the screen so far; what the window's
    // frame-rate benchmark counts.
    virtual uint64_t frames_presented() const { return 0; }

    // The wall clock and the sleep the run is paced with: the host's own,
    // unless the viewer waits otherwise (the page hands its thread back
    // to the browser).
    virtual Pacer::WallClock wall_clock() const { return Pacer::steady_wall_clock(); }
    virtual Pacer::Sleep pacer_sleep() const { return Pacer::real_sleep(); }

    // The run this viewer shows; set by the session. A viewer may show
    // one run after another (--loop).
    void attach(RunControl* run) {
        run_ = run;
        ended_for_next_ = false;
    }

    // Whether the person has left (closed it, pressed the key that leaves):
    // no more runs for this viewer.
    // A signal or the time limit counts as leaving. Not const: asking
    // notes a signal or the limit in the run (RunControl::interrupted), which
    // then ends.
    bool ending() { return ending_ || (run_ && run_->interrupted()); }

    // What took the viewer away mid-run (the X server gone), said as
    // "the connection to the X server :0 was lost"; empty when nothing did.
    // The run is then ended as by a signal: the runner fails (1).
    const std::string& lost() const { return lost_; }

protected:
    // The person closed the viewer (or its terminal went away, or they
    // pressed the key that leaves): the run ends, said once.
    void end_run() {
        if (ending_) return;
        ending_ = true;
        if (run_) run_->end_run();
    }
    std::optional<double> asked_speed() const { return run_ ? run_->speed() : std::nullopt; }
    RunControl* run() const { return run_; }
    // This run ends for another on the same display (the runner knows
    // which): the person has not left.
    void end_run_for_next() {
        ended_for_next_ = true;
        if (run_) run_->end_run();
    }
    // Whether this run was ended for another: a wait is over.
    bool ended_for_next() const { return ended_for_next_; }
    // The viewer is gone: the run ends, and why is kept for the runner.
    void lose(std::string why) {
        if (lost_.empty()) lost_ = std::move(why);
        end_run();
    }

private:
    RunControl* run_ = nullptr;
    bool ending_ = false;
    bool ended_for_next_ = false;
    std::string lost_;
};

// What a viewer needs to know of the run.
struct ViewerOptions {
    int scale = 0;         // the window's integer scale; 0: the largest that fits
    std::string what;      // what runs, for titles
    bool loop = false;     // the show again after the credits: the hold is a moment
    ScaleFilter filter = ScaleFilter::nearest;  // how the window scales the picture
    bool fullscreen = false;  // the window starts fullscreen
    std::optional<WindowPlace> place{};    // where the window opens; none: centred, at scale
    std::string screenshot_folder{};       // where the screenshot key writes; empty: the current folder
    // Told what the person chose for the window (moved it, sized it, F10,
    // F11), a moment after they did and as the window closes.
    std::function<void(const WindowChoices&)> remember{};
    // Makes the show of two picture files dropped on the window, to start
    // once this run ends: empty, or why it cannot be had.
    std::function<std::string(const std::string& first, const std::string& second)> use_pictures{};
};

}  // namespace host
