// Environment variables set for a test, and put back as they were after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace test {

// Sets one variable (null: unsets it) while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// What a terminal is told by: TERM, COLORTERM, TMUX and STY.
class TerminalEnvironment {
public:
    TerminalEnvironment(const char* term, const char* colorterm, const char* tmux = nullptr,
                        const char* sty = nullptr)
        : term_("TERM", term), colorterm_("COLORTERM", colorterm), tmux_("TMUX", tmux), sty_("STY", sty) {}

private:
    ScopedVariable term_, colorterm_, tmux_, sty_;
};

}  // namespace test
