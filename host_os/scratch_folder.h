// A private folder for a run's own files (the --pictures drive), made under
// the system's temporary folder and removed with all it holds when the
// object goes, or by a handler when a signal (Ctrl-C, a hang-up, a kill)
// ends the run first: the handler removes the one file named and the
// folder, then lets the signal end the process as it would have. One such
// folder at a time answers signals.
#pragma once

#include <string>

namespace os {

class ScratchFolder {
public:
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // Makes the folder, named prefix-XXXXXX; file_name is the file in it a
    // signal's handler removes. False and error set when it cannot be made.
    bool create(const std::string& prefix, const std::string& file_name, std::string& error);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool armed_ = false;
};

}  // namespace os
