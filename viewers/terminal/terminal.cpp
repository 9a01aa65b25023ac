// The terminal front end: TtyMode holds the terminal, the answers to
// terminal_queries say what it can show, TerminalPicture draws the frame,
// TerminalKeyDecoder reads the keys. Console lines are held back while the
// picture is up and written once the terminal is given back.
#include "viewers/terminal/terminal.h"

#include "runner/parts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <span>
#include <vector>

#include "frames/frame.h"
#include "pc/console_transcript.h"
#include "controls/host_keys.h"
#include "controls/live_viewer.h"
#include "viewers/terminal/terminal_keys.h"
#include "viewers/terminal/terminal_picture.h"
#include "viewers/terminal/terminal_query.h"
#include "viewers/terminal/tty_mode.h"
#include "pc/virtual_dos.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal takes far fewer frames than a window: cells at 30 a second,
// whole images at 10.
constexpr auto CELL_INTERVAL = std::chrono::milliseconds(33);
constexpr auto IMAGE_INTERVAL = std::chrono::milliseconds(100);
// How long a lone Escape waits for the rest of a sequence.
constexpr int ESCAPE_WAIT_MS = 50;
// How long a terminal may take to answer its questions; a terminal answers
// the last one at once, so this is only waited for where none comes.
constexpr int ANSWER_WAIT_MS = 500;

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

// What the status line says of each state the run is in.
const char* state_words(const LiveStatus& status) {
    switch (status.state) {
        case LiveState::key_wait: return "press a key";
        case LiveState::paused: return "paused; Shift+F12 goes on";
        case LiveState::stepping: return "one tick on";
        case LiveState::ended: return status.ending == LiveEnding::next_round ? "the show again in a moment" : "";
        default: return status.one_break ? "Ctrl+C again leaves" : "";
    }
}

class Terminal final : public LiveViewer {
public:
    // The terminal shows the text screen by itself: the credits follow as
    // soon as it is given back. Between two rounds of --loop the credits
    // are printed on it for a moment, and only the last round's are
    // printed at the end.
    Terminal(std::unique_ptr<TtyMode> tty, int owned_input, const ViewerOptions& options,
             const TerminalAnswers& answers, const std::string& typed)
        : LiveViewer(traits(options)),
          tty_(std::move(tty)), owned_input_(owned_input), what_(options.what), picture_(answers), typed_early_(typed) {}

    ~Terminal() override {
        tty_->write(picture_.clear());
        tty_.reset();  // the terminal back first, then what the program wrote
        if (owned_input_ >= 0) ::close(owned_input_);
        std::cout << held_console_.text() << std::flush;
    }

    const char* name() const override { return "terminal"; }

    // Held while the terminal shows the screen; printed when it is given
    // back.
    void console_line(const std::string& line) override {
        if (new_round_) held_console_.clear();
        new_round_ = false;
        held_console_.append(line);
    }

private:
    // Frames of 640 x 480 whatever the mode; only the show's own screen is
    // drawn, and a second Ctrl+C during it leaves.
    static LiveTraits traits(const ViewerOptions& options) {
        LiveTraits traits;
        traits.native_size = false;
        traits.keeps_end_screen = false;
        traits.second_break_leaves = true;
        traits.loop = options.loop;
        return traits;
    }

    std::chrono::milliseconds present_interval(const pc::ScreenView&) const override {
        return picture_.graphics_for(area()) == TerminalGraphics::half_blocks ? CELL_INTERVAL : IMAGE_INTERVAL;
    }

    bool present_frame(const LiveFrame& frame, const pc::ScreenView& view, const LiveStatus& status) override {
        if (status.state == LiveState::ended) {
            if (status.ending != LiveEnding::next_round) return true;  // the credits come when it is given back
            new_round_ = true;
            return print_credits(view, status);
        }
        PictureArea now = area();
        std::string out;
        if (frame.changed() || !(now == shown_area_) || !drawn_) out += picture_.draw(frame.pixels, now);
        drawn_ = true;
        std::string line = status_line(view, status, now);
        if (line != shown_status_ || !(now == shown_area_)) out += status_at(now, line);
        shown_area_ = now;
        return out.empty() || tty_->write(out);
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
    bool print_credits(const pc::ScreenView& view, const LiveStatus& status) {
        PictureArea now = area();
        std::string out = picture_.clear() + "\x1B[0m\x1B[2J\x1B[H" + held_console_.text();
        picture_.forget();
        out += status_at(now, status_line(view, status, now));
        shown_area_ = now;
        drawn_ = false;
        return tty_->write(out);
    }

    // The status line, its parts by how much they matter: what the run
    // waits for, the host key, the pace, then what runs; as many whole as
    // fit the width, the first that does not cut short.
    std::string status_line(const pc::ScreenView& view, const LiveStatus& status, const PictureArea& area) const {
        std::string pace = status.pace;
        if (pace.starts_with(" - ")) pace.erase(0, 3);
        std::string parts[] = {
            state_words(status),
            HOST_KEYS_HINT,
            pace,
            "quarvel: " + what_ + ", " + describe_mode(view),
        };
        return fit_parts(parts, size_t(std::max(area.columns, 1)));
    }

    // The status line written on the last row, and remembered.
    std::string status_at(const PictureArea& area, const std::string& status) {
        shown_status_ = status;
        return "\x1B[" + std::to_string(area.rows + 1) + ";1H\x1B[0m\x1B[2K" + status;
    }

    // Reads what the terminal has sent, waiting up to wait for the first
    // byte; a hangup ends the run as closing a window does.
    LiveInput take_input(std::chrono::milliseconds wait) override {
        LiveInput got;
        got.keys = read_keys(int(wait.count()), got.closed);
        got.any_key = !got.keys.empty();
        got.redraw = !(area() == shown_area_);
        return got;
    }

    std::string read_keys(int wait_ms, bool& hung_up) {
        std::string typed = keys_.feed(typed_early_);
        typed_early_.clear();
        pollfd input{tty_->input(), POLLIN, 0};
        int ready = ::poll(&input, 1, wait_ms);
        if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(input.revents & POLLIN)) {
            hung_up = true;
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
        return typed;
    }

    std::unique_ptr<TtyMode> tty_;
    int owned_input_;
    std::string what_;
    TerminalPicture picture_;
    TerminalKeyDecoder keys_;
    std::string typed_early_;  // typed while the terminal answered its questions
    PictureArea shown_area_{0, 0, 0, 0};
    bool drawn_ = false;  // the picture is on the terminal (not the credits printed)
    std::string shown_status_;
    pc::ConsoleTranscript held_console_;  // bounded, as the transcript is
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

std::unique_ptr<Viewer> open_terminal(const ViewerOptions& options, std::string& error) {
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
    static const host::ViewerPart part{{host::PART_ABI, host::PartKind::terminal, QUARVEL_VERSION},
                                             host::open_terminal};
    return &part.header;
}
