// The runner's command line and one run of the demo on the virtual PC.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/key_escapes.h"
#include "pc/video_bios.h"

namespace frontends {

struct RunOptions {
    std::string display = "auto";  // auto, window, terminal or none
    std::string drive;  // empty: beside the runner's own QUARVEL.EXE
    std::vector<std::string> pictures;  // empty, or the first and the second picture file
    pc::AdapterKind adapter = pc::AdapterKind::hicolor;
    std::string bios = "/usr/share/seabios/bios.bin";
    std::string vga_bios = "/usr/share/seabios/vgabios-stdvga.bin";
    std::string screenshot;
    std::string keys = " ";
    bool keys_given = false;       // a live display takes --keys only when given
    int scale = 0;                 // the window's; 0: the largest that fits
    std::optional<double> speed;   // pacing; none: the display's default
    bool turbo = false;
    std::string record;
    bool record_loop = true;  // the APNG or GIF plays again and again
    bool loop = false;  // the show again after the credits, until the person leaves
    std::string cpu = "native";  // native: the system built for the host; 386: QUARVEL.EXE on an emulated 386
};

// Exit statuses of the runner itself; otherwise the program's status.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_KEYS_EXHAUSTED = 3;
constexpr int EXIT_RUNNER_FAILED = 1;
constexpr int EXIT_PROGRAM_STOPPED = 4;  // --cpu 386: not loaded, or stopped by a fault

// Parses argv; on --help/--version or an error, exit_status says what to
// return (message already printed).
struct ParsedArguments {
    std::optional<RunOptions> options;
    int exit_status = 0;
};
ParsedArguments parse_arguments(const std::vector<std::string>& arguments);

int run(const RunOptions& options);

}  // namespace frontends
