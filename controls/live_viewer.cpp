/*
 * Turns ticks, key waits and the end of a run into frames, state reports and the program's keys.
 * Input from the person comes in through take, which strips and acts on host keys and viewer
 * requests and returns only what the program may read. Frames go out through put_up, and a change
 * of state goes through report, which calls it. The holds and waits are loops of refresh and take
 * that share pause_asked_, steps_ and any_key_ with the running show, so each loop clears what
 * must not leak into the next phase.
 */
#include "controls/live_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/host_keys.h"

namespace host {

namespace {

constexpr char CTRL_C = 0x03;

}  // namespace

const char* live_state_name(LiveState state) {
    switch (state) {
        case LiveState::running: return "running";
        case LiveState::paused: return "paused";
        case LiveState::stepping: return "stepping";
        case LiveState::key_wait: return "key-wait";
        case LiveState::text: return "text";
        case LiveState::ended: return "ended";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "?";
}

namespace {

// Appends one line to the file QUARVEL_STATE_LOG names, if it names one.
void log_line(const std::string& line) {
    const char* path = std::getenv("QUARVEL_STATE_LOG");
    if (!path || !*path) return;
    // Opened and closed for each line, so another process can read the line once this call
    // returns. A file that cannot be opened loses the line and the run goes on.
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fputs(line.c_str(), log);
        std::fclose(log);
    }
}

}  // namespace

void log_live_state(LiveState state, uint64_t clock_ns) {
    log_line(std::string(live_state_name(state)) + " " + std::to_string(clock_ns) + "\n");
}

void log_live_keys(std::string_view keys) {
    if (keys.empty()) return;
    std::string line = "keys";
    char hex[4];
    for (char c : keys) {
        // The cast to unsigned char keeps a high byte at two digits: 86h prints as " 86", where a
        // signed char would widen to ffffff86 and be cut off by the four-byte buffer.
        std::snprintf(hex, sizeof hex, " %02x", unsigned(static_cast<unsigned char>(c)));
        line += hex;
    }
    log_line(line + "\n");
}

LiveViewer::LiveViewer(LiveTraits traits, LiveClock clock) : traits_(std::move(traits)), clock_(std::move(clock)) {}

// True tells tick and between_ticks to show nothing and only take input; that is also the answer
// before there is a run to ask. On arrival the target is cleared, so every later call returns
// false at the first test and the seek happens once.
bool LiveViewer::seeking() {
    if (!traits_.seek_ns) return false;
    if (!run()) return true;
    if (!seek_begun_) {
        // The seek is flat out; the pace asked for begins where it ends.
        seek_begun_ = true;
        speed_after_seek_ = run()->speed();
        run()->set_speed(std::nullopt);
    }
    if (run()->emulated_ns() < *traits_.seek_ns) return true;
    // Arrived: from here the run is shown, at the pace asked for.
    traits_.seek_ns.reset();
    run()->set_speed(speed_after_seek_);
    // Only a request: the between_ticks call in progress reads input first and then enters the
    // hold, unless that input withdraws the pause.
    if (traits_.pause_at_seek) pause_asked_ = true;
    return false;
}

LiveState LiveViewer::showing(const pc::ScreenView& view) const {
    return view.text_columns != 0 ? LiveState::text : LiveState::running;
}

void LiveViewer::report(LiveState state, const pc::ScreenView& view, LiveEnding ending) {
    // The first report must pass even though status_ already starts out as running, hence the
    // separate flag.
    if (reported_any_ && state == status_.state && ending == status_.ending) return;
    reported_any_ = true;
    status_.state = state;
    status_.ending = ending;
    // The frame of the new state goes up before the state is told.
    put_up(view);
    uint64_t ns = run() ? run()->emulated_ns() : 0;
    log_live_state(state, ns);
    reported(state, view);
}

void LiveViewer::put_up(const pc::ScreenView& view) {
    const FrameSize size = traits_.native_size ? native_frame_size(view) : FrameSize{FRAME_WIDTH, FRAME_HEIGHT};
    const size_t pixels = size_t(size.width) * size_t(size.height);
    LiveFrame frame{nullptr, size.width, size.height, 0, 0};
    // When neither the change count, the mode nor the width has moved, nothing is composed and the
    // row span stays 0 to 0, which the viewer reads as unchanged.
    if (view.changes != shown_changes_ || view.mode != shown_mode_ || shown_width_ != size.width) {
        frame_.resize(pixels);
        if (traits_.native_size) compose_native_frame(view, frame_.data(), size_t(size.width));
        else compose_frame(view, frame_.data(), size_t(size.width));
        if (shown_.size() != pixels || shown_width_ != size.width) {
            frame.end_changed = size.height;  // a new size: every row
        } else {
            // The rows that differ from the frame before, as one span.
            const size_t row_bytes = size_t(size.width) * sizeof(FramePixel);
            auto row_differs = [&](int y) {
                return std::memcmp(&frame_[size_t(y) * size.width], &shown_[size_t(y) * size.width], row_bytes) != 0;
            };
            // Trims equal rows from both ends: if only rows 10 and 20 differ, the span is 10 to
            // 21, end excluded, and the equal rows between them are included. With no difference
            // first reaches end and the span is empty.
            int first = 0, end = size.height;
            while (first < end && !row_differs(first)) ++first;
            while (end > first && !row_differs(end - 1)) --end;
            frame.first_changed = first;
            frame.end_changed = end;
        }
        // The new frame becomes shown_ and the old one becomes scratch space for the next compose.
        // The pixel pointer must be taken after this swap.
        std::swap(frame_, shown_);
        shown_width_ = size.width;
        shown_changes_ = view.changes;
        shown_mode_ = view.mode;
    }
    frame.pixels = shown_.data();
    // A held, waiting or ended run has no pace to fall behind, so the note is left blank there.
    status_.pace = status_.state == LiveState::running || status_.state == LiveState::text ? meter_.note() : "";
    status_.one_break = breaks_ == 1;
    if (!present_frame(frame, view, status_)) end_run();  // the viewer has gone away
    last_present_ = clock_.at();
    ++presented_;
}

void LiveViewer::refresh(const pc::ScreenView& view) {
    if (!ending() && clock_.at() - last_present_ >= STATUS_REFRESH) put_up(view);
}

std::string LiveViewer::take(const pc::ScreenView& view, std::chrono::milliseconds wait) {
    LiveInput input = take_input(wait);
    if (input.closed) {
        end_run();
        any_key_ = true;
    }
    HostKeys host = take_host_keys(input.keys);
    if (host.leave) {
        end_run();
        any_key_ = true;
    }
    if (input.any_key) any_key_ = true;
    // Presses within one batch cancel in pairs: three toggle the pause once, two leave it alone.
    // An explicit request from the viewer's own control comes after and overrides the toggle.
    if (host.pauses % 2) pause_asked_ = !pause_asked_;
    if (input.pause) pause_asked_ = *input.pause;
    if (pause_asked_) steps_ += input.steps;
    if (input.speed) {
        // During a seek the run must stay flat out, so a new pace is kept until arrival instead of
        // being set now.
        if (traits_.seek_ns) speed_after_seek_ = *input.speed;
        else if (run()) run()->set_speed(*input.speed);
        meter_.set_asked(*input.speed);
        meter_.restart(clock_.at());
    }
    for (int i = 0; i < host.screenshots; ++i) screenshot(view);
    if (input.redraw || host.screenshots > 0) put_up(view);
    log_live_keys(input.keys);
    return std::move(input.keys);
}

std::string LiveViewer::tick(const pc::ScreenView& view) {
    if (seeking()) return take(view, std::chrono::milliseconds(0));
    meter_.set_asked(asked_speed());
    meter_.tick(clock_.at());
    // A step's tick has run: the hold takes the run again.
    stepping_ = false;
    return between_ticks(view);
}

std::string LiveViewer::between_ticks(const pc::ScreenView& view) {
    if (seeking()) return take(view, std::chrono::milliseconds(0));
    std::string typed = take(view, std::chrono::milliseconds(0));
    // DOS keeps a Ctrl+C for the key wait, where it breaks; where a second
    // one leaves, it leaves at once.
    if (traits_.second_break_leaves)
        for (char c : typed)
            if (c == CTRL_C && ++breaks_ >= 2) end_run();
    // While a step is under way stepping_ keeps the run out of the hold; tick clears it once that
    // tick has run, and the pause still asked for then holds the run again.
    if (pause_asked_ && !stepping_ && !ending() && !ended_for_next()) return typed + hold(view);
    LiveState now = showing(view);
    if (!reported_any_ || now != status_.state || status_.ending != LiveEnding::none) report(now, view);
    else if (clock_.at() - last_present_ >= present_interval(view)) put_up(view);
    return typed;
}

// Keys typed during the hold are collected and returned to the program when it ends. A step leaves
// with pause_asked_ still set, while a resume leaves with it clear and reports the running or text
// state again.
std::string LiveViewer::hold(const pc::ScreenView& view) {
    std::string typed;
    steps_ = 0;
    report(LiveState::paused, view);
    while (pause_asked_ && !ending() && !ended_for_next()) {
        refresh(view);
        typed += take(view, WAIT_SLICE);
        if (steps_ > 0 && pause_asked_) {
            --steps_;
            stepping_ = true;
            report(LiveState::stepping, view);
            break;
        }
    }
    // A run ended for the next (pictures dropped) goes no further, and the
    // next starts unheld.
    if (ended_for_next()) pause_asked_ = false;
    // The hold took no emulated time: the pace goes on from here.
    meter_.restart(clock_.at());
    if (run()) run()->restart_pace();
    if (!stepping_ && !ending() && !ended_for_next()) report(showing(view), view);
    return typed;
}

std::string LiveViewer::wait_for_key(const pc::ScreenView& view) {
    report(LiveState::key_wait, view);
    for (;;) {
        refresh(view);
        std::string typed = take(view, WAIT_SLICE);
        pause_asked_ = false;  // nothing runs to be paused
        steps_ = 0;
        // A batch of host keys alone comes back empty, so Shift+F12 does not end the wait.
        if (!typed.empty() || ending() || ended_for_next()) {
            meter_.restart(clock_.at());
            return typed;
        }
    }
}

void LiveViewer::keep_up(const pc::ScreenView& view, std::optional<LiveClock::Clock::time_point> until) {
    // Cleared first, because take also sets it during the show and a stale value would drop the
    // screen at once.
    any_key_ = false;
    while (!any_key_ && !ending() && !ended_for_next() && !(until && clock_.at() >= *until)) {
        refresh(view);
        // The returned keys are discarded: no program is left to read them.
        take(view, WAIT_SLICE);
        pause_asked_ = false;
        steps_ = 0;
    }
    meter_.restart(clock_.at());
}

void LiveViewer::hold_after_exit(const pc::ScreenView& view) {
    if (traits_.loop) {
        report(LiveState::ended, view, LiveEnding::next_round);
        keep_up(view, clock_.at() + LOOP_HOLD);
        // The next round counts its Ctrl+C presses from zero, so one left from this round cannot
        // make the next one leave.
        breaks_ = 0;
        return;
    }
    report(LiveState::ended, view, LiveEnding::exit);
    if (traits_.keeps_end_screen) keep_up(view, std::nullopt);
}

void LiveViewer::after_break(const pc::ScreenView& view) {
    report(LiveState::ended, view, LiveEnding::break_key);
    if (traits_.keeps_end_screen) keep_up(view, std::nullopt);
}

}  // namespace host
