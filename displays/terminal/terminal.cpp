// The terminal front end: TtyMode holds the terminal, TerminalPicture draws
// the frame, TerminalKeyDecoder reads the keys. Console lines are held back
// while the picture is up and written once the terminal is given back.
#include "displays/terminal/terminal.h"

#include "runner/parts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <vector>

#include "images/frame.h"
#include "live/host_keys.h"
#include "live/pace_meter.h"
#include "displays/terminal/terminal_keys.h"
#include "displays/terminal/terminal_picture.h"
#include "displays/terminal/tty_mode.h"
#include "pc/dos_services.h"

namespace frontends {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal takes far fewer frames than a window: cells at 30 a second,
// whole images at 10.
constexpr auto CELL_INTERVAL = std::chrono::milliseconds(33);
constexpr auto IMAGE_INTERVAL = std::chrono::milliseconds(100);
// How long a lone Escape waits for the rest of a sequence.
constexpr int ESCAPE_WAIT_MS = 50;
constexpr int WAIT_SLICE_MS = 100;
// How long the credits stay up between two rounds of --loop.
constexpr auto LOOP_LINGER = std::chrono::seconds(5);
constexpr char CTRL_C = 0x03;

class Terminal final : public Display {
public:
    Terminal(std::unique_ptr<TtyMode> tty, int owned_input, const DisplayOptions& options)
        : tty_(std::move(tty)), owned_input_(owned_input), what_(options.what), loop_(options.loop),
          frame_(size_t(FRAME_WIDTH) * FRAME_HEIGHT) {}

    ~Terminal() override {
        tty_.reset();  // the terminal back first, then what the program wrote
        if (owned_input_ >= 0) ::close(owned_input_);
        std::cout << held_console_ << std::flush;
    }

    const char* name() const override { return "terminal"; }
    bool takes_keys() const override { return true; }

    std::string tick(const pc::ScreenView& view) override {
        pace_.set_asked(asked_speed());
        pace_.tick(Clock::now());
        std::string typed = read_keys(0);
        // DOS keeps a Ctrl+C for the key wait, where it breaks; a second
        // one during the show leaves at once.
        for (char c : typed)
            if (c == CTRL_C && ++breaks_ >= 2) end_run();
        if (paused_) typed += hold(view);
        auto interval = picture_.graphics_for(area()) == TerminalGraphics::half_blocks ? CELL_INTERVAL : IMAGE_INTERVAL;
        if (Clock::now() - last_present_ >= interval) present(view, "");
        return typed;
    }

    void show(const pc::ScreenView& view) override { present(view, ""); }

    std::string wait_for_key(const pc::ScreenView& view) override {
        present(view, " - press a key");
        for (;;) {
            std::string typed = read_keys(WAIT_SLICE_MS);
            paused_ = false;  // nothing runs to be paused
            if (!typed.empty() || ending()) {
                pace_.restart(Clock::now());
                return typed;
            }
            if (!(area() == shown_area_)) present(view, " - press a key");
        }
    }

    // The terminal shows the text screen by itself: the credits follow as
    // soon as it is given back. Between two rounds of --loop the text
    // screen is drawn for a moment, and only the last round's credits are
    // printed at the end.
    void linger(const pc::ScreenView& view) override {
        if (!loop_) return;
        const char* state = " - the show again in a moment; F12 leaves";
        present(view, state);
        auto until = Clock::now() + LOOP_LINGER;
        while (!ending() && Clock::now() < until) {
            if (!read_keys(WAIT_SLICE_MS).empty()) break;
            paused_ = false;
            if (!(area() == shown_area_)) present(view, state);
        }
        new_round_ = true;
        breaks_ = 0;
        pace_.restart(Clock::now());
    }

    // Held while the terminal shows the screen; printed when it is given
    // back.
    void console_line(const std::string& line) override {
        if (new_round_) held_console_.clear();
        new_round_ = false;
        held_console_ += line;
    }

    uint64_t frames_presented() const override { return presented_; }

private:
    // The show stands still (the pacer finds the time gone and starts
    // afresh); keys typed meanwhile are kept for the program.
    std::string hold(const pc::ScreenView& view) {
        std::string typed;
        const char* state = " - paused; Shift+F12 goes on";
        present(view, state);
        while (paused_ && !ending()) {
            typed += read_keys(WAIT_SLICE_MS);
            if (!(area() == shown_area_)) present(view, state);
            else present_status(view, state);
        }
        pace_.restart(Clock::now());
        return typed;
    }

    PictureArea area() const {
        winsize size{};
        PictureArea area;
        if (::ioctl(tty_->output(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
            area.columns = size.ws_col;
            area.rows = size.ws_row - 1;  // the last row is the status line
            if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
                area.cell_width = size.ws_xpixel / size.ws_col;
                area.cell_height = size.ws_ypixel / size.ws_row;
            }
        }
        return area;
    }

    void present(const pc::ScreenView& view, const char* state) {
        PictureArea now = area();
        std::string out;
        if (view.changes != shown_changes_ || view.mode != shown_mode_ || !(now == shown_area_)) {
            compose_frame(view, frame_.data(), FRAME_WIDTH);
            out += picture_.draw(frame_.data(), now);
            shown_changes_ = view.changes;
            shown_mode_ = view.mode;
        }
        std::string status = status_line(view, state, now);
        if (status != shown_status_ || !(now == shown_area_)) {
            out += "\x1B[" + std::to_string(now.rows + 1) + ";1H\x1B[0m\x1B[2K" + status;
            shown_status_ = status;
        }
        shown_area_ = now;
        last_present_ = Clock::now();
        if (out.empty()) return;
        if (!tty_->write(out)) {
            end_run();  // the terminal has gone away
            return;
        }
        ++presented_;
    }

    std::string status_line(const pc::ScreenView& view, const char* state, const PictureArea& area) const {
        std::string status = "quarvel: " + what_ + ", " + describe_mode(view) + state;
        if (breaks_ == 1 && !*state) status += " - Ctrl+C again leaves";
        else if (!*state) status += pace_.note();
        status += std::string(" (") + HOST_KEYS_HINT + ")";
        if (status.size() > size_t(area.columns)) status.resize(size_t(area.columns));
        return status;
    }

    // The status line alone, when it says something new.
    void present_status(const pc::ScreenView& view, const char* state) {
        PictureArea now = area();
        std::string status = status_line(view, state, now);
        if (status == shown_status_) return;
        shown_status_ = status;
        if (!tty_->write("\x1B[" + std::to_string(now.rows + 1) + ";1H\x1B[0m\x1B[2K" + status)) end_run();
    }

    // Reads what the terminal has sent, waiting up to wait_ms for the first
    // byte; a hangup ends the run as closing a window does.
    std::string read_keys(int wait_ms) {
        std::string typed;
        pollfd input{tty_->input(), POLLIN, 0};
        int ready = ::poll(&input, 1, wait_ms);
        if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(input.revents & POLLIN)) {
            end_run();
            return typed;
        }
        if (ready > 0) {
            char buffer[256];
            ssize_t got = ::read(tty_->input(), buffer, sizeof buffer);
            if (got > 0) typed += keys_.feed(std::string_view(buffer, size_t(got)));
        }
        if (keys_.pending()) {
            // The rest of an escape sequence comes at once, or never.
            pollfd more{tty_->input(), POLLIN, 0};
            if (::poll(&more, 1, ESCAPE_WAIT_MS) > 0) {
                char buffer[64];
                ssize_t got = ::read(tty_->input(), buffer, sizeof buffer);
                if (got > 0) typed += keys_.feed(std::string_view(buffer, size_t(got)));
            }
            if (keys_.pending()) typed += keys_.flush();
        }
        HostKeys host = take_host_keys(typed);
        if (host.leave) end_run();
        if (host.pauses % 2) paused_ = !paused_;
        return typed;
    }

    std::unique_ptr<TtyMode> tty_;
    int owned_input_;
    std::string what_;
    bool loop_;
    std::vector<FramePixel> frame_;
    TerminalPicture picture_;
    TerminalKeyDecoder keys_;
    PictureArea shown_area_{0, 0, 0, 0};
    uint64_t shown_changes_ = ~uint64_t(0);
    uint8_t shown_mode_ = 0xFF;
    std::string shown_status_, held_console_;
    Clock::time_point last_present_{};
    uint64_t presented_ = 0;
    PaceMeter pace_;
    int breaks_ = 0;        // Ctrl+C typed during this round's show
    bool paused_ = false;
    bool new_round_ = false;  // the next console line starts a round's credits
};

}  // namespace

std::unique_ptr<Display> open_terminal(const DisplayOptions& options, std::string& error) {
    if (!terminal_possible()) {
        error = "--display terminal needs a terminal on standard output";
        return nullptr;
    }
    // Keys come from standard input when it is the terminal, else from the
    // process's controlling terminal.
    int owned = -1;
    int input = STDIN_FILENO;
    if (!::isatty(input)) {
        owned = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (owned < 0) {
            error = "--display terminal needs a terminal to read keys from";
            return nullptr;
        }
        input = owned;
    }
    auto tty = TtyMode::take(input, STDOUT_FILENO, error);
    if (!tty) {
        if (owned >= 0) ::close(owned);
        return nullptr;
    }
    return std::make_unique<Terminal>(std::move(tty), owned, options);
}

}  // namespace frontends

extern "C" __attribute__((visibility("default"))) const frontends::PartHeader* quarvel_part_v1() {
    static const frontends::DisplayPart part{{frontends::PART_ABI, frontends::PartKind::terminal, QUARVEL_VERSION},
                                             frontends::open_terminal};
    return &part.header;
}
