// Asking the terminal what it can do, rather than trusting its name: a
// 24-bit colour set and read back (DECRQSS), kitty's graphics query, and
// the largest sixel image (XTSMGRAPHICS), and
// last the primary device attributes (DA1), which every terminal answers,
// sixels among them where it draws them; that answer ends the wait. A
// multiplexer answers for itself, so graphics it does not pass on are not
// offered.
#pragma once

#include <string>
#include <string_view>

#include "viewers/terminal/terminal_picture.h"

namespace host {

// Whether a multiplexer (tmux, GNU screen) stands between quarvel and the
// terminal, by the environment: TMUX, STY, or a TERM of screen or tmux.
bool behind_multiplexer();

// The questions, to be written to the terminal in raw mode; behind a
// multiplexer only those it answers itself and cannot take for anything
// else.
std::string terminal_queries(bool multiplexed);

// Sorts what the terminal sends after the questions into its answers and
// the keys typed meanwhile.
class TerminalAnswerReader {
public:
    // Takes bytes as they came; returns those that are no answer, in order.
    // An answer cut short waits for its rest.
    std::string feed(std::string_view bytes);
    // The wait is over: what still waits is keys after all.
    std::string flush();
    // The device attributes came: every answer there is has come.
    bool complete() const { return complete_; }
    const TerminalAnswers& answers() const { return answers_; }

private:
    // Takes one answer or key from the front of pending_; false when it
    // needs more bytes.
    bool take_one(std::string& keys);

    std::string pending_;
    TerminalAnswers answers_;
    bool complete_ = false;
};

}  // namespace host
