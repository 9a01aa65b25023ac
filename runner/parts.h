// The parts a run loads only when it uses them: the window (SDL2), the
// terminal (chafa), the recorder (FFmpeg) and the emulated 386 (Unicorn).
// Each is a shared module of its own, built when its build option is on,
// and opened by absolute path (host_os/module.h) from beside the
// runner or from the installation's lib/quarvel/ (QUARVEL_PARTS_DIR names
// another directory). So a headless run or --help maps none of their
// libraries.
//
// A module exports one C function, quarvel_part_v1, that returns the
// part's entry: a PartHeader first, then the kind's functions. The runner
// and its parts are built together; the header's version and kind are
// checked, so a module of another build is refused, not called.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/viewer.h"
#include "pc/virtual_pc.h"

namespace host {

class Recorder;
struct RecordingOptions;

enum class PartKind : uint32_t { window, terminal, recorder, cpu386 };

struct PartHeader {
    uint32_t abi;          // PART_ABI of the build that made the module
    PartKind kind;
    const char* version;   // the build's version
};

// Raised whenever what crosses into a part changes: the Viewer and
// Recorder classes, ViewerOptions, RecordingOptions.
constexpr uint32_t PART_ABI = 3;
#define QUARVEL_PART_ENTRY "quarvel_part_v1"

struct ViewerPart {
    PartHeader header;
    // The display, or null and error set.
    std::unique_ptr<Viewer> (*open)(const ViewerOptions& options, std::string& error);
};

struct RecorderPart {
    PartHeader header;
    std::unique_ptr<Recorder> (*open)(const std::string& path, const RecordingOptions& options, std::string& error);
};

struct Cpu386Part {
    PartHeader header;
    // Runs the drive's QUARVEL.EXE on machine and returns how it ended, as
    // host::run_program does; when the emulated CPU stopped it, stopped
    // says why and the end is "closed". drive_name is for messages.
    pc::ProgramEnd (*run)(pc::VirtualPc& machine, const std::string& drive_name, std::string& stopped);
};

// What a part is, for messages and --help.
struct PartInfo {
    PartKind kind;
    const char* name;     // "window"
    const char* what;     // "the window"
    const char* file;     // "quarvel-window.so"
    const char* library;  // "SDL2"
    const char* package;  // the Debian package that has the library
    bool built;           // whether this build made it
};

const PartInfo& part_info(PartKind kind);

// The part's entry, opened on first use and kept; null and error set to one
// line ("the window needs ...: ...") when it is not built or its module
// cannot be loaded.
const void* load_part(PartKind kind, std::string& error);

template <typename Entry>
const Entry* load(PartKind kind, std::string& error) {
    return static_cast<const Entry*>(load_part(kind, error));
}

// The lines of --help that say which parts this build has.
std::string parts_help();

}  // namespace host
