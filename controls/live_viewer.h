// The live core: what a shown run does between the program and a person,
// written once for the window, the terminal and the page. It is the state
// machine of the run (running, paused, one tick stepped, the key wait, the
// text screen, ended), the holds (the pause, the key wait, the screen kept
// up at the end and between two rounds of --loop), what each host key
// means, when a frame is due and which of its rows changed. A viewer
// built on it only puts frames up and hands over what the person did; it
// reports each state itself, once the run is in it: a pause asked for is
// "paused" only once the run is held, and from then on neither the bus
// clock nor the screen moves until Resume or Step. A run ended for the next
// on the same display (Viewer::end_run_for_next) leaves every hold and
// wait at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/frame.h"
#include "controls/pace_meter.h"
#include "session/viewer.h"

namespace host {

enum class LiveState { running, paused, stepping, key_wait, text, ended };

// "running", "paused", "stepping", "key-wait", "text", "ended".
const char* live_state_name(LiveState state);

// How the run came to end, for what an ended screen says.
enum class LiveEnding { none, exit, next_round, break_key };

// What a viewer shows beside the frame.
struct LiveStatus {
    LiveState state = LiveState::running;
    LiveEnding ending = LiveEnding::none;
    std::string pace;  // " - running at 0.70x of 1x" while behind, else empty
    bool one_break = false;  // a Ctrl+C typed during the show, kept for the key wait
};

// The screen composed for a viewer, and the rows that changed since the
// last frame it was given (none when nothing did).
struct LiveFrame {
    const FramePixel* pixels = nullptr;
    int width = 0, height = 0;
    int first_changed = 0, end_changed = 0;  // rows [first, end)
    bool changed() const { return end_changed > first_changed; }
};

// What the person did since the last look: keys (the host keys still among
// them, as DOS bytes) and the requests of the viewer's own controls.
struct LiveInput {
    std::string keys;
    bool closed = false;   // the viewer was closed
    bool any_key = false;  // a key that is no host key (it ends a screen kept up)
    std::optional<bool> pause;  // asked to hold (true) or go on (false)
    int steps = 0;              // one tick each, while held
    std::optional<std::optional<double>> speed;  // a new pace; none within: flat out
    bool redraw = false;  // the picture must be drawn again (a new size)
};

// The wall clock and the sleep of a live run; a test's own in the tests.
struct LiveClock {
    using Clock = PaceMeter::Clock;
    Pacer::WallClock now = Pacer::steady_wall_clock();
    Pacer::Sleep sleep = Pacer::real_sleep();
    Clock::time_point at() const { return Clock::time_point(std::chrono::duration_cast<Clock::duration>(now())); }
};

// What differs between the viewers built on the core.
struct LiveTraits {
    bool native_size = true;         // frames at the adapter's size (720 x 400 text), or 640 x 480 always
    bool keeps_end_screen = true;    // the last screen kept up after the run until a key
    bool second_break_leaves = false;  // Ctrl+C twice during the show leaves at once
    bool loop = false;               // --loop: the credits a moment, then the next round
    std::optional<uint64_t> seek_ns;  // run flat out, showing nothing, to this moment first
    bool pause_at_seek = false;       // and be held there
};

class LiveViewer : public Viewer {
public:
    // How long the credits stay up between two rounds of --loop.
    static constexpr auto LOOP_HOLD = std::chrono::seconds(5);
    // How long a hold waits for input at a time.
    static constexpr auto WAIT_SLICE = std::chrono::milliseconds(100);
    // How often a hold puts its screen up again, for what the status says
    // that changes by itself (a note that goes after a moment); the frame
    // itself stays as it was.
    static constexpr auto STATUS_REFRESH = std::chrono::milliseconds(500);

    explicit LiveViewer(LiveTraits traits, LiveClock clock = {});

    bool takes_keys() const final { return true; }
    std::string tick(const pc::ScreenView& view) final;
    std::string between_ticks(const pc::ScreenView& view) final;
    void show(const pc::ScreenView& view) final { put_up(view); }
    std::string wait_for_key(const pc::ScreenView& view) final;
    void hold_after_exit(const pc::ScreenView& view) final;
    void after_break(const pc::ScreenView& view) final;
    Pacer::WallClock wall_clock() const final { return clock_.now; }
    Pacer::Sleep pacer_sleep() const final { return clock_.sleep; }
    uint64_t frames_presented() const final { return presented_; }

    LiveState state() const { return status_.state; }

protected:
    // Puts the frame and the status up now; false when the viewer has
    // gone (the run then ends).
    virtual bool present_frame(const LiveFrame& frame, const pc::ScreenView& view, const LiveStatus& status) = 0;
    // What the person did, waiting up to wait for the first of it.
    virtual LiveInput take_input(std::chrono::milliseconds wait) = 0;
    // How often frames go up while the show runs.
    virtual std::chrono::milliseconds present_interval(const pc::ScreenView& view) const = 0;
    // The run reached a new state (after its frame went up).
    virtual void reported(LiveState state, const pc::ScreenView& view) { (void)state, (void)view; }
    // The screenshot key.
    virtual void screenshot(const pc::ScreenView& view) { (void)view; }
    const LiveClock& clock() const { return clock_; }
    bool loop() const { return traits_.loop; }

private:
    void put_up(const pc::ScreenView& view);
    void report(LiveState state, const pc::ScreenView& view, LiveEnding ending = LiveEnding::none);
    // Input taken in and acted on: host keys and requests; returns the
    // program's keys.
    std::string take(const pc::ScreenView& view, std::chrono::milliseconds wait);
    std::string hold(const pc::ScreenView& view);
    void refresh(const pc::ScreenView& view);
    // The screen kept up until a key, a close, or until.
    void keep_up(const pc::ScreenView& view, std::optional<LiveClock::Clock::time_point> until);
    // Whether the run is still on its way to the moment it seeks.
    bool seeking();
    LiveState showing(const pc::ScreenView& view) const;

    LiveTraits traits_;
    LiveClock clock_;
    LiveStatus status_;
    PaceMeter meter_;
    bool pause_asked_ = false;
    bool stepping_ = false;  // one tick let run; held again at the next
    bool any_key_ = false;
    int steps_ = 0;
    int breaks_ = 0;
    bool seek_begun_ = false;
    std::optional<double> speed_after_seek_;
    bool reported_any_ = false;
    std::vector<FramePixel> frame_, shown_;
    int shown_width_ = 0;
    uint64_t shown_changes_ = ~uint64_t(0);
    uint16_t shown_mode_ = 0xFFFF;
    LiveClock::Clock::time_point last_present_{};
    uint64_t presented_ = 0;
};

// Where QUARVEL_STATE_LOG names a file, each state a live viewer reports
// is appended to it with the bus clock then, in nanoseconds ("paused
// 1234567"), and the keys it hands the program, in hex ("keys 00 3b"):
// how the tests of a viewer in another process see the run.
void log_live_state(LiveState state, uint64_t clock_ns);
void log_live_keys(std::string_view keys);

}  // namespace host
