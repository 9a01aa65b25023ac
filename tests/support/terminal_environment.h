// The environment a terminal is told by, set for a test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Sets TERM, COLORTERM, TMUX and STY (null: unset) while it lives.
class TerminalEnvironment {
public:
    TerminalEnvironment(const char* term, const char* colorterm, const char* tmux = nullptr,
                        const char* sty = nullptr) {
        save("TERM", term);
        save("COLORTERM", colorterm);
        save("TMUX", tmux);
        save("STY", sty);
    }
    ~TerminalEnvironment() {
        for (auto& [name, value] : saved_)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
    }

private:
    void save(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test
