// The screenshot of a run: the screen at the first key wait, or at the end
// of a run that never waits, written as --screenshot names it.
#pragma once

#include <memory>
#include <string>

#include "session/watcher.h"

namespace host {

class Screenshot final : public Watcher {
public:
    explicit Screenshot(std::string path) : path_(std::move(path)) {}

    void first_key_wait(const pc::VirtualPc& machine) override { take(machine); }
    void program_end(const pc::VirtualPc& machine, const pc::ProgramEnd&) override { take(machine); }
    bool close() override { return !failed_; }

    // Whether the file was written.
    bool written() const { return written_; }
    const std::string& path() const { return path_; }

private:
    void take(const pc::VirtualPc& machine);

    std::string path_;
    bool taken_ = false, written_ = false, failed_ = false;
};

}  // namespace host
