// The terminal taken over for the live view: keys in raw mode, the
// alternate screen, the cursor hidden; and given back on every way out. The
// destructor restores it after a normal end or an exception; the signals
// that end a process (Ctrl+C when it is not raw, kill, hangup, abort, a
// crash) restore it in their handler, then take their default action.
#pragma once

#include <memory>
#include <string>

namespace host {

class TtyMode {
public:
    // Takes the terminal: keys from input, the picture to output. Null and
    // error set when input is no terminal.
    static std::unique_ptr<TtyMode> take(int input, int output, std::string& error);
    ~TtyMode();
    TtyMode(const TtyMode&) = delete;
    TtyMode& operator=(const TtyMode&) = delete;

    int input() const { return input_; }
    int output() const { return output_; }
    // Writes all of text to the terminal; false when it went away.
    bool write(const std::string& text) const;

private:
    TtyMode(int input, int output) : input_(input), output_(output) {}

    int input_, output_;
};

}  // namespace host
