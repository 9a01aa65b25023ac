// The terminal front end: TtyMode holds the terminal, the answers to
// terminal_queries say what it can show, TerminalPicture draws the frame,
// TerminalKeyDecoder reads the keys. Console lines are held back while the
// picture is up and written once the terminal is given back.
#include "displays/terminal/terminal.h"

#include "runner/parts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <span>
#include <vector>

#include "images/frame.h"
#include "pc/console_transcript.h"
#include "live/host_keys.h"
#include "live/pace_meter.h"
#include "displays/terminal/terminal_keys.h"
#include "displays/terminal/terminal_picture.h"
#include "displays/terminal/terminal_query.h"
#include "displays/terminal/tty_mode.h"
#include "pc/dos_services.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal takes far fewer frames than a window: cells at 30 a second,
// whole images at 10.
constexpr auto CELL_INTERVAL = std::chrono::milliseconds(33);
constexpr auto IMAGE_INTERVAL = std::chrono::milliseconds(100);
// How long a lone Escape waits for the rest of a sequence.
constexpr int ESCAPE_WAIT_MS = 50;
constexpr int WAIT_SLICE_MS = 100;
// How long a terminal may take to answer its questions; a terminal answers
// the last one at once, so this is only waited for where none comes.
constexpr int ANSWER_WAIT_MS = 500;
// How long the credits stay up between two rounds of --loop.
constexpr auto LOOP_LINGER = std::chrono::seconds(5);
constexpr char CTRL_C = 0x03;
constexpr const char* PRESS_A_KEY = "press a key";

// Counts the characters of UTF-8 text (its continuation bytes are not).
size_t text_width(std::string_view text) {
    size_t width = 0;
    for (char c : text) width += (uint8_t(c) & 0xC0) != 0x80;
    return width;
}

// Joins the parts that are not empty with " - " within width characters:
// whole while they fit, the first that does not cut at a character.
std::string fit_parts(std::span<const std::string> parts, size_t width) {
    std::string line;
    size_t used = 0;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        std::string piece = line.empty() ? part : " - " + part;
        size_t piece_width = text_width(piece);
        if (used + piece_width <= width) {
            line += piece;
            used += piece_width;
            continue;
        }
        if (width - used < piece_width - text_width(part) + 4) break;  // too little of it to tell
        size_t end = 0;
        for (; end < piece.size() && used < width; ++used) {
            ++end;
            while (end < piece.size() && (uint8_t(piece[end]) & 0xC0) == 0x80) ++end;
        }
        // Where a clause of it ends within, it ends there.
        size_t clause = piece.rfind(", ", end);
        if (end < piece.size() && clause != std::string::npos && clause > piece.size() - part.size()) end = clause;
        line.append(piece, 0, end);
        break;
    }
    return line;
}

class Terminal final : public Display {
public:
    Terminal(std::unique_ptr<TtyMode> tty, int owned_input, const DisplayOptions& options,
             const TerminalAnswers& answers, const std::string& typed)
        : tty_(std::move(tty)), owned_input_(owned_input), what_(options.what), loop_(options.loop),
          frame_(size_t(FRAME_WIDTH) * FRAME_HEIGHT), picture_(answers), typed_early_(typed) {}

    ~Terminal() override {
        tty_->write(picture_.clear());
        tty_.reset();  // the terminal back first, then what the program wrote
        if (owned_input_ >= 0) ::close(owned_input_);
        std::cout << held_console_.text() << std::flush;
    }

    const char* name() const override { return "terminal"; }
    bool takes_keys() const override { return true; }

    std::string tick(const pc::ScreenView& view) override {
        pace_.set_asked(asked_speed());
        pace_.tick(Clock::now());
        return serve(view);
    }

    std::string serve(const pc::ScreenView& view) override {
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
        present(view, PRESS_A_KEY);
        for (;;) {
            std::string typed = read_keys(WAIT_SLICE_MS);
            paused_ = false;  // nothing runs to be paused
            if (!typed.empty() || ending()) {
                pace_.restart(Clock::now());
                return typed;
            }
            if (!(area() == shown_area_)) present(view, PRESS_A_KEY);
        }
    }

    // The terminal shows the text screen by itself: the credits follow as
    // soon as it is given back. Between two rounds of --loop the credits
    // are printed on it for a moment, and only the last round's are
    // printed at the end.
    void linger(const pc::ScreenView& view) override {
        if (!loop_) return;
        const char* state = "the show again in a moment";
        print_credits(view, state);
        auto until = Clock::now() + LOOP_LINGER;
        while (!ending() && Clock::now() < until) {
            if (!read_keys(WAIT_SLICE_MS).empty()) break;
            paused_ = false;
            if (!(area() == shown_area_)) print_credits(view, state);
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
        held_console_.append(line);
    }

    uint64_t frames_presented() const override { return presented_; }

private:
    // The show stands still (the pacer finds the time gone and starts
    // afresh); keys typed meanwhile are kept for the program.
    std::string hold(const pc::ScreenView& view) {
        std::string typed;
        const char* state = "paused; Shift+F12 goes on";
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

    // This round's console lines as text, on a screen of their own, and the
    // status line under them; the picture is drawn afresh after.
    void print_credits(const pc::ScreenView& view, const char* state) {
        PictureArea now = area();
        std::string out = picture_.clear() + "\x1B[0m\x1B[2J\x1B[H" + held_console_.text();
        picture_.forget();
        out += status_at(now, status_line(view, state, now));
        shown_area_ = now;
        shown_changes_ = ~uint64_t(0);
        if (tty_->write(out)) ++presented_;
        else end_run();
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
        if (status != shown_status_ || !(now == shown_area_)) out += status_at(now, status);
        shown_area_ = now;
        last_present_ = Clock::now();
        if (out.empty()) return;
        if (!tty_->write(out)) {
            end_run();  // the terminal has gone away
            return;
        }
        ++presented_;
    }

    // The status line, its parts by how much they matter: what the run
    // waits for, the host key, the pace, then what runs; as many whole as
    // fit the width, the first that does not cut short.
    std::string status_line(const pc::ScreenView& view, const char* state, const PictureArea& area) const {
        std::string pace = pace_.note();
        if (pace.starts_with(" - ")) pace.erase(0, 3);
        std::string parts[] = {
            *state ? state : breaks_ == 1 ? "Ctrl+C again leaves" : "",
            HOST_KEYS_HINT,
            *state ? "" : pace,
            "quarvel: " + what_ + ", " + describe_mode(view),
        };
        return fit_parts(parts, size_t(std::max(area.columns, 1)));
    }

    // The status line written on the last row, and remembered.
    std::string status_at(const PictureArea& area, const std::string& status) {
        shown_status_ = status;
        return "\x1B[" + std::to_string(area.rows + 1) + ";1H\x1B[0m\x1B[2K" + status;
    }

    // The status line alone, when it says something new.
    void present_status(const pc::ScreenView& view, const char* state) {
        PictureArea now = area();
        std::string status = status_line(view, state, now);
        if (status == shown_status_) return;
        if (!tty_->write(status_at(now, status))) end_run();
    }

    // Reads what the terminal has sent, waiting up to wait_ms for the first
    // byte; a hangup ends the run as closing a window does.
    std::string read_keys(int wait_ms) {
        std::string typed = keys_.feed(typed_early_);
        typed_early_.clear();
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
    std::string typed_early_;  // typed while the terminal answered its questions
    PictureArea shown_area_{0, 0, 0, 0};
    uint64_t shown_changes_ = ~uint64_t(0);
    uint8_t shown_mode_ = 0xFF;
    std::string shown_status_;
    pc::ConsoleTranscript held_console_;  // bounded, as the transcript is
    Clock::time_point last_present_{};
    uint64_t presented_ = 0;
    PaceMeter pace_;
    int breaks_ = 0;        // Ctrl+C typed during this round's show
    bool paused_ = false;
    bool new_round_ = false;  // the next console line starts a round's credits
};

// Asks the terminal what it can show. The Linux console (no 256 colours)
// is not asked: it has no answer to give and would print the questions.
TerminalAnswers ask_terminal(const TtyMode& tty, std::string& typed) {
    TerminalAnswerReader reader;
    if (terminal_colours({}) == TerminalColours::indexed_16 || !tty.write(terminal_queries(behind_multiplexer()))) return {};
    auto until = Clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
    while (!reader.complete()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd input{tty.input(), POLLIN, 0};
        if (left <= 0 || ::poll(&input, 1, int(left)) <= 0 || !(input.revents & POLLIN)) break;
        char buffer[256];
        ssize_t got = ::read(tty.input(), buffer, sizeof buffer);
        if (got <= 0) break;
        typed += reader.feed(std::string_view(buffer, size_t(got)));
    }
    typed += reader.flush();
    return reader.answers();
}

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
    std::string typed;
    TerminalAnswers answers = ask_terminal(*tty, typed);
    return std::make_unique<Terminal>(std::move(tty), owned, options, answers, typed);
}

}  // namespace host

extern "C" __attribute__((visibility("default"))) const host::PartHeader* quarvel_part_v1() {
    static const host::DisplayPart part{{host::PART_ABI, host::PartKind::terminal, QUARVEL_VERSION},
                                             host::open_terminal};
    return &part.header;
}
